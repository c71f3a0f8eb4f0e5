#pragma once

// The device work of the Claude Code runner that belongs to no single run: finding the
// booted simulator, staging the probe library for injection, the pre-warm (the app under
// test relaunched with the probe and TessikMCP told which device and app to drive), the
// Android capture bridge, and the launch trace. Everything blocks its caller except
// `launchAppWithProbe`, and nothing throws.

#include "core/devices/FridaChain.h"
#include "core/platform/HttpClient.h"
#include "core/platform/Sleeper.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::AppLaunch {

struct SimInfo {
    std::string name;
    std::string udid;
    bool operator==(const SimInfo&) const = default;
};

// The fixed files, in the temporary folder (TESSIK_TMP_DIR moves them).
std::filesystem::path stagedProbePath();   // TessikProbe.dylib, the only path given for injection
std::filesystem::path readinessMarker();   // tessprobe_ready, written by the probe once it runs
std::filesystem::path launchTracePath();   // varnel-launch.log

// Appends "[<UTC time>] <message>" as one line to the launch trace (private file, no links
// followed); failures are ignored.
void llog(std::string_view message);

// The booted iOS simulator: the one with `preferredUDID` when it is booted, else the first
// in the listing's order; none when nothing is booted or the listing cannot be read.
std::optional<SimInfo> detectBootedSimulator(const std::optional<std::string>& preferredUDID);
// The same choice from the text of `xcrun simctl list devices booted -j`.
std::optional<SimInfo> pickBootedSimulator(std::string_view simctlJson, const std::optional<std::string>& preferredUDID);

// Whether `bundleId` runs on the simulator: a whole label token in `simctl spawn <udid>
// launchctl list` ("UIKitApplication:<bundle id>[...]"), so "com.shop" is not taken for
// "com.shop.widget".
bool isAppRunning(const std::string& udid, const std::string& bundleId);
bool launchctlListHas(std::string_view listing, std::string_view bundleId);

// "[SIMCTL_CHILD_DYLD_INSERT_LIBRARIES=<probe> ]xcrun simctl launch <udid> <bundle id> 2>&1",
// every value quoted (the identifiers must have passed their checks).
std::string simulatorLaunchCommand(const std::string& udid, const std::string& bundleId,
                                   const std::optional<std::filesystem::path>& probe);

// Where the probe library is looked for, in order: the bundle's Resources/Bundled, beside
// TessikMCP, TessikMCP's Bundled/ and ../Resources/Bundled, ~/.varnel/bin.
std::vector<std::filesystem::path> probeCandidates();
// Copies the first candidate that exists to stagedProbePath() (through a temporary name,
// never following a link), signs the copy ad hoc and returns its path. Without a candidate,
// an earlier staged copy is returned unchanged when it is our own regular file.
// Copies `source` to stagedProbePath() the same way, unsigned; none when the copy failed
// (then no copy is left there).
std::optional<std::filesystem::path> stageProbe(const std::filesystem::path& source);
std::optional<std::filesystem::path> findProbeDylib(const std::vector<std::filesystem::path>& candidates = probeCandidates());

// Serialises the work on one device: pre-warms and run preparations of the same simulator
// or emulator take turns.
std::unique_lock<std::mutex> lockDevice(const std::string& deviceId);

struct PrewarmOptions {
    // TessikMCP's HTTP address (the settings' tessikMCPURL); the device defaults go there.
    std::string tessikMCPURL;
    // None: a libcurl client.
    std::shared_ptr<HttpClient> http;
    // Frida download host, consent and waits of the Android capture chain.
    Devices::CaptureChainOptions capture;
    // The pauses between the steps; none sleeps.
    Sleeper* sleeper = nullptr;
};

// Whether TessikMCP took the posted device defaults: its answer is {"result": <text>}.
bool defaultsAccepted(std::string_view replyBody);

// The canvas's pre-warm: checks the identifiers, writes the entry line to the trace and
// returns at once; `prewarm` runs in the background.
void launchAppWithProbe(const std::string& deviceId, bool isAndroid, const std::string& bundleId,
                        PrewarmOptions options);
// The pre-warm's work, blocking: the app relaunched with the probe (simulator) or started
// with the capture bridge (Android), then the device defaults posted to TessikMCP.
void prewarm(const std::string& deviceId, bool isAndroid, const std::string& bundleId, const PrewarmOptions& options);

// Makes sure the capture bridge for `packageName` runs on `serial`: a bridge we started for
// another package is ended, frida-server is made to run, and the bridge is started and kept
// until the application exits.
void ensureFridaBridge(const std::string& serial, const std::string& packageName,
                       const Devices::CaptureChainOptions& options);

// Helpers that go on after the run or pre-warm that started them, until the application
// exits: the capture bridge (one at a time, as there is one capture file) and the USB
// tunnel. A newly kept one ends the one it replaces.
void keepBridge(const std::string& serial, const std::string& packageName,
                std::unique_ptr<tessik::ChildProcess> bridge);
void keepTunnel(std::unique_ptr<tessik::ChildProcess> tunnel);

}  // namespace varnel::AppLaunch
