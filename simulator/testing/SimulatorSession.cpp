/*
 * Drives the simulator's command-line tools inside a temporary home, so that a test's device state
 * stays apart from the user's own. The session's tool calls go through run(), which builds the
 * environment afresh from environment() and lays the caller's variables over it. The device steps
 * build on each other: listing gives the UDID, then come boot, install and launch.
 * ScopedEnvironment is separate and changes the variables of the calling process itself.
 */
#include "SimulatorSession.h"

#include <nlohmann/json.hpp>

#include <cstdlib>

namespace tessik::simulator::testing {

namespace fs = std::filesystem;

std::string toolsBinDirectory() { return TOOLS_BIN_DIR; }
std::string sampleAppBundle() { return SAMPLE_APP_BUNDLE; }
std::string probeLibrary() { return PROBE_LIBRARY; }

// settings_ has to be filled first: homeDirectory_ is declared after it and takes its name prefix
// from settings_.name.
SimulatorSession::SimulatorSession(SessionSettings settings) : settings_(std::move(settings)) {}

// The home is removed after this, when its member goes.
SimulatorSession::~SimulatorSession() { run({"xcrun", "simctl", "shutdown", "all"}); }

std::optional<fs::path> SimulatorSession::discoveryDirectory() const {
    if (!settings_.discoveryFolder) return std::nullopt;
    return home() / *settings_.discoveryFolder;
}

Environment SimulatorSession::environment() const {
    const char* path = std::getenv("PATH");
    // The tools directory goes in front of the inherited PATH, so its `xcrun` and `axe` are found
    // before installed ones; a plain system path stands in when PATH is unset.
    Environment variables = {{"HOME", home().string()},
                             {"TESSIK_TMP_DIR", home().string()},
                             {"PATH", toolsBinDirectory() + ":" + (path ? path : "/usr/bin:/bin")},
                             {"SIMKIT_STATE_DIR", std::nullopt}};
    if (auto discovery = discoveryDirectory()) variables["TESSIK_DISCOVERY_DIR"] = discovery->string();
    return variables;
}

ProcessResult SimulatorSession::run(std::vector<std::string> arguments, const Environment& extra,
                                    std::chrono::milliseconds timeout) const {
    ProcessRequest request;
    request.arguments = std::move(arguments);
    request.environment = environment();
    // Applied last, so a name in `extra` replaces the session's own value.
    for (const auto& [name, value] : extra) request.environment[name] = value;
    request.timeout = timeout;
    auto result = runProcess(request);
    if (result) return std::move(result).value();
    if (settings_.onRunFailure) settings_.onRunFailure(result.error().message);
    return {};
}

std::optional<std::string> SimulatorSession::firstDeviceUdid() const {
    // With exceptions off, output that is not JSON, such as the empty output of a failed start,
    // parses to a discarded value, which the is_object() check below turns into no device.
    auto listed = nlohmann::json::parse(run({"xcrun", "simctl", "list", "devices", "-j"}).standardOutput, nullptr, false);
    // The order of the checks matters: indexing by key is valid only once `listed` is known to be
    // an object, and a missing "devices" then reads as null. Only the first group is looked at, so
    // an empty first group gives no device even if a later one has some.
    if (!listed.is_object() || !listed["devices"].is_object() || listed["devices"].empty()) return std::nullopt;
    const auto& devices = listed["devices"].begin().value();
    if (!devices.is_array() || devices.empty() || !devices[0]["udid"].is_string()) return std::nullopt;
    return devices[0]["udid"].get<std::string>();
}

ProcessResult SimulatorSession::boot(const std::string& device) const { return run({"xcrun", "simctl", "boot", device}); }

ProcessResult SimulatorSession::installSampleApp() const {
    return run({"xcrun", "simctl", "install", "booted", sampleAppBundle()});
}

ProcessResult SimulatorSession::launchSampleApp(const Environment& childVariables) const {
    Environment variables = {{"SIMCTL_CHILD_DYLD_INSERT_LIBRARIES", probeLibrary()}};
    // Copied over the default, so a caller's own SIMCTL_CHILD_DYLD_INSERT_LIBRARIES takes the
    // probe's place.
    for (const auto& [name, value] : childVariables) variables[name] = value;
    return run({"xcrun", "simctl", "launch", "booted", kSampleAppBundleId}, variables);
}

ProcessResult SimulatorSession::axe(const std::string& device, std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), "axe");
    arguments.insert(arguments.end(), {"--udid", device});
    return run(std::move(arguments));
}

std::optional<std::string> SimulatorSession::bootWithSampleApp() const {
    auto udid = firstDeviceUdid();
    // Stops at the first step that fails, so nothing is installed on a device that did not boot.
    if (!udid || !boot(*udid).succeeded() || !installSampleApp().succeeded()) return std::nullopt;
    return udid;
}

std::optional<std::string> SimulatorSession::launchSampleAppWithProbe() const {
    auto udid = bootWithSampleApp();
    if (!udid || !launchSampleApp().succeeded()) return std::nullopt;
    return udid;
}

ScopedEnvironment::ScopedEnvironment(const Environment& variables) {
    for (const auto& [name, value] : variables) {
        const char* current = std::getenv(name.c_str());
        // The old value is copied before the change below, since setenv may invalidate the pointer
        // getenv returned. An unset variable is saved as none, so the destructor removes it again
        // instead of leaving it empty.
        saved_.emplace_back(name, current ? std::optional<std::string>(current) : std::nullopt);
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

ScopedEnvironment::~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

}  // namespace tessik::simulator::testing
