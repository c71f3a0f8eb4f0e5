/*
 * Drives the onboarding pages: it keeps their state in one set of fields, tells listeners about
 * changes, and writes the user's choices to the settings. Slow work runs in the background on
 * copies of the service functions, and its results come back to callbacks that update the fields.
 * Device, app and Google Play lookups each take a numbered ticket, so a late answer to an older
 * request is dropped. Setup first runs three detections side by side, and only when the last has
 * reported does it prepare the machine.
 */
#include "core/onboarding/OnboardingModel.h"

#include "core/platform/AppPaths.h"
#include "core/onboarding/OnboardingModelInternal.h"

#include <algorithm>
#include <system_error>

namespace varnel {

namespace fs = std::filesystem;

namespace {

// A failed listing becomes an empty one, so callers cannot tell "could not list" from "nothing
// there".
template <typename T>
std::vector<T> orEmpty(Devices::Listing<T> listing) {
    return listing ? std::move(*listing) : std::vector<T>{};
}

bool anyDetected(const std::vector<AIToolDetector::DetectedTool>& tools) {
    return std::any_of(tools.begin(), tools.end(), [](const auto& tool) { return tool.isDetected; });
}

// What one device refresh found, read on the worker.
struct DeviceListing {
    bool hasAndroidCLI = false;
    std::vector<Devices::BootedSimulator> simulators;
    // When false, the emulator list was not asked for at all, so its emptiness says nothing about
    // the devices.
    bool adbAvailable = false;
    std::vector<Devices::AndroidEmulator> emulators;
};

// The machine preparation, on the worker with copies only: the model may be gone by then.
struct Preparation {
    std::function<std::vector<AIToolDetector::DetectedTool>()> detectTools;
    std::function<AIToolDetector::Outcome(const std::string&)> installMCP;
    std::function<AIToolDetector::Outcome(const std::string&)> installSkill;
    std::function<std::string()> tessikMCPPath;
    std::function<std::optional<fs::path>(const fs::path&)> stageProbe;
    std::shared_ptr<BinarySigner> signer;
    fs::path home;

    // Installs only what a detected tool lacks, then stages one probe and creates the app folders.
    // The outcomes of the installs and of the signing are dropped on purpose, so one failure does
    // not stop the remaining steps.
    void operator()() const {
        for (const auto& tool : detectTools()) {
            if (!tool.isDetected) continue;
            if (!tool.hasMCP) (void)installMCP(tool.id);
            if (!tool.hasSkills) (void)installSkill(tool.id);
        }
        for (const auto& candidate : probeCandidates(tessikMCPPath(), home)) {
            // Passing an error code makes an unreadable path count as no file, where the other
            // overload would throw on the worker.
            std::error_code error;
            if (!fs::is_regular_file(candidate, error)) continue;
            // Signed only once a whole copy is in place.
            if (auto staged = stageProbe(candidate); staged && signer) (void)signer->signAdHoc(*staged);
            // Ends the search at the first candidate that is a regular file, even if staging or
            // signing it failed; later candidates serve only when earlier ones do not exist.
            break;
        }
        for (const auto& folder : {home / ".varnel" / "bin", home / ".varnel" / "run"}) AppPaths::makeAppFolder(folder);
    }
};

}  // namespace

OnboardingModel::OnboardingModel(Services services) : services_(std::move(services)) {}

// Ends the lifetime that the guards watch, so delayed tasks and progress callbacks still waiting
// find it over and leave the model alone.
OnboardingModel::~OnboardingModel() { lifetime_.end(); }

// ---- navigation and completion ----

bool OnboardingModel::canContinue() const {
    // Only the first page holds the user back: it needs Claude, a valid key or some detected tool.
    // The cheap field is looked at before the key and the tool list.
    if (fields_.step != 0) return true;
    if (fields_.detectedClaude) return true;
    if (isValidAPIKey(services_.settings.anthropicAPIKey())) return true;
    return anyDetected(fields_.detectedTools);
}

void OnboardingModel::goForward() {
    // Checks again here, so a call that does not come from an enabled button cannot skip the first
    // page's condition or run past the last page.
    if (!canContinue() || isLastStep()) return;
    assignAndTell(fields_.step, fields_.step + 1, changed, OnboardingField::step);
}

void OnboardingModel::goBack() {
    if (fields_.step == 0) return;
    assignAndTell(fields_.step, fields_.step - 1, changed, OnboardingField::step);
}

// Picks the provider by falling priority: a valid key, then Claude, then the first detected tool,
// then whatever key was typed. With none of these the provider settings stay as they were, and
// onboarding is still marked complete.
void OnboardingModel::completeOnboarding() {
    auto& settings = services_.settings;
    const std::string& key = settings.anthropicAPIKey();
    // A key the provider would refuse never beats an agent that was found.
    if (isValidAPIKey(key)) {
        settings.setSelectedAIProvider(AIProvider::anthropicAPI);
        settings.setSelectedToolName("Anthropic API");
    } else if (fields_.detectedClaude) {
        settings.setSelectedAIProvider(AIProvider::claudeCLI);
        settings.setSelectedToolName("Claude Code");
    } else if (auto tool = firstDetectedTool()) {
        settings.setSelectedAIProvider(AIProvider::httpObserver);
        // Keeps the detected tool's own name, since this provider value is the same whichever tool
        // was found.
        settings.setSelectedToolName(tool->name);
    } else if (!key.empty()) {
        // Reached only when no agent was found, so a key that failed the check is still better
        // than no choice.
        settings.setSelectedAIProvider(AIProvider::anthropicAPI);
        settings.setSelectedToolName("Anthropic API");
    }
    if (services_.track) services_.track("app.onboarding.completed");
    settings.setHasCompletedOnboarding(true);
}

// ---- AI page ----

std::optional<AIToolDetector::DetectedTool> OnboardingModel::firstDetectedTool() const {
    auto found = std::find_if(fields_.detectedTools.begin(), fields_.detectedTools.end(),
                              [](const auto& tool) { return tool.isDetected; });
    if (found == fields_.detectedTools.end()) return std::nullopt;
    return *found;
}

// Claude wins over other tools, and the key card is the fallback. The two visibility methods below
// build on this result, so changing the order here changes them as well.
AICard OnboardingModel::card() const {
    if (fields_.detectedClaude) return AICard::claudeReady;
    if (firstDetectedTool()) return AICard::otherTool;
    return AICard::apiKey;
}

bool OnboardingModel::showsAPIKeyOption() const { return card() != AICard::apiKey; }

bool OnboardingModel::showsInstallerOption() const {
    // Typing a key hides the installer, even before the key is valid.
    return card() == AICard::apiKey && services_.settings.anthropicAPIKey().empty();
}

void OnboardingModel::setAPIKey(std::string key) { services_.settings.setAnthropicAPIKey(std::move(key)); }

// The flag set first makes a second click harmless while an install runs; the completion clears it
// whether or not a path came back.
void OnboardingModel::installClaude() {
    if (fields_.isInstallingClaude) return;
    assignAndTell(fields_.isInstallingClaude, true, changed, OnboardingField::isInstallingClaude);
    auto alive = lifetime_.guard();
    auto onProgress = [this, alive](ClaudeInstaller::InstallState state) {
        // Progress may arrive after the model is gone, so the guard is tested before any field is
        // touched.
        if (alive) replaceAndTell(fields_.installState, std::move(state), changed, OnboardingField::installState);
    };
    Executor& executor = services_.executor;
    inBackground([install = services_.installClaude, &executor, onProgress]() { return install(executor, onProgress); },
                 [this](std::optional<std::string> path) {
                     assignAndTell(fields_.isInstallingClaude, false, changed, OnboardingField::isInstallingClaude);
                     // No path means no install: an earlier detection and the last progress state
                     // stay as they are.
                     if (!path) return;
                     assignAndTell(fields_.detectedClaude, path, changed, OnboardingField::detectedClaude);
                     services_.settings.setClaudeCLIPath(*path);
                 },
                 JobKind::lengthy);
}

std::string OnboardingModel::apiKeyConsoleHost() const { return hostName(services_.apiKeyConsole); }

void OnboardingModel::openAPIKeyConsole() {
    if (services_.urlOpener) services_.urlOpener->open(apiKeyConsoleURL(services_.apiKeyConsole));
}

// ---- background setup ----

void OnboardingModel::runBackgroundSetup() {
    // The flag is set at the start, not the end, so a second call during the detections does not
    // launch them again.
    if (fields_.backgroundSetupDone) return;
    assignAndTell(fields_.backgroundSetupDone, true, changed, OnboardingField::backgroundSetupDone);
    // Must equal the number of jobs below, and be set before the first starts. Each callback
    // counts down exactly once, also when it found nothing; a job added without raising this would
    // start the preparation too early.
    pendingDetections_ = 3;
    inBackground(services_.detectTools, [this](std::vector<AIToolDetector::DetectedTool> tools) {
        replaceAndTell(fields_.detectedTools, std::move(tools), changed, OnboardingField::detectedTools);
        backgroundDetectionFinished();
    });
    inBackground(services_.findClaude, [this](std::optional<std::string> path) {
        assignAndTell(fields_.detectedClaude, path, changed, OnboardingField::detectedClaude);
        // A search that finds nothing leaves the stored path alone.
        if (path) services_.settings.setClaudeCLIPath(*path);
        backgroundDetectionFinished();
    });
    inBackground(services_.checkXcode, [this](StepStatus status) {
        // A warning still counts as OK here; only an error does not.
        assignAndTell(fields_.xcodeOK, status.state != StepStatus::State::error, changed, OnboardingField::xcodeOK);
        backgroundDetectionFinished();
    });
}

void OnboardingModel::backgroundDetectionFinished() {
    // Callbacks may finish in any order: the count goes 3, 2, 1, 0, and only the one that reaches
    // 0 goes on to the preparation.
    if (--pendingDetections_ > 0) return;
    // Hands over copies of the services. The preparation detects the tools itself, so it does not
    // read the fields from the worker.
    services_.worker.runLong(Preparation{services_.detectTools, services_.installMCP, services_.installSkill,
                                     services_.tessikMCPPath, services_.stageProbe, services_.signer, services_.home});
}

// ---- device page ----

void OnboardingModel::refreshDevices() {
    // Taken before the work begins. If two refreshes overlap, the first one's listing no longer
    // matches and is dropped even if it arrives last.
    auto ticket = devices_.next();
    auto work = [androidCLIPath = services_.androidCLIPath, listSimulators = services_.listSimulators,
                 isADBAvailable = services_.isADBAvailable, listEmulators = services_.listEmulators] {
        DeviceListing listing;
        listing.hasAndroidCLI = androidCLIPath().has_value();
        listing.simulators = orEmpty(listSimulators());
        listing.adbAvailable = isADBAvailable();
        // Emulators are queried only when adb is available.
        if (listing.adbAvailable) listing.emulators = orEmpty(listEmulators());
        return listing;
    };
    inBackground(work, [this, ticket](DeviceListing listing) {
        if (!devices_.isCurrent(ticket)) return;
        auto& settings = services_.settings;
        assignAndTell(fields_.hasAndroidCLI, listing.hasAndroidCLI, changed, OnboardingField::hasAndroidCLI);
        // The list is moved into the field, so the code below must read the field and not the
        // listing.
        assignAndTell(fields_.bootedSimulators, std::move(listing.simulators), changed,
                      OnboardingField::bootedSimulators);
        auto alive = lifetime_.guard();
        // Each refresh schedules this, which is harmless: the called method returns at once when
        // the CLI is there, an install runs or an automatic try was made.
        services_.executor.postDelayed(services_.autoInstallDelay, [this, alive] {
            if (alive) autoInstallAndroidCLIIfNeeded();
        });
        // The default simulator is not a user's pick: the testing mode stays.
        if (!fields_.bootedSimulators.empty() && settings.selectedSimulatorUDID().empty()) {
            // Applies only when no simulator was chosen before, so a refresh does not overwrite an
            // earlier selection.
            settings.setSelectedSimulatorUDID(fields_.bootedSimulators.front().udid);
        }
        // Without adb the earlier emulators and their warnings are kept rather than cleared.
        if (listing.adbAvailable) {
            assignAndTell(fields_.androidEmulators, std::move(listing.emulators), changed,
                          OnboardingField::androidEmulators);
            if (!fields_.androidEmulators.empty() && settings.androidEmulatorSerial().empty()) {
                settings.setAndroidEmulatorSerial(fields_.androidEmulators.front().serial);
            }
            // A ticket of its own, because this check starts after the device listing and can
            // still be running when a newer one begins.
            auto marks = googlePlay_.next();
            inBackground(
                [emulators = fields_.androidEmulators, check = services_.isGooglePlayImage] {
                    std::map<std::string, bool> warnings;
                    // One entry per emulator, false included, so a missing entry means "not
                    // checked" and not "no warning".
                    for (const auto& emulator : emulators) warnings[emulator.serial] = check(emulator.serial);
                    return warnings;
                },
                [this, marks](std::map<std::string, bool> warnings) {
                    if (!googlePlay_.isCurrent(marks)) return;
                    assignAndTell(fields_.googlePlayWarnings, std::move(warnings), changed,
                                  OnboardingField::googlePlayWarnings);
                });
        }
        // Android mode lists the chosen emulator's packages, every other mode the simulator's apps.
        const std::string& device = settings.testingMode() == TestingMode::android ? settings.androidEmulatorSerial()
                                                                                   : settings.selectedSimulatorUDID();
        // Runs after the defaults above are stored, so the first refresh can already list the apps
        // of the device it has just selected.
        if (!device.empty()) refreshApps(device);
    });
}

void OnboardingModel::refreshApps(const std::string& deviceId) {
    // Taken even for an empty id: clearing the list must also outdate a listing still on its way,
    // which would otherwise fill it again.
    auto ticket = apps_.next();
    if (deviceId.empty()) {
        replaceAndTell(fields_.installedApps, {}, changed, OnboardingField::installedApps);
        return;
    }
    // The testing mode, not the id, decides which lister is used, so callers must store the mode
    // first.
    auto list = services_.settings.testingMode() == TestingMode::android ? services_.listAndroidApps
                                                                        : services_.listSimulatorApps;
    inBackground([list, deviceId] { return orEmpty(list(deviceId)); },
                 [this, ticket](std::vector<Devices::InstalledApp> apps) {
                     if (!apps_.isCurrent(ticket)) return;
                     replaceAndTell(fields_.installedApps, std::move(apps), changed, OnboardingField::installedApps);
                 });
}

void OnboardingModel::pickSimulator(const std::string& udid) {
    services_.settings.setSelectedSimulatorUDID(udid);
    // Set before the refresh, which reads it to choose between simulator apps and Android
    // packages.
    services_.settings.setTestingMode(TestingMode::simulatorOnly);
    refreshApps(udid);
}

void OnboardingModel::pickEmulator(const std::string& serial) {
    services_.settings.setAndroidEmulatorSerial(serial);
    services_.settings.setTestingMode(TestingMode::android);
    refreshApps(serial);
}

void OnboardingModel::bootSimulator() {
    // The flag stays set through the boot and the settling delay, so a second boot cannot start in
    // between.
    if (fields_.isBootingSimulator) return;
    assignAndTell(fields_.isBootingSimulator, true, changed, OnboardingField::isBootingSimulator);
    // The outcome of the boot is ignored; the refresh that follows shows whether a simulator is
    // up.
    inBackground([boot = services_.bootSimulator] { (void)boot(); },
                 [this] {
                     // The simulator needs a moment before it lists as booted.
                     auto alive = lifetime_.guard();
                     services_.executor.postDelayed(services_.bootSettle, [this, alive] {
                         if (!alive) return;
                         assignAndTell(fields_.isBootingSimulator, false, changed, OnboardingField::isBootingSimulator);
                         // Comes after the flag is cleared, so the page leaves its booting state
                         // even if the listing takes long.
                         refreshDevices();
                     });
                 }, JobKind::lengthy);
}

// Reads the field that the setter below writes for the same mode; the Android package and the
// bundle identifier are stored apart, so switching modes loses neither.
std::string OnboardingModel::appSetting() const {
    const auto& settings = services_.settings;
    return settings.testingMode() == TestingMode::android ? settings.androidPackageName() : settings.bundleIdentifier();
}

void OnboardingModel::setAppSetting(std::string value) {
    auto& settings = services_.settings;
    if (settings.testingMode() == TestingMode::android) {
        settings.setAndroidPackageName(std::move(value));
    } else {
        settings.setBundleIdentifier(std::move(value));
    }
}

bool OnboardingModel::showsAndroidCard() const {
    // Known emulators settle the answer, so adb is asked only when the list is empty.
    return !fields_.androidEmulators.empty() || services_.isADBAvailable();
}

bool OnboardingModel::showsAppCard() const {
    return !services_.settings.selectedSimulatorUDID().empty() || !services_.settings.androidEmulatorSerial().empty();
}

bool OnboardingModel::showsGooglePlayBox() const {
    const std::string& serial = services_.settings.androidEmulatorSerial();
    bool listed = std::any_of(fields_.androidEmulators.begin(), fields_.androidEmulators.end(),
                              [&](const auto& emulator) { return emulator.serial == serial; });
    // Uses find because indexing would insert a missing serial. Marks can outlive their emulator,
    // so the box needs three things: the serial is listed, it was checked, and the check said yes.
    auto mark = fields_.googlePlayWarnings.find(serial);
    return listed && mark != fields_.googlePlayWarnings.end() && mark->second;
}

}  // namespace varnel
