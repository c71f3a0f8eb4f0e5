#include "common/Paths.h"

#include "common/PrivateFolder.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace tessik {

namespace {

struct PrivateTmp {
    std::filesystem::path folder;
    std::optional<TmpDirRefusal> refusal;
};

const PrivateTmp& privateTmp() {
    // Made and checked once per process; every process of the user's derives the same folder.
    static const PrivateTmp chosen = [] {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        std::filesystem::path usual = (runtime && *runtime) ? std::filesystem::path(runtime) / "tessik"
                                                            : std::filesystem::path("/tmp/tessik-" + std::to_string(::geteuid()));
        auto made = makePrivateFolder(usual);
        if (made) return PrivateTmp{usual, std::nullopt};
        // Another account took the name first. The home folder is the user's alone, so no one
        // can take this one first, and the app under test and TessikMCP find it as we do.
        std::filesystem::path fallback = homeDir().empty() ? usual : homeDir() / ".tessik";
        std::filesystem::path used = privateFolderOrFresh(fallback);
        std::fprintf(stderr, "%s; using %s\n", made.error().message.c_str(), used.c_str());
        return PrivateTmp{used, TmpDirRefusal{usual, made.error().message, used}};
    }();
    return chosen;
}

}  // namespace

std::filesystem::path tmpDir() {
    const char* moved = std::getenv("TESSIK_TMP_DIR");
    if (moved && *moved) return moved;
    return privateTmp().folder;
}

std::optional<TmpDirRefusal> tmpDirRefusal() {
    const char* moved = std::getenv("TESSIK_TMP_DIR");
    if (moved && *moved) return std::nullopt;
    return privateTmp().refusal;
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
