#pragma once

// The main canvas's view state and its rules, without any view: which phase shows, the
// devices and the selected one, the values cached from the feed, the pre-warm of the app
// under test, the device poll, run control and the new-test reset. Lives on the executor's
// thread; background work (tool and device detection, app lists, the git diff) comes back
// through the executor carrying a generation or a device id, and a stale answer is dropped.

#include "core/canvas/DebriefSummary.h"
#include "core/canvas/DeviceDiscovery.h"
#include "core/canvas/RunSnapshot.h"
#include "core/canvas/ScreenMirror.h"
#include "core/canvas/ToolAnimation.h"
#include "core/devices/BuildInstaller.h"
#include "core/devices/DetectedDevice.h"
#include "core/mcp/AIToolDetector.h"
#include "core/model/DsColor.h"
#include "core/model/LibraryRecords.h"
#include "core/model/TestReport.h"
#include "core/platform/Executor.h"
#include "core/platform/Generation.h"
#include "core/platform/Lifetime.h"
#include "core/platform/Signal.h"
#include "core/platform/TrailingTimer.h"
#include "core/platform/Worker.h"
#include "core/settings/UserSettings.h"
#include "core/shell/ShellPorts.h"
#include "core/state/AppState.h"

#include "common/Result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

enum class AppPhase { briefing, live, debrief };
enum class DebriefTab { feed, bugs, report };

// The fields, in declared order; observers are told which one changed.
enum class CanvasField {
    phonePanelWidth,
    detectedDevices,
    selectedDeviceId,
    showSettings,
    settingsInitialSection,
    showFeedbackSheet,
    showLibrary,
    showSetup,
    showLessons,
    showRecording,
    showKnowledge,
    showSaveSheet,
    showFullLog,
    showInstallApp,
    showInstallAPK,
    debriefTab,
    selectedTestCase,
    tapPulseVisible,
    tapPulsePoint,
    isScanningScreen,
    scanLineY,
    isGeneratingDiff,
    installedApps,
    deviceScreenshots,
    cachedTools,
    cachedAppIcon,
    cachedTestReport,
    cachedCompletedSteps,
    cachedCurrentActivity,
    cachedCurrentProvider,
    cachedProviderColor,
    dividerDragStart,
    isPreWarmed,
    devicePollTimer,
    // Beyond the view's own fields: the install of a picked build.
    isInstalling,
    installOutcome,
};

inline constexpr char kStartingActivity[] = "Starting test...";
inline constexpr char kNoChangesTitle[] = "No changes detected";
inline constexpr char kNoChangesDetail[] = "No uncommitted changes found. Make some code changes first.";
inline constexpr char kDiffFailedTitle[] = "Could not read the changes";
inline constexpr char kSaveSheetTitle[] = "Save Test Case";
inline constexpr std::chrono::milliseconds kTapPulseTime{600};
inline constexpr std::chrono::milliseconds kScanTime{800};
inline constexpr char kExportFailedTitle[] = "Export Failed";
// Told when the export's save panel is closed without a place: nothing was written.
inline constexpr char kExportCancelledNotice[] = "Export cancelled: no report was saved";

// The view state, with its initial values.
struct CanvasFields {
    double phonePanelWidth = 380;
    std::vector<DetectedDevice> detectedDevices;
    std::optional<std::string> selectedDeviceId;
    bool showSettings = false;
    std::optional<std::string> settingsInitialSection;
    bool showFeedbackSheet = false;
    bool showLibrary = false;
    bool showSetup = false;
    bool showLessons = false;
    bool showRecording = false;
    bool showKnowledge = false;
    bool showSaveSheet = false;
    bool showFullLog = false;
    bool showInstallApp = false;
    bool showInstallAPK = false;
    DebriefTab debriefTab = DebriefTab::feed;
    std::optional<std::string> selectedTestCase;
    bool tapPulseVisible = false;
    // As fractions of the mockup's screen, so a mockup of any width draws it in its place.
    std::optional<CanvasPoint> tapPulsePoint;
    bool isScanningScreen = false;
    double scanLineY = 0;
    std::uint64_t scanStarts = 0;  // a new scan restarts the sweep at the top
    bool isGeneratingDiff = false;
    std::vector<Devices::InstalledApp> installedApps;
    std::optional<std::string> installedAppsDeviceId;  // whose apps they are
    std::map<std::string, FramePtr> deviceScreenshots;  // the picker's thumbnails by device id
    std::vector<AIToolDetector::DetectedTool> cachedTools;
    std::optional<std::string> cachedAppIcon;  // where the application's icon is found
    std::optional<TestReport> cachedTestReport;
    std::int64_t cachedCompletedSteps = 0;
    std::string cachedCurrentActivity = kStartingActivity;
    std::string cachedCurrentProvider;
    DsColor cachedProviderColor = DsColor::neonGreen;
    std::optional<double> dividerDragStart;
    bool isPreWarmed = false;
    std::optional<TimerId> devicePollTimer;
    bool isInstalling = false;
    std::optional<BuildInstaller::InstallResult> installOutcome;  // the last install's
};

// "%02d:%02d" of the run time: empty while idle under one second; minutes are not capped.
std::string timerString(bool isRunning, std::int64_t elapsedSeconds);

class CanvasModel {
public:
    struct Services {
        Executor& executor;
        Worker& worker;
        AppState& state;
        UserSettings& settings;
        // Returns at once; relaunches the app with the probe in the background.
        std::function<void(const std::string& deviceId, bool isAndroid, const std::string& appId)> launchAppWithProbe;
        // Blocking (run on the worker).
        std::function<std::vector<AIToolDetector::DetectedTool>()> detectTools;
        std::function<std::optional<std::string>()> loadAppIcon;
        std::function<Devices::Listing<Devices::InstalledApp>(const DetectedDevice&)> listInstalledApps;
        std::function<tessik::Result<std::optional<std::string>>(const std::string& projectPath)> generateTestPrompt;
        DeviceDiscovery::Tools deviceTools;
        // Saves a case to the test library.
        std::function<void(const SavedTestCase&)> saveTestCase;
        // A backend to send feedback to is configured.
        std::function<bool()> hasBackend;
        std::chrono::milliseconds pollInterval{5000};
        // Runs a task once the window's first frame is on the screen (none: at once).
        std::function<void(std::function<void()>)> afterFirstFrame;
        // The picker's thumbnails; the views give the decoder.
        FrameSource frames;
        // Blocking (run on the worker).
        std::function<BuildInstaller::InstallResult(const DetectedDevice&, const std::filesystem::path& build)> installBuild;
        // Where a failed report export is told; none drops it.
        AlertPresenter* alerts = nullptr;
    };

    explicit CanvasModel(Services services);
    ~CanvasModel();
    CanvasModel(const CanvasModel&) = delete;
    CanvasModel& operator=(const CanvasModel&) = delete;

    const CanvasFields& fields() const { return fields_; }
    const AppState& state() const { return services_.state; }
    AppPhase phase() const;
    // The selected device when listed; else the only device; else none.
    std::optional<DetectedDevice> selectedDevice() const;
    std::string timerString() const;
    // What the last run (not a follow-up) was started with; none before the first run.
    const std::optional<RunSnapshot>& runSnapshot() const { return runSnapshot_; }
    // The debrief's verdict, counts, report text and bugs, as of now.
    DebriefSummary debriefSummary() const;

    // The report export's text as of now: the header from the run's snapshot (from the
    // settings and the clock when there was no run), then the report text.
    std::string reportMarkdown() const;
    // Writes an exported report; a failure is shown through the alerts. True when written.
    bool saveReport(const std::filesystem::path& path, std::string_view text);
    // Asks through the alerts whether the export may replace `path`, which is there;
    // `answer` hears true for Replace. Without alerts nothing is replaced.
    void askToReplaceReport(const std::filesystem::path& path, std::function<void(bool replace)> answer);

    // Shown: tools, device detection, the app list of the selected device, the poll, once the
    // window's first frame is on the screen: their processes would compete with that frame.
    void show();
    // Removed: the poll stops and the drawers and sheets close.
    void hide();

    // The one way a device is chosen (auto-selection, the leave rule, a run's adoption, the
    // picker): writes selectedDeviceId, the testing mode and the stored UDID or serial. None
    // clears the selection and keeps the stored ids. An id not listed is ignored.
    void selectDevice(const std::optional<std::string>& id);

    void detectDevices();
    void startDevicePolling();
    void refreshInstalledApps();
    void preWarmDevice();

    // The picker and "Switch": a device change would restart the app under test, so none
    // while a run goes on.
    bool canChangeDevice() const;
    void pickDevice(const std::optional<std::string>& id);
    // One background capture per listed device into deviceScreenshots, decoded for the cards
    // of a window as large as a screen of `width` x `height` points: a phone's full screen is
    // many times a card's, and a window made larger later keeps them sharp.
    void captureAllDeviceScreenshots(double screenWidth, double screenHeight, double pixelRatio);
    // The app under test from the strip's menu, stored under the key of the device whose
    // apps were listed; nothing during a run.
    void chooseApp(const std::string& bundleId);
    std::string currentBundleId() const;
    std::string currentAppName() const;
    // The mockup's action label: the activity of the feed's last tool call; empty when none.
    std::string lastToolAction() const;
    // Installs a picked build on the selected device, then lists its apps again; one at a
    // time, none during a run.
    void installBuild(const std::filesystem::path& build);

    // Tool animations: a pulse hides 0.6 s after its latest tap, a scan ends 0.8 s after
    // its latest start.
    void showTapPulse(CanvasPoint point);
    void showScanAnimation();
    // The divider: the drag's translation from the width where it began.
    void dragDivider(double translation);
    void endDividerDrag();

    // Run control.
    bool canRun() const;
    void runTest();
    // The bottom bar shows the follow-up bar in a debrief whose session takes a question (or
    // answers one), the plan's prompt bar otherwise.
    bool showsFollowUpBar() const;
    // Return in the plan's field: a run only while the prompt bar shows the field, so keys
    // that reached it hidden never replace a debrief.
    void runFromPlanField();
    void generateFromDiff();
    // Clears the session for the next test; nothing while a run or follow-up is going.
    void newTest();
    void stopTest();
    // Asks the follow-up field's question in the last session; a blank one is ignored.
    void sendFollowUp();
    void stopFollowUp();
    // Command-Return: stops the run (only the follow-up during one), else runs when it can.
    void runOrStop();
    // Command-S: the save sheet after a run with a feed.
    void requestSave();
    // A new case for the save sheet: the plan, the Figma URL and the feed's flow.
    SavedTestCase draftTestCase() const;
    // The save sheet's action.
    void saveTestCase(const SavedTestCase& testCase);

    // What the views set.
    void setPhonePanelWidth(double width);
    void setShowSettings(bool show);  // closing clears settingsInitialSection
    void openSettings(std::optional<std::string> section);
    // System Status from the settings drawer's row: the settings drawer closes, since it lies
    // on top of the System Status drawer.
    void openSystemStatus();
    void setShowFeedbackSheet(bool show);
    void setShowLibrary(bool show);
    void setShowSetup(bool show);
    void setShowLessons(bool show);
    void setShowRecording(bool show);
    void setShowKnowledge(bool show);
    void setShowSaveSheet(bool show);
    void setShowFullLog(bool show);
    void setShowInstallApp(bool show);
    void setShowInstallAPK(bool show);
    void setDebriefTab(DebriefTab tab);
    void setSelectedTestCase(std::optional<std::string> id);
    void setTapPulse(bool visible, std::optional<CanvasPoint> point);
    void setScanning(bool scanning, double lineY);
    void setDividerDragStart(std::optional<double> start);
    void setDeviceScreenshot(const std::string& deviceId, FramePtr frame);
    // A registration from the tool chip found the tool's TessikMCP entry there (or not).
    void setCachedToolHasMCP(const std::string& toolId, bool hasMCP);

    Signal<CanvasField> changed;
    // What is derived from the session (phase, canRun, timerString) may have changed.
    Signal<> derivedChanged;

private:
    void onStateChanged(StateField field);
    void onSettingChanged(Setting setting);
    void refreshFromFeed(const FeedChange& change);
    void onListing(Generation::Ticket ticket, DeviceDiscovery::Listing listing, DeviceDiscovery::Source source);
    void pollTick();
    // What show() starts, unless hidden since (`ticket` no longer current).
    void startShowing(Generation::Ticket ticket);
    void applySelection(const DeviceDiscovery::SelectionChange& change);
    void stopPolling();
    // The phone's tap pulse or scan for the feed's items from `from` on.
    void animateTool(std::size_t from);

    Services services_;
    CanvasFields fields_;
    std::optional<std::string> lastBundleIdentifier_;
    std::optional<std::string> lastAndroidPackage_;
    std::optional<RunSnapshot> runSnapshot_;
    bool preWarmOwed_ = false;
    Generation tools_;
    Generation listings_;
    Generation::Ticket appliedListing_ = 0;  // the newest listing on screen
    Generation apps_;
    Generation diff_;
    TrailingTimer pulseHide_;
    TrailingTimer scanEnd_;
    Lifetime lifetime_;
    // Last: they end first, before what their slots read.
    ScopedConnection stateConnection_;
    ScopedConnection feedConnection_;
    ScopedConnection settingsConnection_;
};

}  // namespace varnel
