/*
 * Looks up Android SDK tools from a home folder, an ANDROID_HOME value and a search path. The
 * three are gathered into one value first, so the lookups themselves read no environment
 * variables. SDK folders are tried in a fixed order, then the search path by file name alone.
 */
#include "common/AndroidSdk.h"

#include "common/Paths.h"
#include "common/Process.h"

#include <unistd.h>

#include <cstdlib>

namespace tessik {

namespace fs = std::filesystem;

AndroidSdkPlaces AndroidSdkPlaces::fromEnvironment() {
    auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value ? value : "");
    };
    return {homeDir(), variable("ANDROID_HOME"), variable("PATH")};
}

std::vector<fs::path> androidSdkRoots(const AndroidSdkPlaces& places) {
    std::vector<fs::path> roots = {places.home / "Library/Android/sdk"};
    if (!places.androidHome.empty()) roots.emplace_back(places.androidHome);
    roots.push_back(places.home / "Android/Sdk");
    return roots;
}

// A returned path is no proof that the tool exists: when nothing is found, the place under the
// first root comes back unchecked.
fs::path androidSdkTool(const AndroidSdkPlaces& places, const fs::path& inSdk) {
    auto roots = androidSdkRoots(places);
    for (const auto& root : roots) {
        auto candidate = root / inSdk;
        std::error_code error;
        if (fs::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (auto onPath = findExecutable(inSdk.filename().string(), places.searchPath)) return *onPath;
    return roots.front() / inSdk;
}

}  // namespace tessik
