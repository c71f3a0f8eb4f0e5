/*
 * Makes the device of a run's testing mode ready and tells the agent, through the user prompt,
 * what it will find there. ModeDevicePreparation::prepare builds a short-lived Preparation over
 * the caller's config, run and callback and calls the one branch that fits the mode. A branch
 * finds its device, launches or checks the app, reports its steps as feed items, and appends to
 * the prompt last, so an early return leaves the prompt as it was. The stop flag is read again
 * after slow steps. The simulator and Android branches raise tessikAvailable when they see the
 * probe, and the simulator's prompt rules depend on it.
 */
#include "core/agent/DevicePreparation.h"

#include "core/agent/AppLaunch.h"
#include "core/devices/AndroidCLI.h"
#include "core/devices/AppleDevices.h"
#include "core/devices/FridaChain.h"
#include "core/devices/TessikDiagnostics.h"
#include "core/platform/ShellQuote.h"
#include "common/Text.h"
#include "core/settings/UserSettings.h"
#include "core/setup/SetupService.h"
#include "core/library/NavPathStore.h"

#include "common/Characters.h"
#include "resources/PromptTexts.h"

#include <filesystem>

namespace varnel {

namespace {

using namespace std::chrono_literals;
namespace T = PromptTexts;

constexpr char kPrewarming[] = "Pre-warming";
constexpr char kRealDevice[] = "Real Device";
constexpr char kProbeActive[] = "✅ Tessik SDK active";
constexpr char kProbeMissing[] = "⚠️ UI testing only — Tessik probe didn't load";
constexpr char kNotRunningNote[] = "\n\nTests will still run — assertions on network/logs unavailable.";
// Twenty polls 200 ms apart give a launched app about four seconds to write its readiness marker.
constexpr int kMarkerPolls = 20;
constexpr auto kMarkerPollInterval = 200ms;

// Fills in placeholders one name after another, in the order given: "-s ${SERIAL}" with the serial
// emulator-5554 becomes "-s emulator-5554". A later name is also replaced inside values that were
// inserted earlier, so the order of the pairs can matter.
std::string replaced(std::string_view text, const std::vector<std::pair<std::string_view, std::string>>& values) {
    std::string result(text);
    for (const auto& [name, value] : values) {
        // The search resumes behind the inserted value, so a value that contains its own
        // placeholder cannot make the loop endless.
        for (auto at = result.find(name); at != std::string::npos; at = result.find(name, at + value.size())) {
            result.replace(at, name.size(), value);
        }
    }
    return result;
}

// A configured identifier counts when it is set and not empty.
std::optional<std::string> given(const std::optional<std::string>& value) {
    return value && !value->empty() ? value : std::nullopt;
}

// The configured identifier wins. Otherwise only the first shortcut is looked at: if its
// identifier is empty the answer is none, even when a second shortcut has one.
std::optional<std::string> bundleOrFirstShortcut(const TestConfig& config) {
    if (auto bundle = given(config.bundleIdentifier)) return bundle;
    if (!config.appShortcuts.empty() && !config.appShortcuts.front().bundleId.empty()) {
        return config.appShortcuts.front().bundleId;
    }
    return std::nullopt;
}

// Holds references to the options, config, run and callback, so an object must not outlive the
// prepare call that made it.
class Preparation {
public:
    Preparation(const DevicePreparationOptions& options, const TestConfig& config, PreparedRun& run,
                const ItemCallback& onItem)
        : options_(options), config_(config), run_(run), onItem_(onItem) {}

    void simulator();
    void android();
    void realDevice();

private:
    void emit(FeedItemType type, const std::string& title, const std::string& detail) const {
        // Calling an empty std::function throws, so a run without a callback is simply not
        // reported.
        if (onItem_) onItem_(FeedItem(type, title, detail));
    }
    void setup(const std::string& title, const std::string& detail) const { emit(FeedItemType::setup, title, detail); }
    // Nothing outside is run with an identifier that fails its check.
    void refuse(const std::string& what, const std::string& value) const {
        emit(FeedItemType::error, "Invalid identifier",
             what + " \"" + tessik::firstCharacters(value, 100) +
                 "\" has characters that are not allowed — nothing was run with it.");
    }
    bool cancelled() const { return options_.cancelled && options_.cancelled(); }
    Sleeper& sleeper() const { return options_.sleeper ? *options_.sleeper : Devices::realSleeper(); }
    void appendLearnedPaths(const std::string& bundleId, const std::string& platform) const {
        NavPathStore store = options_.navPathsDir.empty() ? NavPathStore() : NavPathStore(options_.navPathsDir);
        // An app without stored paths leaves the prompt unchanged.
        if (auto paths = store.loadPaths(bundleId, platform)) run_.userPrompt += "\n\n" + *paths;
    }
    bool launchOnSimulator(const AppLaunch::SimInfo& simulator, const std::string& bundleId);
    void androidSection(const std::string& serial, const std::string& package);

    const DevicePreparationOptions& options_;
    const TestConfig& config_;
    PreparedRun& run_;
    const ItemCallback& onItem_;
};

// The app relaunched with the probe; true once it runs (with or without the probe).
bool Preparation::launchOnSimulator(const AppLaunch::SimInfo& simulator, const std::string& bundleId) {
    setup(kPrewarming, "Launching app...");
    std::error_code ignored;
    // A marker left by an earlier launch would be taken for this one's, so it is removed before
    // the launch command. The error is ignored because a missing file is the normal case.
    std::filesystem::remove(AppLaunch::readinessMarker(), ignored);
    auto probe = AppLaunch::findProbeDylib();
    // The exit status decides: a bundle identifier may well contain "error".
    if (!SetupService::shell(AppLaunch::simulatorLaunchCommand(simulator.udid, bundleId, probe), 15)) return false;

    bool markerSeen = false;
    for (int poll = 0; poll < kMarkerPolls && !cancelled(); ++poll) {
        if (std::filesystem::exists(AppLaunch::readinessMarker(), ignored)) {
            markerSeen = true;
            break;
        }
        sleeper().sleep(kMarkerPollInterval);
    }
    if (markerSeen) {
        run_.tessikAvailable = true;
        setup(kProbeActive, "iOS probe injected — network logs, events, mocks ready");
    } else if (!cancelled()) {
        // When a stop cut the polling short, a missing marker says nothing about the probe, so no
        // warning is given.
        setup(kProbeMissing,
              "App may have rejected DYLD_INSERT_LIBRARIES or probe is missing.\nTests will still run — assertions on "
              "network/logs unavailable.");
    }
    return true;
}

void Preparation::simulator() {
    auto simulator = AppLaunch::detectBootedSimulator(given(config_.selectedSimulatorUDID));
    if (!simulator) {
        setup(kPrewarming, "No booted simulator — boot one to let the agent test the app");
        return;
    }
    if (!isValidUdid(simulator->udid)) {
        refuse("Simulator UDID", simulator->udid);
        return;
    }
    if (cancelled()) return;
    // The lock is held in a local until the function returns, so it covers the running check, the
    // launch and the writing of the prompt.
    auto deviceLock = AppLaunch::lockDevice(simulator->udid);
    setup(kPrewarming, "Simulator: " + simulator->name);

    auto bundleId = bundleOrFirstShortcut(config_);
    if (bundleId && !isValidBundleId(*bundleId)) {
        refuse("Bundle identifier", *bundleId);
        // A bad bundle identifier does not end the preparation. The agent still gets the
        // simulator, but nothing is launched and the prompt names no bundle.
        bundleId.reset();
    }
    bool appRunning = false;
    if (bundleId) {
        if (AppLaunch::isAppRunning(simulator->udid, *bundleId)) {
            // Every launch with the probe removes the marker first, so it stands only when
            // the probe of the running app wrote it.
            std::error_code ignored;
            if (std::filesystem::exists(AppLaunch::readinessMarker(), ignored)) {
                run_.tessikAvailable = true;
                setup(kPrewarming, "App ready");
            } else {
                setup(kProbeMissing, "The app is running without the Tessik probe.\nTests will still run — "
                                     "assertions on network/logs unavailable.");
            }
            // An app that already runs is not relaunched to get the probe in; with or without it,
            // the prompt tells the agent not to launch the app.
            appRunning = true;
        } else if (!cancelled()) {
            appRunning = launchOnSimulator(*simulator, *bundleId);
        }
    }
    if (cancelled()) return;

    std::string& prompt = run_.userPrompt;
    // For the bundle com.example.app the defaults sentence ends with and
    // bundleId="com.example.app"; without a usable bundle it stops after the simulator id.
    prompt += "\n\nPRE-CONFIGURED: Simulator " + simulator->name + " (" + simulator->udid + ") is booted.";
    if (appRunning) prompt += " The app is ALREADY RUNNING — do NOT call launch_app_sim.";
    prompt += " Call session_set_defaults with simulatorId=\"" + simulator->udid + "\"";
    if (bundleId) prompt += " and bundleId=\"" + *bundleId + "\"";
    // The choice of rules reads tessikAvailable, so this must stay below the marker checks that
    // raise it.
    prompt += run_.tessikAvailable ? T::kSimulatorPreparedRules : T::kSimulatorPreparedRulesPlain;
    // Learned paths belong to the configured app, not to a shortcut.
    if (auto configured = given(config_.bundleIdentifier); configured && bundleId == configured) {
        appendLearnedPaths(*configured, "ios");
    }
}

// Without the command-line tool the prompt gets the fallback section and the general tool rules.
// With it, the prompt gets the tool's section, the project metadata if there is any, and a closing
// part. The caller has already checked serial and package.
void Preparation::androidSection(const std::string& serial, const std::string& package) {
    auto cli = options_.androidCLIPath ? options_.androidCLIPath() : Devices::androidCLIPath();
    std::string& prompt = run_.userPrompt;
    if (!cli) {
        prompt += replaced(T::kAndroidFallbackSection, {{"${SERIAL}", serial}, {"${PACKAGE}", package}});
        prompt += T::kAndroidToolRules;
        return;
    }
    prompt += replaced(T::kAndroidCliSection, {{"${CLI}", *cli}, {"${SERIAL}", serial}, {"${PACKAGE}", package}});
    // The metadata needs both a project path and developer mode; a missing project is no error.
    if (auto project = given(config_.projectPath); project && config_.devModeEnabled) {
        // The tool's path and the project folder may contain spaces or shell characters, so both
        // are quoted.
        auto metadata = SetupService::shell(shq(*cli) + " describe --project_dir " + shq(*project) + " 2>&1 | head -50", 15);
        if (metadata && !tessik::trimmed(*metadata).empty()) {
            // The output is bounded twice, to 50 lines by the command and to 1500 characters here,
            // which keeps a large project from swelling the prompt.
            prompt += "\n\n=== PROJECT METADATA (from `android describe`) ===\n" + tessik::firstCharacters(*metadata, 1500) +
                      "\n\nUse the APK paths above for `android run --apks <path>` if you need to reinstall.";
        }
    }
    prompt += replaced(T::kAndroidCliClosing, {{"${CLI}", *cli}});
}

void Preparation::android() {
    auto package = given(config_.bundleIdentifier);
    // Shortcuts are not consulted here, unlike in the other two branches. Without a package there
    // is nothing to prepare, so the run ends, after an item that tells the user why.
    if (!package) {
        emit(FeedItemType::error, "No package name", "Set the Android package name in Settings");
        throw AgentError(AgentError::Kind::noPackageName);
    }
    if (!isValidPackageName(*package)) {
        refuse("Package name", *package);
        throw AgentError(AgentError::Kind::noPackageName);
    }
    auto preferredSerial = given(config_.androidEmulatorSerial);
    if (preferredSerial && !isValidSerial(*preferredSerial)) {
        refuse("Emulator serial", *preferredSerial);
        // A bad serial only loses its say in the choice of device; the preparation goes on as if
        // none had been set.
        preferredSerial.reset();
    }
    // Without a preferred serial the lock is taken under the fixed name "android", because the
    // actual serial is known only once preLaunchAndroid returns.
    auto deviceLock = AppLaunch::lockDevice(preferredSerial.value_or("android"));
    Devices::CaptureChainOptions capture{options_.fridaDownloadHost, options_.consent, &sleeper(),
                                         options_.fridaServerSums};
    // The capture chain is given a callable that answers no, so it never receives an empty one
    // from here.
    if (!capture.consent) capture.consent = [](const Devices::ConsentRequest&) { return false; };
    auto prepared = Devices::preLaunchAndroid(*package, given(config_.androidAPKPath), preferredSerial, capture,
                                              [this](const std::string& status) { setup("Android", status); });
    // The bridge process is handed over before the stop flag is read, so its ownership passes to
    // AppLaunch on the stop path too.
    AppLaunch::keepBridge(prepared.serial, *package, std::move(prepared.bridgeProcess));
    if (cancelled()) return;

    AndroidCaptureHealth health;
    // A supplied check replaces the built-in diagnostics entirely; both are reduced to the same
    // two values.
    if (options_.checkAndroid) {
        health = options_.checkAndroid(prepared.serial);
    } else {
        auto snapshot = TessikDiagnostics::checkAndroid(
            prepared.serial, options_.tessikMCPURL.empty() ? defaultTessikMCPURL() : options_.tessikMCPURL);
        health = {snapshot.tessikFullyHooked(), snapshot.suggestedFix()};
    }
    if (health.tessikFullyHooked) {
        run_.tessikAvailable = true;
        setup(kProbeActive, "Network logs, analytics events, API mocks available");
    } else {
        setup("⚠️ UI testing only — Tessik not injected",
              health.suggestedFix.value_or("Check onboarding diagnostics") + kNotRunningNote);
    }
    // The capture health is reported even after a failed preparation, but then no section is
    // written for the agent. This path returns without throwing.
    if (!prepared.success || cancelled()) return;
    // This serial comes from the preparation and may differ from the preferred one checked above,
    // so it is checked before it goes into the commands of the prompt.
    if (!isValidSerial(prepared.serial)) {
        refuse("Emulator serial", prepared.serial);
        return;
    }
    androidSection(prepared.serial, *package);
    appendLearnedPaths(*package, "android");
}

// Works in the order the steps depend on: iproxy, the device, the tunnel, the app, then the
// prompt. Only a missing device ends the run; a declined or failed installation, a failed tunnel
// and a failed launch are reported and the work goes on.
void Preparation::realDevice() {
    setup(kRealDevice, "Setting up USB tunnel...");
    if (!Devices::isIproxyInstalled()) {
        setup(kRealDevice, "Installing iproxy (one-time)...");
        // Nothing is installed during a run unless the user says yes.
        bool allowed = options_.consent &&
                       options_.consent({"Install iproxy",
                                         "Homebrew will install libimobiledevice (brew install libimobiledevice), "
                                         "which provides iproxy for the USB tunnel to the iPhone."});
        // The conditions are evaluated left to right, so Homebrew runs only after a yes. A
        // successful command is not enough: iproxy must then also be found.
        bool installed = allowed && SetupService::shell("brew install libimobiledevice 2>&1", 120).has_value() &&
                         Devices::isIproxyInstalled();
        if (!allowed)
            emit(FeedItemType::error, kRealDevice, "iproxy not installed: declined. Run: brew install libimobiledevice");
        else if (!installed)
            emit(FeedItemType::error, kRealDevice, "Failed to install iproxy. Run: brew install libimobiledevice");
    }
    if (cancelled()) return;
    auto device = Devices::connectedUSBDevice();
    if (!device) {
        emit(FeedItemType::error, kRealDevice, "No USB device detected — connect your iPhone and try again");
        throw AgentError(AgentError::Kind::noUSBDevice);
    }
    // Only the start of the identifier is shown: ABCDEFGH1234 appears as "ABCDEFGH...".
    setup(kRealDevice, "Device found: " + tessik::firstCharacters(device->identifier, 8) + "...");
    auto tunnel = Devices::startUSBTunnel(Devices::kUSBTunnelPort, Devices::kUSBTunnelPort, sleeper());
    // The outcome must be reported before the next step, because the move there leaves the local
    // tunnel empty.
    setup(kRealDevice, tunnel ? "USB tunnel active (port 54321)" : "USB tunnel failed — trying direct connection");
    AppLaunch::keepTunnel(std::move(tunnel));
    if (cancelled()) return;

    auto bundleId = bundleOrFirstShortcut(config_);
    if (bundleId && !isValidBundleId(*bundleId)) {
        refuse("Bundle identifier", *bundleId);
        bundleId.reset();
    }
    if (bundleId) {
        // The device is looked up again because it may have been unplugged since the first look.
        // If it is gone, the launch is skipped without an error.
        if (auto again = Devices::connectedUSBDevice()) {
            // The first lookup was only shown in the feed; this identifier goes into a shell
            // command, so it is checked here.
            if (!isValidUdid(again->identifier)) {
                refuse("Device identifier", again->identifier);
            } else {
                // This lock covers only the launch and the pause after it, and ends with the
                // block.
                auto deviceLock = AppLaunch::lockDevice(again->identifier);
                setup(kRealDevice, "Launching " + *bundleId + "...");
                auto launched = SetupService::shell("xcrun devicectl device process launch --device " +
                                                        shq(again->identifier) + " " + shq(*bundleId) + " 2>&1",
                                                    15);
                if (launched) {
                    setup(kRealDevice, "App launched — waiting for Tessik SDK...");
                    // A fixed pause takes the place of the marker polling used for the simulator.
                    // Nothing is confirmed by it, and this branch leaves tessikAvailable alone.
                    sleeper().sleep(2s);
                } else {
                    setup(kRealDevice, "Could not auto-launch. Ensure the app is running on the device.");
                }
            }
        }
    }
    if (cancelled()) return;

    std::string& prompt = run_.userPrompt;
    prompt += "\nREAL DEVICE MODE: The app is running on a physical device connected via USB.\nAll tools are pre-loaded "
              "— do NOT call ToolSearch.";
    // With a bundle identifier the agent is told to set the defaults and read the screen in
    // parallel. Without one, the bundleId argument is left out and reading the screen becomes a
    // second step.
    if (bundleId) {
        prompt += "\nYour VERY FIRST action must be these two calls in parallel:\n1. mcp__TessikMCP__session_set_defaults "
                  "with bundleId=\"" +
                  *bundleId +
                  "\" and connectMode=\"usb\"\n2. mcp__TessikMCP__tessik_screen_html to see the current screen";
    } else {
        prompt += "\nYour VERY FIRST action must be:\n1. mcp__TessikMCP__session_set_defaults with "
                  "connectMode=\"usb\"\nThen: mcp__TessikMCP__tessik_screen_html to see the current screen.";
    }
    prompt += "\nCRITICAL: Use mcp__TessikMCP__ tools for all interactions.\nFor tapping: use mcp__TessikMCP__tap with x,y "
              "coordinates from tessik_find_element or tessik_screen_html.\nFor swiping: use mcp__TessikMCP__swipe with "
              "start/end coordinates.\nFor typing: use mcp__TessikMCP__type_text after tapping on a text field.\nDo NOT "
              "call list_sims, launch_app_sim, boot_sim, or any simulator-only tools.\nDo NOT use mcp__xcodebuildmcp__* "
              "tools.\nDo NOT output test cases first — read the screen immediately.";
}

}  // namespace

ModeDevicePreparation::ModeDevicePreparation(DevicePreparationOptions options) : options_(std::move(options)) {}

ModeDevicePreparation::~ModeDevicePreparation() = default;

void ModeDevicePreparation::prepare(const TestConfig& config, PreparedRun& run, const ItemCallback& onItem) {
    // A stop that came before this step leaves the run and the feed untouched.
    if (options_.cancelled && options_.cancelled()) return;
    Preparation preparation(options_, config, run, onItem);
    switch (config.mode) {
    case TestingMode::simulatorOnly:
    case TestingMode::devMode: preparation.simulator(); break;
    case TestingMode::android: preparation.android(); break;
    case TestingMode::realDevice: preparation.realDevice(); break;
    }
}

}  // namespace varnel
