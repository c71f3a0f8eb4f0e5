/*
 * Bundles the plan, the agent choice, the app and device under test, the limits and the background
 * material for one run. It is a plain aggregate without checks of its own, so whoever fills it
 * answers for members that belong together, such as the mode and the matching device fields.
 */
#pragma once

// Everything one run's runner receives, built once per run and read-only afterwards.

#include "core/model/LibraryRecords.h"
#include "core/settings/SettingsTypes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

struct TestConfig {
    std::string testPlan;
    std::optional<std::string> figmaUrl;
    AgentModel model = AgentModel::sonnet;
    TestingMode mode = TestingMode::simulatorOnly;
    std::optional<std::string> projectPath;
    std::optional<std::string> bundleIdentifier;  // the Android package in Android mode
    std::optional<std::string> selectedSimulatorUDID;
    bool devModeEnabled = false;
    std::optional<std::string> claudePath;
    std::optional<std::string> anthropicAPIKey;
    std::int64_t maxTurns = 150;
    std::int64_t testTimeoutMinutes = 10;
    bool tessikAvailable = false;
    std::vector<AppShortcut> appShortcuts;
    // The flow in full, with its steps as records; the tessikFlows below carry their steps only as
    // joined text.
    std::optional<RecordedFlow> recordedFlow;
    std::vector<TessikFlowRef> tessikFlows;
    std::optional<std::string> playbook;
    std::optional<std::string> knowledgeBase;
    std::optional<std::string> lessons;
    std::optional<std::string> androidAPKPath;
    std::optional<std::string> androidEmulatorSerial;
    AIProvider aiProvider = AIProvider::claudeCLI;
    std::string tessikMCPURL;
};

}  // namespace varnel
