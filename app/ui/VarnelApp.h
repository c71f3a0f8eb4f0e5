#pragma once

// The desktop application: builds the core objects once per process in the start-up's
// order (settings and session, TessikMCP, the terminate hook, the link channel and scheme
// registration, activation), then the window's views (the onboarding or the canvas), built
// while the graphics driver loads, then the window, and gives it its icon once its first
// frame is shown.
// The outside pieces come in an Environment, so tests run the same application on fakes.

#include "adapters/AppStateAdapter.h"
#include "adapters/CanvasController.h"
#include "adapters/ContextController.h"
#include "adapters/FeedbackController.h"
#include "adapters/LibraryController.h"
#include "adapters/LiveCaseListModel.h"
#include "adapters/OnboardingController.h"
#include "adapters/PhoneController.h"
#include "adapters/QtAlertPresenter.h"
#include "adapters/QtExecutor.h"
#include "adapters/RecorderController.h"
#include "adapters/SettingsAdapter.h"
#include "adapters/SettingsController.h"
#include "adapters/SetupController.h"
#include "adapters/ShellAdapter.h"
#include "adapters/TopBarController.h"
#include "core/canvas/AiToolMenu.h"
#include "core/canvas/CanvasModel.h"
#include "core/canvas/ScreenMirror.h"
#include "core/drawers/FeedbackForm.h"
#include "core/drawers/FlowRecorder.h"
#include "core/drawers/LibraryDrawerModel.h"
#include "core/drawers/SettingsDrawerModel.h"
#include "core/drawers/SetupChecklistModel.h"
#include "core/library/RunSounds.h"
#include "core/library/TessikDataFetch.h"
#include "core/library/TestHistoryStore.h"
#include "core/library/TestLibraryStore.h"
#include "core/platform/Seams.h"
#include "core/settings/ServiceSettings.h"
#include "core/shell/InstanceChannel.h"
#include "core/shell/Shell.h"
#include "core/shell/WindowConsent.h"

#include <QObject>
#include <QQmlApplicationEngine>
#include <QString>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

class QQuickWindow;
class FeedRowModel;

namespace varnel {

class VarnelApp final : public QObject, public AppControl {
public:
    struct Environment {
        std::unique_ptr<DefaultsStore> defaults;
        std::unique_ptr<SecretStore> secrets;
        std::unique_ptr<RunnerFactory> runners;  // empty: the live runners, asking in the window
        std::unique_ptr<SetupChecker> setupChecker;
        std::unique_ptr<SoundPlayer> soundPlayer;
        std::unique_ptr<AnalyticsClient> analyticsClient;
        std::shared_ptr<UrlOpener> urlOpener;  // empty: the desktop's browser
        UpdateCheck::PreCheck preCheck;  // empty: the backend of the service settings
        URLSchemeHandler::DiffPlanner diffPlanner;
        std::function<void()> fetchFlows;  // empty: the test library's fetch from TessikMCP
        std::function<MCPService::HealOutcome()> healRegistration;
        std::function<bool()> installSkill;
        bool startServer = true;       // TessikMCP as our child
        bool registerScheme = true;    // the desktop entry for varnel links
        std::filesystem::path instanceSocket;
        std::string executablePath;    // named by the desktop entry
        // Replaces the canvas's outside pieces (device tools, pre-warm, tool detection) in tests.
        std::function<void(CanvasModel::Services&)> adjustCanvas;
        // Replaces the run's outside pieces (the tick of its clock) in tests.
        std::function<void(AppState::Services&)> adjustAppState;
        // The system-status drawer's runners, boot and install in tests (empty: the real ones).
        std::function<std::unique_ptr<FixEngine>()> fixEngines;
        std::function<void(SetupChecklistModel::Services&)> adjustSetup;
        // Replaces the onboarding's outside pieces (detections, device tools, installers) in tests.
        std::function<void(OnboardingModel::Services&)> adjustOnboarding;
        // Sends feedback in place of the backend of the service settings (which then counts as set).
        std::function<bool(const std::string& type, const std::string& message)> submitFeedback;
        // Replaces the settings drawer's outside pieces (tool detection, health check) in tests.
        std::function<void(SettingsDrawerModel::Services&)> adjustSettingsDrawer;
        // Replaces the tool chip's registration and the recorder's step sources in tests.
        std::function<void(AiToolMenu::Services&)> adjustToolMenu;
        std::function<std::unique_ptr<StepSource>(const DetectedDevice&)> stepSourceFor;

        // The real application's pieces.
        static Environment production(const std::string& executablePath);
    };

    explicit VarnelApp(Environment environment, QObject* parent = nullptr);
    ~VarnelApp() override;

    // Loads the window; false when it could not be made.
    bool showWindow();
    // A link given on the command line (handled once the session is handed over).
    void handleURL(const std::string& url) { shell_->urlHandler().handleURL(url); }

    // AppControl
    void activate() override;
    void openURL(const std::string& url) override;
    void quit() override;

    QQuickWindow* window() const { return window_.get(); }
    UserSettings& settings() { return *settings_; }
    AppState& appState() { return *appState_; }
    CanvasModel& canvas() { return *canvas_; }
    FixFlow& fixFlow() { return *fixFlow_; }
    // The onboarding shown now, if any.
    OnboardingModel* onboarding() const { return onboardingController_ ? onboardingController_->model() : nullptr; }
    SettingsDrawerModel& settingsDrawer() { return *settingsDrawer_; }
    FeedbackForm& feedbackForm() { return *feedbackForm_; }
    TestLibraryStore& library() { return *library_; }
    RunQueue& runQueue() { return *runQueue_; }
    LibraryDrawerModel& libraryDrawer() { return *libraryDrawer_; }
    FlowRecorder& recorder() { return *recorder_; }
    Shell& shell() { return *shell_; }
    QtAlertPresenter& alerts() { return *alerts_; }
    // Where the views open web pages.
    const std::shared_ptr<UrlOpener>& urlOpener() const { return environment_.urlOpener; }
    bool listensForLinks() const { return instanceListening_; }

    // Where the icon is looked for, in order.
    static std::vector<std::filesystem::path> iconCandidates(const std::filesystem::path& bundleDir,
                                                             const std::filesystem::path& executableDir);
    // The first candidate that loads as an image wider than 1 pixel.
    static std::optional<std::filesystem::path> chooseIcon(const std::vector<std::filesystem::path>& candidates);

private:
    std::function<void()> fetchFlows();
    std::unique_ptr<OnboardingModel> makeOnboarding();
    void giveWindowIcon();

    Environment environment_;
    QtExecutor* executor_;
    std::unique_ptr<ThreadWorker> worker_;
    std::unique_ptr<UserSettings> settings_;
    std::unique_ptr<TestLibraryStore> library_;
    std::unique_ptr<TestHistoryStore> history_;
    std::unique_ptr<RunSounds> sounds_;
    std::unique_ptr<Analytics> analytics_;
    std::unique_ptr<AppState> appState_;
    std::unique_ptr<ServiceSettings> serviceSettings_;
    std::unique_ptr<CanvasModel> canvas_;
    // The setup fix lives with the canvas, so closing its drawer never ends a repair.
    std::unique_ptr<FixFlow> fixFlow_;
    std::unique_ptr<SetupChecklistModel> setupChecklist_;
    AppEvents appEvents_;
    std::unique_ptr<SettingsDrawerModel> settingsDrawer_;
    std::unique_ptr<FeedbackForm> feedbackForm_;
    std::unique_ptr<RunQueue> runQueue_;
    std::unique_ptr<LibraryDrawerModel> libraryDrawer_;
    std::unique_ptr<ScreenMirror> mirror_;
    std::unique_ptr<AiToolMenu> toolMenu_;
    std::unique_ptr<FlowRecorder> recorder_;
    QtAlertPresenter* alerts_;
    std::unique_ptr<WindowConsent> consent_;
    std::shared_ptr<Clipboard> clipboard_;
    std::unique_ptr<Shell> shell_;
    std::unique_ptr<InstanceServer> instanceServer_;
    bool instanceListening_ = false;
    AppStateAdapter* appStateAdapter_ = nullptr;
    SettingsAdapter* settingsAdapter_ = nullptr;
    ShellAdapter* shellAdapter_ = nullptr;
    CanvasController* canvasController_ = nullptr;
    SetupController* setupController_ = nullptr;
    OnboardingController* onboardingController_ = nullptr;
    SettingsController* settingsController_ = nullptr;
    FeedbackController* feedbackController_ = nullptr;
    FeedRowModel* feedRows_ = nullptr;  // the run's feed as rows, for the live and debrief views
    LibraryController* libraryController_ = nullptr;
    LiveCaseListModel* liveCases_ = nullptr;  // the run's cases, for the top bar's rail and the phone's dots
    TopBarController* topBarController_ = nullptr;
    ContextController* contextController_ = nullptr;
    RecorderController* recorderController_ = nullptr;
    std::unique_ptr<QQmlApplicationEngine> engine_;
    std::unique_ptr<QQuickWindow> window_;  // made from the engine's components, so gone before it
    std::atomic<bool> firstFrameShown_ = false;  // set on the render thread
};

}  // namespace varnel
