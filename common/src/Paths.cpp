#include "common/Paths.h"

#include <cstdlib>

namespace tessik {

std::filesystem::path tmpDir() {
    const char* moved = std::getenv("TESSIK_TMP_DIR");
    return (moved && *moved) ? std::filesystem::path(moved) : std::filesystem::path("/tmp");
}

std::string crashFileName(std::string_view bundleId) {
    std::string safe;
    for (char c : bundleId) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
        safe += plain ? c : '_';
    }
    if (safe.empty()) safe = "unknown";
    return "tessik_crash_" + safe + ".json";
}

std::filesystem::path homeDir() {
    const char* home = std::getenv("HOME");
    return home ? std::filesystem::path(home) : std::filesystem::path();
}

}  // namespace tessik
