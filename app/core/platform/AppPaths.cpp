/*
 * Works out the application's folders from environment variables and the home folder, and creates
 * them for the user alone. Most paths are built afresh at each call from varnelDir() or
 * configDir(), so a changed variable shows at once. makeAppFolder() first creates what is missing,
 * then tightens what already stood below one of those two bases.
 */
#include "core/platform/AppPaths.h"

#include "common/Paths.h"

#include <cstdlib>
#include <optional>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

namespace varnel::AppPaths {

namespace {
// A variable set to empty text counts as unset; both give an empty path.
std::filesystem::path variable(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}
}  // namespace

std::filesystem::path home() { return tessik::homeDir(); }

std::filesystem::path varnelDir() { return home() / ".varnel"; }

namespace {

// Below `base` (or `base` itself): the part of `folder` from `base` down, else nothing.
std::optional<std::filesystem::path> inside(const std::filesystem::path& folder, const std::filesystem::path& base) {
    if (base.empty()) return std::nullopt;
    auto relative = folder.lexically_normal().lexically_relative(base.lexically_normal());
    // Compares text alone, without the disk. With base /h/.varnel, /h/.varnel/run gives "run", the
    // base itself gives ".", and /h/x gives "../x", which is refused.
    if (relative.empty() || *relative.begin() == "..") return std::nullopt;
    return relative;
}

void createMissing(const std::filesystem::path& folder) {
    std::error_code error;
    // symlink_status does not follow links, so even a dangling link counts as present and ends the
    // climb.
    if (folder.empty() || std::filesystem::exists(std::filesystem::symlink_status(folder, error))) return;
    createMissing(folder.parent_path());
    ::mkdir(folder.c_str(), 0700);
}

void narrow(const std::filesystem::path& folder) {
    struct stat info {};
    // chmod follows links, so lstat first makes sure this is a real folder of this user.
    if (::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & 077) != 0)
        ::chmod(folder.c_str(), 0700);
}

}  // namespace

bool makeAppFolder(const std::filesystem::path& folder) {
    if (folder.empty()) return false;
    createMissing(folder);
    // Without a home, varnelDir() would be the relative ".varnel"; the empty path makes inside()
    // refuse it.
    for (const auto& base : {home().empty() ? std::filesystem::path() : varnelDir(), configDir()}) {
        auto relative = inside(folder, base);
        if (!relative) continue;
        auto step = base;
        narrow(step);
        // For <base>/apps/x this narrows apps, then apps/x, the base being done already.
        for (const auto& part : *relative) {
            if (part == ".") continue;
            step /= part;
            narrow(step);
        }
        break;
    }
    std::error_code error;
    // Failures of mkdir and chmod go unreported above; only this check decides the result.
    return std::filesystem::is_directory(folder, error);
}

std::filesystem::path tmpDir() { return tessik::tmpDir(); }

std::filesystem::path configDir() {
    auto base = variable("XDG_CONFIG_HOME");
    if (base.empty()) base = home() / ".config";
    return base / "varnel";
}

std::filesystem::path runDir() { return varnelDir() / "run"; }

std::filesystem::path navPathsDir() { return varnelDir() / "nav-paths"; }

namespace {
std::filesystem::path appsDir(const std::filesystem::path& varnelDir) { return varnelDir / "apps"; }
}  // namespace

std::filesystem::path appLibraryDir(const std::filesystem::path& varnelDir, const std::string& bundleId) {
    return appsDir(varnelDir) / bundleId;
}

std::vector<std::filesystem::path> ownFolders() {
    std::vector<std::filesystem::path> folders = {varnelDir(), runDir(), navPathsDir(), configDir()};
    // Folders only, not links: a link there is not one of ours to clean.
    std::error_code error;
    // With no apps folder yet, the constructor sets error and the loop is skipped.
    for (std::filesystem::directory_iterator apps(appsDir(varnelDir()), error), end; !error && apps != end;
         apps.increment(error)) {
        if (apps->is_directory(error) && !apps->is_symlink(error)) folders.push_back(apps->path());
    }
    return folders;
}

std::filesystem::path bundleDir() {
    if (auto bundle = variable("VARNEL_BUNDLE_DIR"); !bundle.empty()) return bundle;
    std::error_code error;
    auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path(error) : executable.parent_path();
}

}  // namespace varnel::AppPaths
