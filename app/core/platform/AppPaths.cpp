#include "core/platform/AppPaths.h"

#include "common/Paths.h"

#include <cstdlib>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace varnel::AppPaths {

namespace {
std::filesystem::path variable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}
}  // namespace

std::filesystem::path home() { return tessik::homeDir(); }

std::filesystem::path varnelDir() { return home() / ".varnel"; }

void makeVarnelDirPrivate() {
    if (home().empty()) return;
    auto folder = varnelDir();
    ::mkdir(folder.c_str(), 0700);
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 077) != 0) {
        ::chmod(folder.c_str(), 0700);
    }
}

std::filesystem::path tmpDir() { return tessik::tmpDir(); }

std::filesystem::path configDir() {
    auto base = variable("XDG_CONFIG_HOME");
    if (base.empty()) base = home() / ".config";
    return base / "varnel";
}

std::vector<std::filesystem::path> ownFolders() {
    return {varnelDir(), varnelDir() / "run", varnelDir() / "nav-paths", configDir()};
}

std::filesystem::path bundleDir() {
    if (auto bundle = variable("VARNEL_BUNDLE_DIR"); !bundle.empty()) return bundle;
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path(error) : executable.parent_path();
}

}  // namespace varnel::AppPaths
