#include "common/Paths.h"

#include "common/PrivateFolder.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unistd.h>

namespace tessik {

namespace {

namespace fs = std::filesystem;

struct ChosenFolder {
    fs::path folder;
    std::optional<TmpDirRefusal> refusal;
};

std::optional<fs::path> variable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return fs::path(value);
}

// Where the user's folder `name` usually is: under XDG_RUNTIME_DIR, else in the shared /tmp.
fs::path usualFolder(const std::string& name) {
    if (auto runtime = variable("XDG_RUNTIME_DIR")) return *runtime / name;
    return fs::path("/tmp") / (name + "-" + std::to_string(::geteuid()));
}

// `wanted` made private, or, when another account holds it (or it is open to others), the
// folder `fallback` gives, said on standard error. The fallbacks are in the home folder,
// which is the user's alone: no one can take them first, and every process of the user
// derives the same one.
ChosenFolder privateOrFallback(const fs::path& wanted, const std::function<fs::path()>& fallback) {
    auto made = makePrivateFolder(wanted);
    if (made) return {wanted, std::nullopt};
    fs::path used = fallback();
    std::fprintf(stderr, "%s; using %s\n", made.error().message.c_str(), used.c_str());
    return {used, TmpDirRefusal{wanted, made.error().message, used}};
}

// ~/.tessik made private; without a home, a fresh folder beside the refused one.
fs::path homePrivateFolder(const fs::path& refused) {
    return privateFolderOrFresh(homeDir().empty() ? refused : homeDir() / ".tessik");
}

const ChosenFolder& usualTmp() {
    // Made and checked once per process.
    static const ChosenFolder chosen = [] {
        auto usual = usualFolder("tessik");
        return privateOrFallback(usual, [&] { return homePrivateFolder(usual); });
    }();
    return chosen;
}

// TESSIK_TMP_DIR is made and checked at each use, since tests move it while a process runs;
// what a refused one falls back to is decided, and said, once.
ChosenFolder movedTmp(const fs::path& moved) {
    if (makePrivateFolder(moved)) return {moved, std::nullopt};
    static std::mutex mutex;
    static std::map<fs::path, ChosenFolder> refused;
    std::lock_guard lock(mutex);
    auto found = refused.find(moved);
    if (found == refused.end())
        found = refused.emplace(moved, privateOrFallback(moved, [&] { return homePrivateFolder(moved); })).first;
    return found->second;
}

ChosenFolder chosenTmp() {
    if (auto moved = variable("TESSIK_TMP_DIR")) return movedTmp(*moved);
    return usualTmp();
}

}  // namespace

std::filesystem::path tmpDir() { return chosenTmp().folder; }

std::optional<TmpDirRefusal> tmpDirRefusal() { return chosenTmp().refusal; }

std::filesystem::path discoveryDir() {
    if (auto moved = variable("TESSIK_DISCOVERY_DIR")) return *moved;
    auto usual = usualFolder("tessik-discovery");
    return privateOrFallback(usual, [&] {
               // Without a folder of our own the refused one stays: the registry refuses it
               // again, and every search says that discovery failed, and why.
               if (homeDir().empty()) return usual;
               // Inside ~/.tessik, made private first, so no folder on the way is open to others.
               auto parent = homeDir() / ".tessik";
               auto folder = parent / "discovery";
               auto made = makePrivateFolder(parent);
               if (made) made = makePrivateFolder(folder);
               if (made) return folder;
               std::fprintf(stderr, "%s\n", made.error().message.c_str());
               return usual;
           })
        .folder;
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
