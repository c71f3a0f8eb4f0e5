#include "core/devices/AndroidCLI.h"

#include "core/platform/AppPaths.h"
#include "core/platform/Text.h"
#include "core/setup/SetupService.h"

namespace varnel::SetupService {

std::vector<std::string> androidCLICandidatePaths() {
    const std::string bundle = AppPaths::bundleDir().string();
    const std::string home = AppPaths::home().string();
    return {bundle + "/Contents/Resources/android-cli/bin/android",
            bundle + "/Contents/Resources/android-cli/android-bin",
            home + "/.varnel/bin/android",
            home + "/Library/Android/sdk/cmdline-tools/latest/bin/android",
            "/opt/homebrew/bin/android",
            "/usr/local/bin/android"};
}

std::optional<std::string> androidCLIPath() {
    for (const auto& candidate : androidCLICandidatePaths())
        if (isExecutableFile(candidate)) return candidate;
    auto answer = shell("which android 2>/dev/null", 15);
    if (!answer) return std::nullopt;
    auto path = trimmed(*answer);
    if (path.empty() || !isExecutableFile(path)) return std::nullopt;
    return path;
}

}  // namespace varnel::SetupService
