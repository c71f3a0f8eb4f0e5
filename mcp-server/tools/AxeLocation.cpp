#include "tools/AxeLocation.h"

#include <unistd.h>

#include <system_error>

namespace tessik::mcp {

namespace fs = std::filesystem;

bool isExecutableFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<fs::path> locateAxe(const fs::path& executableFolder, const char* overridePath) {
    if (overridePath != nullptr && *overridePath != '\0') return fs::path(overridePath);
    if (!executableFolder.is_absolute()) return std::nullopt;
    for (const fs::path& candidate : {executableFolder / "Bundled" / "axe", executableFolder / ".." / "Bundled" / "axe"}) {
        if (isExecutableFile(candidate)) return candidate.lexically_normal();
    }
    return std::nullopt;
}

fs::path executableFolder(const char* argv0) {
    std::error_code error;
    fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) return self.parent_path();
    // NOTE: a bare program name was found on PATH, not in the working folder, so it gives
    // no folder at all rather than ".".
    fs::path started = argv0 != nullptr ? argv0 : "";
    if (!started.has_parent_path()) return {};
    return fs::absolute(started, error).parent_path();
}

}  // namespace tessik::mcp
