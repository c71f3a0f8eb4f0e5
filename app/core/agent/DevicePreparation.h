#pragma once

// A Claude Code run's device step. Before the agent starts, the device of the testing mode
// is made ready (the app under test running on it, with the probe where it can be), each
// step is reported as a feed item, and the mode's section of the user prompt is appended,
// followed by the app's learned navigation paths. Identifiers (UDID, bundle identifier,
// package, serial) are checked before any command runs; a bad one gives an error item.

#include "core/agent/AgentRunner.h"
#include "core/devices/Consent.h"
#include "core/devices/FridaVersions.h"
#include "core/model/TestConfig.h"
#include "core/platform/Sleeper.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

// What the device preparation and the prompt builder share while a run is set up.
struct PreparedRun {
    std::string claudePath;
    std::string userPrompt;      // grown by appending
    bool tessikAvailable = false;  // raised by the preparation once it saw the probe loaded
    std::vector<std::string> disallowedTools;
    std::vector<std::string> allowedTools;
};

// Gets the device of the config's testing mode ready and appends that mode's section to the
// user prompt. Throws to end the run.
class DevicePreparation {
public:
    virtual ~DevicePreparation() = default;
    virtual void prepare(const TestConfig& config, PreparedRun& run, const ItemCallback& onItem) = 0;
};

// What a run reads of the Android capture chain's health.
struct AndroidCaptureHealth {
    bool tessikFullyHooked = false;
    std::optional<std::string> suggestedFix;  // the first broken link's fix, worded for the user
};

struct DevicePreparationOptions {
    // Where a missing frida-server is downloaded from (the service settings' host), and the
    // sums that let a download run without asking.
    std::string fridaDownloadHost;
    Devices::FridaServerSums fridaServerSums;
    // Asked before anything is downloaded or installed during the run (frida-server,
    // iproxy). None refuses everything.
    Devices::Consent consent;
    // The run's stop flag, read between steps: once it is true nothing further is started
    // and `prepare` returns early (the caller looks at it again before the agent starts).
    std::function<bool()> cancelled;
    // The waits (readiness-marker polls, the pause after a device launch); none sleeps.
    Sleeper* sleeper = nullptr;
    // The folder of the learned navigation paths; empty: ~/.varnel/nav-paths.
    std::filesystem::path navPathsDir;
    // TessikMCP's address (the settings' tessikMCPURL), whose answer the Android check
    // includes; empty: the default address.
    std::string tessikMCPURL;
    // The Android capture chain's check; none: TessikDiagnostics at `tessikMCPURL`.
    std::function<AndroidCaptureHealth(const std::string& serial)> checkAndroid;
    // Where the Android command-line tool is; none: Devices::androidCLIPath.
    std::function<std::optional<std::string>()> androidCLIPath;
};

// The preparation of a Claude Code run, one branch per testing mode: the simulator
// (simulatorOnly and devMode), the Android emulator, and the USB iPhone. Work on one device
// waits for a pre-warm of the same device (and the other way round). Throws AgentError
// noPackageName (Android without a usable package) and noUSBDevice (no iPhone on the cable).
class ModeDevicePreparation final : public DevicePreparation {
public:
    explicit ModeDevicePreparation(DevicePreparationOptions options = {});
    ~ModeDevicePreparation() override;
    void prepare(const TestConfig& config, PreparedRun& run, const ItemCallback& onItem) override;

private:
    DevicePreparationOptions options_;
};

}  // namespace varnel
