#include "common/Paths.h"

#include <cstdlib>

namespace tessik {

std::filesystem::path tmpDir() {
    const char* moved = std::getenv("TESSIK_TMP_DIR");
    return (moved && *moved) ? std::filesystem::path(moved) : std::filesystem::path("/tmp");
}

std::filesystem::path homeDir() {
    const char* home = std::getenv("HOME");
    return home ? std::filesystem::path(home) : std::filesystem::path();
}

}  // namespace tessik
