#include "common/Paths.h"

#include "common/PrivateFolder.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace tessik {

std::filesystem::path tmpDir() {
    const char* moved = std::getenv("TESSIK_TMP_DIR");
    if (moved && *moved) return moved;
    // Made and checked once: every process of the user's agrees on it unless it was planted.
    static const std::filesystem::path privateFolder = [] {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::filesystem::path folder = (runtime && *runtime) ? std::filesystem::path(runtime) / "tessik"
                                                             : std::filesystem::path("/tmp/tessik-" + std::to_string(::geteuid()));
        return privateFolderOrFresh(folder);
    }();
    return privateFolder;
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

std::filesystem::path simulatorToolsDir() {
#ifdef TESSIK_SIMULATOR_TOOLS_DIR
    return TESSIK_SIMULATOR_TOOLS_DIR;
#else
    return {};
#endif
}

void addSimulatorToolsToSearchPath() {
    auto tools = simulatorToolsDir();
    std::error_code error;
    if (tools.empty() || !std::filesystem::is_directory(tools, error)) return;
    const char* inherited = std::getenv("PATH");
    std::string path = inherited ? inherited : "";
    std::string entries = ":" + path + ":";
    if (entries.find(":" + tools.string() + ":") != std::string::npos) return;
    path += (path.empty() ? "" : ":") + tools.string();
    ::setenv("PATH", path.c_str(), 1);
}

std::filesystem::path homeDir() {
    const char* home = std::getenv("HOME");
    return home ? std::filesystem::path(home) : std::filesystem::path();
}

}  // namespace tessik
