#pragma once

// The environment check behind the setup checklist: six rows read through the command
// runner and file tests. Every check blocks, so it runs on a worker; none throws.

#include "core/model/SetupStatus.h"
#include "core/settings/UserSettings.h"
#include "core/state/SetupChecker.h"

#include <optional>
#include <string>

namespace varnel::SetupChecks {

// All six rows: Claude beside the MCP rows, then (except in real-device mode) Xcode and the
// simulator side by side.
SetupStatus check(const SettingsSnapshot& settings, const std::string& linearMCPURL);
StepStatus checkClaude(const SettingsSnapshot& settings);
StepStatus checkXcode();
StepStatus checkSimulator();
// The rows from the tools' outputs (none: the command failed): `claude --version`;
// `xcode-select -p` and `xcodebuild -version`; `xcrun simctl list devices available -j`.
StepStatus claudeVersionRow(const std::optional<std::string>& output);
StepStatus xcodeRow(const std::optional<std::string>& folderOutput, const std::optional<std::string>& version);
StepStatus simulatorRow(const std::optional<std::string>& output);

}  // namespace varnel::SetupChecks

namespace varnel {

// The application's real checker for the run state.
class SystemSetupChecker final : public SetupChecker {
public:
    // The Linear address is copied from ServiceSettings on the main thread.
    explicit SystemSetupChecker(std::string linearMCPURL) : linearMCPURL_(std::move(linearMCPURL)) {}
    SetupStatus check(const SettingsSnapshot& settings) override { return SetupChecks::check(settings, linearMCPURL_); }

private:
    std::string linearMCPURL_;
};

}  // namespace varnel
