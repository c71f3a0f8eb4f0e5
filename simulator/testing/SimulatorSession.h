#pragma once

// One stand-in simulator session: a temporary HOME (also TESSIK_TMP_DIR) that holds the
// device state, logs and probe files, the stand-in `xcrun` and `axe` first in PATH, and an
// optional discovery folder. Tools run in that environment; the device is shut down and
// the home removed at the end.

#include "common/Process.h"
#include "testing/TemporaryDirectory.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tessik::simulator::testing {

using Environment = std::map<std::string, std::optional<std::string>>;

inline constexpr char kSampleAppBundleId[] = "com.tessik.SampleShop";

// Where this build put the stand-in tools, the sample app bundle and the probe library
// (empty when the build has no probe).
std::string toolsBinDirectory();
std::string sampleAppBundle();
std::string probeLibrary();

struct SessionSettings {
    std::string name = "simulator-session";        // prefix of the temporary home's name
    std::optional<std::string> discoveryFolder;    // under the home, as TESSIK_DISCOVERY_DIR
    // Told when a tool could not be started at all (tests turn it into a failure).
    std::function<void(const std::string&)> onRunFailure;
};

class SimulatorSession {
public:
    explicit SimulatorSession(SessionSettings settings = {});
    ~SimulatorSession();
    SimulatorSession(const SimulatorSession&) = delete;
    SimulatorSession& operator=(const SimulatorSession&) = delete;

    const std::filesystem::path& home() const { return homeDirectory_.path(); }
    std::optional<std::filesystem::path> discoveryDirectory() const;
    std::filesystem::path readyMarker() const { return home() / "tessprobe_ready"; }

    // HOME, TESSIK_TMP_DIR, TESSIK_DISCOVERY_DIR when set, PATH with the tools first, and no
    // SIMKIT_STATE_DIR, so the device state lives under the home.
    Environment environment() const;

    // `arguments` in the session's environment plus `extra`; an empty result when the
    // program could not start.
    ProcessResult run(std::vector<std::string> arguments, const Environment& extra = {},
                      std::chrono::milliseconds timeout = std::chrono::seconds(30)) const;

    // The first device `xcrun simctl list devices -j` names.
    std::optional<std::string> firstDeviceUdid() const;
    ProcessResult boot(const std::string& device) const;
    ProcessResult installSampleApp() const;
    // Launches the sample app with the probe inserted; `childVariables` (SIMCTL_CHILD_...)
    // are added, and may insert another library instead.
    ProcessResult launchSampleApp(const Environment& childVariables = {}) const;
    // `axe <arguments> --udid <device>`, the stand-in AXe driving the device.
    ProcessResult axe(const std::string& device, std::vector<std::string> arguments) const;
    // Lists, boots and installs the sample app; the device's UDID when all went well.
    std::optional<std::string> bootWithSampleApp() const;
    // Lists, boots, installs and launches with the probe; the device's UDID when all went well.
    std::optional<std::string> launchSampleAppWithProbe() const;

private:
    SessionSettings settings_;
    tessik::testing::TemporaryDirectory homeDirectory_{settings_.name};
};

// Sets variables in this process (a value) or removes them (none), restoring them at the end.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const Environment& variables);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace tessik::simulator::testing
