/*
 * Fills the models' service slots with calls into the real device tools, the AI tool detector, the
 * installers and the shell. The builders mostly gather closures, and the work waits until a model
 * calls a slot. Slots differ in freshness: a closure that asks the settings does so at each call,
 * while a plain field, such as a URL or the machine name, is fixed when the builder runs. Objects
 * captured by reference must outlive the returned services; a signer needed by several slots is
 * kept alive by a shared pointer.
 */
#include "core/wiring/SystemServices.h"

#include "core/agent/AppLaunch.h"
#include "core/agent/GitWatcher.h"
#include "core/backend/ServerService.h"
#include "core/canvas/DeviceDiscovery.h"
#include "core/devices/AndroidCLI.h"
#include "core/devices/AndroidDevices.h"
#include "core/devices/AndroidTools.h"
#include "core/devices/AppleDevices.h"
#include "core/devices/BuildInstaller.h"
#include "core/devices/FridaChain.h"
#include "core/devices/FridaVersions.h"
#include "core/devices/ScreenCapture.h"
#include "core/devices/ScreenSize.h"
#include "core/mcp/AIToolDetector.h"
#include "core/mcp/MCPService.h"
#include "core/platform/AppPaths.h"
#include "core/setup/ClaudeInstaller.h"
#include "core/setup/SetupService.h"
#include "core/state/SetupChecks.h"

#include "common/Process.h"

#include <sys/utsname.h>

#include <algorithm>
#include <filesystem>

namespace varnel::SystemServices {

namespace fs = std::filesystem;

namespace {

// The registration commands the settings drawer runs get this long.
constexpr double kRegistrationTimeoutSeconds = 15;

// What `uname -m` prints, without a child process on the calling thread.
std::string machineName() {
    // uname returns 0 on success; a failure gives an empty name rather than an error.
    utsname name{};
    return uname(&name) == 0 ? std::string(name.machine) : std::string();
}

// The adb path is asked for at each Android measurement, not once when the tools are built, so
// these closures capture nothing and depend on no object's lifetime.
DeviceDiscovery::Tools deviceTools() {
    return {
        .listSimulators = [] { return Devices::listBootedSimulators(); },
        .isADBAvailable = [] { return Devices::isADBAvailable(); },
        .listAndroid = [] { return Devices::listAndroidEmulators(); },
        .measureSimulator = [](const std::string& udid) { return ScreenSize::measureSimulator(udid); },
        .measureAndroid =
            [](const std::string& serial) { return ScreenSize::measureAndroid(AndroidTools::adbPath(), serial); },
    };
}

}  // namespace

// The launch closure refers to `settings` and `serviceSettings`, and `hasBackend` to the latter,
// so both must live as long as the returned services or any copy of them. `consent` comes by value
// because it is needed after this call has returned.
CanvasModel::Services canvas(Executor& executor, Worker& worker, AppState& state, UserSettings& settings,
                             const ServiceSettings& serviceSettings, Devices::Consent consent) {
    return {
        .executor = executor,
        .worker = worker,
        .state = state,
        .settings = settings,
        .launchAppWithProbe =
            [&settings, &serviceSettings, consent](const std::string& deviceId, bool isAndroid,
                                                   const std::string& appId) {
                // Built afresh for each launch: the server URL, download host and sums are asked
                // for at that moment, not when the services were built.
                AppLaunch::PrewarmOptions options;
                options.tessikMCPURL = MCPService::serverURL(settings.tessikMCPURL());
                options.capture.fridaDownloadHost = serviceSettings.fridaDownloadHost();
                options.capture.pinnedSums = Devices::parseFridaServerSums(serviceSettings.fridaServerSums());
                // Copied, not moved, as the closure may serve several launches and must still hold
                // its consent for the next one.
                options.capture.consent = consent;
                AppLaunch::launchAppWithProbe(deviceId, isAndroid, appId, std::move(options));
            },
        .detectTools =
            [] {
                auto tools = AIToolDetector::detectAll();
                // The canvas gets detected tools only; the settings drawer and onboarding receive
                // the detector's list unfiltered.
                std::erase_if(tools, [](const AIToolDetector::DetectedTool& tool) { return !tool.isDetected; });
                return tools;
            },
        // The core has no icon of its own: the window gives the one it shows.
        .loadAppIcon = [] { return std::optional<std::string>(); },
        .listInstalledApps =
            [](const DetectedDevice& device) {
                return device.isAndroid ? Devices::listAndroidApps(device.id) : Devices::listInstalledApps(device.id);
            },
        .generateTestPrompt =
            [](const std::string& projectPath) { return GitWatcher::generateTestPrompt(projectPath); },
        .deviceTools = deviceTools(),
        .hasBackend = [&serviceSettings] { return serviceSettings.hasBackend(); },
        .pollInterval = std::chrono::milliseconds(5000),
        .frames = {.capture =
                       [](const MirroredDevice& device) {
                           // The platform flag travels with the id because the capture is handed
                           // these two values and not the device itself.
                           return ScreenCapture::capture(ScreenCapture::systemTools(), device.id, device.isAndroid);
                       }},
        .installBuild =
            [](const DetectedDevice& device, const fs::path& build) {
                return BuildInstaller::install(BuildInstaller::systemTools(), device.id, device.isAndroid, build);
            },
    };
}

AiToolMenu::Services aiToolMenu(UserSettings& settings, Executor& executor, Worker& worker) {
    return {
        .settings = settings,
        .executor = executor,
        .worker = worker,
        .installMCP =
            [](const std::string& toolId) {
                // A local signer is enough, as it is used only during this call; the settings
                // drawer shares one between two closures instead.
                CodesignSigner signer;
                return AIToolDetector::installMCP(toolId, signer);
            },
        .hasMCP =
            [](const std::string& toolId) {
                // Detection is asked again for each question rather than kept from an earlier one,
                // so an install made in between can show in the answer.
                auto tools = AIToolDetector::detectAll();
                auto found =
                    std::find_if(tools.begin(), tools.end(), [&](const auto& tool) { return tool.id == toolId; });
                // An id the detector does not list gives false, the same answer as a listed tool
                // without MCP. The end check must come first, since the end iterator cannot be
                // dereferenced.
                return found != tools.end() && found->hasMCP;
            },
    };
}

// `sounds` is passed on as a plain pointer, so ownership stays with the caller, while the
// clipboard and URL opener are shared. The feedback reason is settled once, here: empty with a
// backend, a sentence without one. The canvas asks `hasBackend` at each call instead, so a drawer
// already built keeps its first answer.
SettingsDrawerModel::Services settingsDrawer(
    Executor& executor, Worker& worker, UserSettings& settings, AppEvents& events,
    const ServiceSettings& serviceSettings, RunSounds* sounds, std::shared_ptr<Clipboard> clipboard,
    std::shared_ptr<UrlOpener> urlOpener,
    std::function<void(std::function<void(std::optional<std::string>)>)> chooseFolder) {
    // The `installMCP` and `stableTessikPath` closures each copy this pointer, which keeps the one
    // signer alive after this function returns.
    auto signer = std::make_shared<CodesignSigner>();
    // Read once, so the health check and the `linearMCPURL` field carry the same address until the
    // services are built again.
    std::string linearURL = serviceSettings.linearMCPURL();
    return {
        .executor = executor,
        .worker = worker,
        .settings = settings,
        .events = events,
        .detectTools = [] { return AIToolDetector::detectAll(); },
        .installMCP = [signer](const std::string& id) { return AIToolDetector::installMCP(id, *signer); },
        .installSkill = [](const std::string& id) { return AIToolDetector::installSkill(id); },
        .checkHealth =
            [linearURL](const SettingsSnapshot& snapshot) {
                // The results are placed in HealthResults by position, so this order must follow
                // that of its fields.
                auto rows = MCPService::ensureAndCheck(snapshot, linearURL);
                return HealthResults{rows.xcodeBuild, rows.figma, rows.linear};
            },
        .findClaude = [] { return SetupService::findClaudeBinary(); },
        .stableTessikPath = [signer] { return AIToolDetector::ensureBinaryAtStablePath(*signer); },
        .runCommand =
            [](const std::string& command) { (void)SetupService::shell(command, kRegistrationTimeoutSeconds); },
        .chooseFolder = std::move(chooseFolder),
        .clipboard = std::move(clipboard),
        .urlOpener = std::move(urlOpener),
        .sounds = sounds,
        .home = AppPaths::home().string(),
        .linearMCPURL = linearURL,
        .websiteURL = serviceSettings.websiteURL(),
        .version = ServerService::buildVersion(),
        .feedbackUnavailableReason =
            serviceSettings.hasBackend()
                ? ""
                : "No feedback server is configured (service.backendURL), so feedback cannot be sent.",
    };
}

// The boot and the install discard their results, so a model must look again to learn whether they
// worked. `xcode-select --install` only requests the install through a system dialog, so its five
// seconds cover the request and not the install itself. `hasXcodeSelect` tells only that the
// command is found on the runner's search path.
SetupChecklistModel::Services setupChecklist(Executor& executor, Worker& worker, AppState& state,
                                             UserSettings& settings, FixFlow& fix) {
    return {
        .executor = executor,
        .worker = worker,
        .state = state,
        .settings = settings,
        .fix = fix,
        .bootSimulator = [] { (void)Devices::bootFirstAvailableSimulator(); },
        .installCommandLineTools = [] { (void)SetupService::shell("xcode-select --install 2>&1", 5); },
        .hasXcodeSelect =
            [] { return tessik::findExecutable("xcode-select", SetupService::runnerSearchPath()).has_value(); },
    };
}

// The `consent` parameter goes only into the slot of that name. The Android installer closure does
// not use it: it asks the `ask` passed at the call, so whoever starts the install supplies the
// question. The Claude installer likewise gets its executor from its caller.
OnboardingModel::Services onboarding(Executor& executor, Worker& worker, UserSettings& settings,
                                     const ServiceSettings& serviceSettings, Devices::Consent consent,
                                     std::function<void(const std::string&)> track,
                                     std::shared_ptr<UrlOpener> urlOpener, std::shared_ptr<Clipboard> clipboard) {
    // Shared by the `installMCP` closure and the `signer` slot, so both use the same signer and
    // either can outlast the other.
    auto signer = std::make_shared<CodesignSigner>();
    // One reading serves both the installer closure and the `androidCLIInstallerHost` field, so
    // the host given to the model is the one the install uses.
    std::string host = serviceSettings.androidCLIInstallerHost();
    return {
        .executor = executor,
        .worker = worker,
        .settings = settings,
        .detectTools = [] { return AIToolDetector::detectAll(); },
        .findClaude = [] { return SetupService::findClaudeBinary(); },
        .checkXcode = [] { return SetupChecks::checkXcode(); },
        .installMCP = [signer](const std::string& id) { return AIToolDetector::installMCP(id, *signer); },
        .installSkill = [](const std::string& id) { return AIToolDetector::installSkill(id); },
        .tessikMCPPath = [] { return MCPService::tessikMCPPath(); },
        .stageProbe = [](const fs::path& source) { return AppLaunch::stageProbe(source); },
        .signer = signer,
        .home = AppPaths::home(),
        .listSimulators = [] { return Devices::listBootedSimulators(); },
        .isADBAvailable = [] { return Devices::isADBAvailable(); },
        .androidCLIPath = [] { return Devices::androidCLIPath(); },
        .listEmulators = [] { return Devices::listAndroidEmulators(); },
        .listSimulatorApps = [](const std::string& udid) { return Devices::listInstalledApps(udid); },
        .listAndroidApps = [](const std::string& serial) { return Devices::listAndroidApps(serial); },
        .isGooglePlayImage = [](const std::string& serial) { return Devices::isGooglePlayImage(serial); },
        .bootSimulator = [] { return Devices::bootFirstAvailableSimulator(); },
        .installAndroidCLI =
            [host](const Devices::Consent& ask, const std::function<void(const std::string&)>& onStatus) {
                return Devices::installAndroidCLI(host, ask, onStatus);
            },
        .installClaude =
            [](Executor& main, std::function<void(ClaudeInstaller::InstallState)> onProgress) {
                return ClaudeInstaller::autoInstall(main, std::move(onProgress));
            },
        .consent = std::move(consent),
        .track = std::move(track),
        .urlOpener = std::move(urlOpener),
        .clipboard = std::move(clipboard),
        .androidCLIInstallerHost = host,
        .apiKeyConsole = serviceSettings.apiKeyConsoleURL(),
        .machine = machineName(),
    };
}

}  // namespace varnel::SystemServices
