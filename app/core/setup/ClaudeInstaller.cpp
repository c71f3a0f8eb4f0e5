/*
 * Walks the install in a fixed order and returns at the first stage that settles the outcome: the
 * tool is already there, a step failed, or the new tool was found. The commands go through
 * SetupService::shell, whose empty optional means failure. Stages leave as tasks posted to the
 * executor, while the result is the return value.
 */
#include "core/setup/ClaudeInstaller.h"

#include "core/setup/SetupService.h"

namespace varnel::ClaudeInstaller {

std::optional<std::string> autoInstall(Executor& mainThread, std::function<void(InstallState)> onProgress,
                                       InstallLimits limits) {
    auto report = [&mainThread, &onProgress](InstallState state) {
        // The task takes its own copies of onProgress and the state, because it may run after
        // autoInstall has returned and its parameters are gone.
        mainThread.post([onProgress, state = std::move(state)] { onProgress(state); });
    };
    auto fail = [&report](const char* message) -> std::optional<std::string> {
        report(InstallState::failed(message));
        return std::nullopt;
    };

    report({InstallState::Kind::checking, {}});
    if (auto found = SetupService::findClaudeBinary()) {
        report(InstallState::done(*found));
        return found;
    }
    bool hasNode = SetupService::shell("which npm", limits.lookup) || SetupService::shell("which node", limits.lookup);
    if (!hasNode) {
        if (!SetupService::shell("which brew", limits.lookup)) return fail(kNoNodeMessage);
        report({InstallState::Kind::installingNode, {}});
        bool installed = SetupService::shell("brew install node 2>&1", limits.homebrew).has_value();
        // A successful brew run is not enough: the next step needs npm, so it must now be found on
        // the runner's PATH.
        if (!installed || !SetupService::shell("which npm", limits.lookup)) return fail(kNodeInstallFailedMessage);
    }
    report({InstallState::Kind::installingClaude, {}});
    if (!SetupService::shell("npm install -g @anthropic-ai/claude-code 2>&1", limits.npm)) return fail(kNpmFailedMessage);
    auto found = SetupService::findClaudeBinary();
    if (!found) return fail(kNotFoundMessage);
    report(InstallState::done(*found));
    return found;
}

}  // namespace varnel::ClaudeInstaller
