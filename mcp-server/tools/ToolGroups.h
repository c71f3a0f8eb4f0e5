#pragma once

// Every tool's operation, by group; TessikTools.cpp and DeviceTools.cpp name them in their
// rows. Each takes the call and answers the tool's text. The probe-backed tessik_* ones run
// only after the tool handler found the probe connected (the row's `notConnected` answers
// otherwise), though the connection may drop while they run. The ones that ask the app for
// a change (replay, environment switch, checklist verdict, rule add and remove) wait up to
// the request wait for the app to report it, and answer that it was not confirmed when the
// report does not come.

#include "ScreenParsing.h"
#include "ToolCall.h"

#include "common/JsonCoding.h"
#include "calls/ToolOutput.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessik::mcp::tools {

// ---- The app's last crash report (CrashTools.cpp) ----
// The report the probe wrote for the bundle identifier, else the last crash file by name.
std::string crashLog(const ToolCall& call);
std::string crashLogIn(const std::filesystem::path& folder, const std::optional<std::string>& bundleId);
std::string formatCrashReport(const json::Json& report);

// ---- Rebuild, reinstall and relaunch the app (RebuildTools.cpp) ----
std::string rebuild(const ToolCall& call);
std::string rebuildApp(bridges::SimulatorBridge& simulator, const Arguments& args, const std::filesystem::path& buildFolder);

// ---- The screenshot compared with its baseline (VisualTools.cpp) ----
std::string visualCheck(const ToolCall& call);
std::string visualCheckIn(const ToolCall& call, const std::filesystem::path& baselines);

// ---- Status, network and logs (StatusTools.cpp, NetworkTools.cpp, LogTools.cpp) ----
inline constexpr std::string_view kStatusNotConnected =
    "Tessik: NOT CONNECTED\n"
    "The iOS app may not be running, or Tessik.shared.start() hasn't been called.\n"
    "Ensure the app is running in the simulator with Tessik enabled.";
std::string status(const ToolCall& call);
std::string networkLogs(const ToolCall& call);
std::string requestDetail(const ToolCall& call);
std::string replayRequest(const ToolCall& call);
std::string appLogs(const ToolCall& call);
std::string checkEvent(const ToolCall& call);

// ---- Environments and the QA checklist (EnvironmentTools.cpp, QATools.cpp) ----
std::string environment(const ToolCall& call);
std::string switchEnvironment(const ToolCall& call);
// The desktop application parses this text: every character is fixed.
std::string qaChecklist(const ToolCall& call);
std::string markQA(const ToolCall& call);

// ---- Storage: user defaults, WebSocket traffic, cookies (StorageTools.cpp) ----
std::string userDefaults(const ToolCall& call);
std::string websocketLogs(const ToolCall& call);
std::string cookies(const ToolCall& call);

// ---- Rules (RuleTools.cpp) ----
std::string rules(const ToolCall& call);
std::string addMockRule(const ToolCall& call);
std::string addInterceptRule(const ToolCall& call);
std::string removeMockRule(const ToolCall& call);
std::string removeInterceptRule(const ToolCall& call);

// ---- The screen, through the probe's requests (ScreenTools.cpp) ----
std::string findElement(const ToolCall& call);
std::string screenText(const ToolCall& call);
std::string screenHTML(const ToolCall& call);
std::string getValue(const ToolCall& call);
std::string currentScreen(const ToolCall& call);
std::string screenshotText(const ToolCall& call);
std::string perfSnapshot(const ToolCall& call);
std::string accessibilityAudit(const ToolCall& call);
std::string webViewConsole(const ToolCall& call);

// One screen-text exchange: its whole answer, and the answer taken apart (`parts.read` is
// false when no screen-text reply came; `text` then says why).
struct ScreenReading {
    std::string text;
    ScreenTextParts parts;
};
ScreenReading readScreen(const ToolCall& call);

// ---- Assertions (AssertionTools.cpp) ----
std::string assertRequest(const ToolCall& call);
std::string assertElement(const ToolCall& call);
std::string verifyScreen(const ToolCall& call);
std::string assertFlow(const ToolCall& call);

// ---- Timeline and recorded flows (TimelineTools.cpp, FlowTools.cpp) ----
std::string timeline(const ToolCall& call);
// The desktop application parses this text: every character is fixed.
std::string recordedFlows(const ToolCall& call);

// ---- The Android capture bridge's answers (AndroidTools.cpp) ----
std::string androidStatus(const ToolCall& call);
std::string androidNetworkLogs(const ToolCall& call);
std::string androidRequestDetail(const ToolCall& call);
std::string androidAppLogs(const ToolCall& call);
std::string androidAssertRequest(const ToolCall& call);
std::string androidScreenHTML(const ToolCall& call);
std::string androidScreenText(const ToolCall& call);
std::string androidFindElement(const ToolCall& call);
std::string androidUserDefaults(const ToolCall& call);
std::string androidAddMockRule(const ToolCall& call);
std::string androidRemoveMockRule(const ToolCall& call);

// ---- Device tools in Android mode, through the device bridge (DeviceBridgeTools.cpp) ----
ToolOutput bridgeSetDefaults(DeviceBridge& bridge, const Arguments& args);
ToolOutput bridgeShowDefaults(DeviceBridge& bridge, const Arguments& args);
ToolOutput bridgeScreenshot(DeviceBridge& bridge, const Arguments& args);
ToolOutput bridgeTap(DeviceBridge& bridge, const Arguments& args);
ToolOutput bridgeSwipe(DeviceBridge& bridge, const Arguments& args);
ToolOutput bridgeTypeText(DeviceBridge& bridge, const Arguments& args);
ToolOutput bridgeButton(DeviceBridge& bridge, const Arguments& args);
ToolOutput bridgeTouch(DeviceBridge& bridge, const Arguments& args);

// ---- Device tools on an iOS simulator (SimulatorTools.cpp) ----
std::string simulatorSetDefaults(const SimulatorCall& call);
std::string simulatorShowDefaults(const SimulatorCall& call);
std::string simulatorTap(const SimulatorCall& call);
std::string simulatorSwipe(const SimulatorCall& call);
std::string simulatorTypeText(const SimulatorCall& call);
std::string simulatorTouch(const SimulatorCall& call);
std::string simulatorLaunchApp(const SimulatorCall& call);
std::string simulatorStopApp(const SimulatorCall& call);
std::string simulatorList(const SimulatorCall& call);
std::string simulatorBoot(const SimulatorCall& call);
std::string simulatorOpen(const SimulatorCall& call);
std::string simulatorDescribeUI(const SimulatorCall& call);
std::string simulatorButton(const SimulatorCall& call);

}  // namespace tessik::mcp::tools
