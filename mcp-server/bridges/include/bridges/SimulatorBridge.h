#pragma once

// The device driver of TessikMCP and holder of the session defaults: an iOS simulator
// through AXe and `xcrun simctl`, or an Android device through adb while an Android
// serial is set (Android mode).
//
// Every operation blocks until its command has ended or timed out and answers text;
// failures are texts ("Error: ..."), never exceptions. Commands run as argument vectors:
// identifiers from outside (UDID, bundle identifier, serial, key name) are checked first
// and a bad one is answered "Error: invalid <field>" without running anything.
// One instance serves every thread of the process.

#include "bridges/AndroidCapture.h"
#include "bridges/Clock.h"
#include "bridges/CommandRunner.h"
#include "common/JsonCoding.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace tessik::bridges {

struct SessionDefaults {
    std::optional<std::string> simulatorId;    // UDID of the simulator to act on
    std::optional<std::string> bundleId;       // the app under test
    std::optional<std::string> scheme;         // its Xcode scheme (the rebuild tool's default)
    std::optional<std::string> projectPath;    // stored only
    std::optional<std::string> workspacePath;  // stored only
    std::optional<std::string> androidSerial;  // present: Android mode
};

struct Screenshot {
    std::string text;                      // "Screenshot captured (<n> bytes)" or why not
    std::optional<std::string> pngBase64;  // the image, standard Base64
};

// Where the staged probe library is, or why there is none to use.
struct StagedProbe {
    std::optional<std::filesystem::path> path;
    std::string problem;
};

enum class ProbeInjection { Without, With };
// What a launch that inserts the probe does with the app when it runs already: simctl only
// brings it forward (so an app running without the probe would stay without it), or ends it
// and starts it afresh with the probe.
enum class RunningApp { Keep, Relaunch };

struct AppLaunch {
    std::string text;       // simctl's answer ("<bundle>: <pid>"), or why it failed
    bool launched = false;  // simctl ran and reported success
    bool withProbe = false;  // the staged probe was inserted
    std::string probeProblem;  // why a launch asked to insert the probe went without it
};

struct SimulatorBridgeSettings {
    std::filesystem::path executableDirectory{"."};  // where Bundled/ is looked for
    std::filesystem::path homeDirectory;             // HOME (~/.varnel/bin holds a probe too)
    std::filesystem::path temporaryDirectory{"/tmp"};  // staged probe and screenshots
    std::optional<std::filesystem::path> axeOverride;  // the one AXe to use, when set
    std::filesystem::path codesignPath{"/usr/bin/codesign"};
    std::chrono::milliseconds commandTimeout{30'000};  // simctl, adb, codesign
    std::chrono::milliseconds axeTimeout{60'000};
    // How long a simulator found by resolveUDID() is trusted before it is looked up again.
    std::chrono::milliseconds simulatorRecheckInterval{5'000};

    // Settings of the running program: the folder of argv0 (links not resolved; the
    // executable's own folder when argv0 is a bare name), HOME, tmpDir() and TESSIK_AXE_PATH.
    static SimulatorBridgeSettings fromEnvironment(const char* argv0);
};

class SimulatorBridge {
public:
    // Finds AXe and logs where (or that it is missing) on standard error.
    SimulatorBridge(CommandRunner& runner, AndroidCapture& android, const Clock& clock, SimulatorBridgeSettings settings);

    // --- Session defaults ---

    // Stores the text values of "simulatorId", "bundleId", "scheme", "projectPath",
    // "workspacePath" and "androidSerial"; null or "" clears a key, other types are
    // ignored. Answers "Defaults updated: [...]" listing what is now set, or
    // "Error: invalid <key>" (and stores nothing) for a malformed identifier.
    std::string setDefaults(const json::Json& arguments);
    // "Session defaults:" then simulatorId, bundleId and scheme, or "  (none set)".
    std::string showDefaults() const;
    SessionDefaults defaults() const;
    bool isAndroidMode() const;

    // --- Commands ---

    // Runs a command with standard error joined to its output; the trimmed output
    // whatever the exit status, none when it could not start, timed out or is not UTF-8.
    std::optional<std::string> runTool(std::vector<std::string> arguments, std::chrono::milliseconds timeout);
    // Runs a command with standard error joined to its output, and tells how it ended.
    Result<ProcessResult> runCommand(std::vector<std::string> arguments, std::chrono::milliseconds timeout);
    // The simulator to act on: the stored one, else the first booted simulator (stored,
    // and looked up again once simulatorRecheckInterval has passed). None without one.
    std::optional<std::string> resolveUDID();

    // --- AXe ---

    // Empty when AXe was not found at start-up.
    const std::filesystem::path& axePath() const { return axePath_; }
    const std::filesystem::path& frameworksPath() const { return frameworksPath_; }
    // Whether axePath names an executable file now; the simulator tools need it.
    bool isAxeAvailable() const;
    // AXe's standard output ("OK" when empty) on exit 0, else "Error: " and its message.
    std::string runAxe(std::vector<std::string> arguments);

    // Taps a point, else an accessibility label, else an identifier; in Android mode
    // only the point counts.
    std::string tap(std::optional<std::int64_t> x, std::optional<std::int64_t> y, const std::optional<std::string>& label,
                    const std::optional<std::string>& id, std::optional<double> postDelay);
    std::string swipe(std::int64_t startX, std::int64_t startY, std::int64_t endX, std::int64_t endY,
                      std::optional<double> duration);
    // A hardware button ("home", "lock", ...); in Android mode a key event.
    std::string button(const std::string& name, std::optional<double> duration);
    // Types into the focused field of the simulator.
    std::string typeText(const std::string& text);
    // A raw touch on the simulator: down, up or both, with an optional delay between.
    std::string touch(std::int64_t x, std::int64_t y, bool down, bool up, std::optional<double> delay);
    // AXe's description of the simulator's screen.
    std::string describeUI();

    // --- simctl ---

    // A PNG of the simulator's (or in Android mode the device's) screen.
    Screenshot screenshot();
    // Launches the app on the given simulator (else the stored one, else "booted"); with
    // the probe when asked and a safe staged copy exists, saying so when there is none.
    AppLaunch launchApp(const std::optional<std::string>& bundleId, const std::optional<std::string>& udid,
                          ProbeInjection injection, RunningApp running = RunningApp::Keep);
    // Ends the app: "Stopped <bundle>", else simctl's output saying why not.
    std::string stopApp(const std::optional<std::string>& bundleId, const std::optional<std::string>& udid);
    // simctl's JSON list of the available simulators, unparsed; none when simctl failed.
    std::optional<std::string> listSimulators();
    // Boots the simulator; simctl's output (empty on success).
    std::string bootSimulator(const std::optional<std::string>& udid);
    // Copies the bundled TessikProbe.dylib afresh into the temporary folder and signs it.
    // The staged copy is used only when it is a regular file owned by this user that
    // nobody else may write.
    StagedProbe resolveProbePath();

    // --- adb (Android mode) ---

    std::string adbTap(std::optional<std::int64_t> x, std::optional<std::int64_t> y);
    std::string adbSwipe(std::int64_t startX, std::int64_t startY, std::int64_t endX, std::int64_t endY,
                         std::optional<double> duration);
    // Types the text literally: spaces, quotes and shell characters included.
    std::string adbType(const std::string& text);
    // home, back, menu, enter/return, volume_up, volume_down, power/lock, else the name
    // as a key code or key name.
    std::string adbButton(const std::string& name);
    Screenshot adbScreenshot();

    // The app a call means: `bundleId` when given, else the stored one; none when neither is set.
    std::optional<std::string> bundleFor(const std::optional<std::string>& bundleId) const;

private:
    std::optional<std::string> androidSerial() const;
    std::string deviceFor(const std::optional<std::string>& udid) const;
    // Runs adb on the device; an error text when it failed.
    std::optional<std::string> runAdbInput(const std::string& serial, std::vector<std::string> arguments);
    std::optional<std::vector<std::string>> bootedSimulators();

    CommandRunner& runner_;
    AndroidCapture& android_;
    const Clock& clock_;
    SimulatorBridgeSettings settings_;
    std::filesystem::path axePath_;
    std::filesystem::path frameworksPath_;

    mutable std::mutex mutex_;  // guards the session fields below
    SessionDefaults defaults_;
    bool simulatorWasFound_ = false;  // simulatorId came from resolveUDID(), not the caller
    Clock::TimePoint simulatorCheckedAt_;
};

}  // namespace tessik::bridges
