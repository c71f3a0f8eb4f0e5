#include "VarnelApp.h"
#include "core/platform/ConsoleLine.h"

#include "FeedClipboard.h"
#include "FeedRowModel.h"
#include "GraphicsWarmup.h"
#include "adapters/FrameImages.h"
#include "adapters/KeychainSecretStore.h"
#include "adapters/QtSoundPlayer.h"
#include "adapters/QtUrlOpener.h"
#include "common/ShippedLayout.h"
#include "core/agent/GitWatcher.h"
#include "core/agent/LiveRunnerFactory.h"
#include "core/backend/DeviceIdentity.h"
#include "core/backend/ServerService.h"
#include "core/mcp/AIToolDetector.h"
#include "core/platform/AppPaths.h"
#include "core/platform/HttpClient.h"
#include "core/settings/ServiceSettings.h"
#include "core/setup/SetupService.h"
#include "core/shell/URLSchemeRegistration.h"
#include "core/state/SetupChecks.h"
#include "core/wiring/SystemServices.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QIcon>
#include <QImageReader>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <iostream>

// The window's views hold the adapters and use the feed's components (selectable text, the
// live feed) and the device column's.
Q_IMPORT_QML_PLUGIN(Varnel_AdaptersPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_FeedPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_PhonePlugin)

namespace varnel {

namespace fs = std::filesystem;

namespace {

// An object of a loaded file, whose errors are printed as the engine prints those of a file it loads.
std::unique_ptr<QObject> create(QQmlComponent& component, const QVariantMap& properties) {
    std::unique_ptr<QObject> object;
    if (!component.isError()) object.reset(component.createWithInitialProperties(properties));
    for (const auto& error : component.errors()) qWarning().noquote() << error.toString();
    return object;
}

}  // namespace

VarnelApp::Environment VarnelApp::Environment::production(const std::string& executablePath) {
    Environment environment;
    environment.defaults = std::make_unique<FileDefaultsStore>(FileDefaultsStore::defaultLocation());
    environment.secrets = std::make_unique<KeychainSecretStore>(
        std::make_unique<FileSecretStore>(FileSecretStore::defaultLocation()), KeychainSecretStore::sessionBusPresent());
    environment.setupChecker = std::make_unique<SystemSetupChecker>(
        ServiceSettings(*environment.defaults).linearMCPURL());
    environment.soundPlayer = std::make_unique<QtSoundPlayer>();
    environment.analyticsClient = std::make_unique<NoopAnalyticsClient>();
    environment.diffPlanner = [](const std::string& folder) -> std::optional<std::string> {
        auto prompt = GitWatcher::generateTestPrompt(folder);
        if (!prompt) {
            printLine(std::cout, "[Varnel] ", prompt.error().message);
            return std::nullopt;
        }
        return std::move(*prompt);
    };
    environment.healRegistration = [] { return MCPService::healTessikMCPRegistration(); };
    environment.installSkill = [] { return MCPService::installSkillIfNeeded(); };
    environment.instanceSocket = defaultInstanceSocket();
    environment.executablePath = executablePath;
    return environment;
}

VarnelApp::VarnelApp(Environment environment, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), executor_(new QtExecutor(this)),
      worker_(std::make_unique<ThreadWorker>(4)), alerts_(new QtAlertPresenter(this)) {
    if (!environment_.urlOpener) environment_.urlOpener = std::make_shared<QtUrlOpener>();
    consent_ = std::make_unique<WindowConsent>(*executor_, *alerts_);
    // The live runners ask in the window before a run installs or downloads anything.
    if (!environment_.runners)
        environment_.runners = std::make_unique<LiveRunners>(*environment_.defaults, consent_->consent());
    clipboard_ = std::make_shared<QtClipboard>();
    auto& defaults = *environment_.defaults;
    AppPaths::makeAppFolder(AppPaths::varnelDir());
    // 1. The settings, then the session, for the whole process.
    settings_ = std::make_unique<UserSettings>(UserSettings::Services{.defaults = defaults,
                                                                      .secrets = *environment_.secrets,
                                                                      .executor = *executor_,
                                                                      .worker = *worker_,
                                                                      .findClaude = SetupService::findClaudeBinary});
    library_ = std::make_unique<TestLibraryStore>();
    history_ = std::make_unique<TestHistoryStore>();
    sounds_ = std::make_unique<RunSounds>(defaults, *environment_.soundPlayer);
    ServiceSettings service(defaults);
    analytics_ = std::make_unique<Analytics>(*environment_.analyticsClient,
                                             Analytics::defaultConfig(service.analyticsAppId()));
    AppState::Services stateServices{
        .executor = *executor_,
        .worker = *worker_,
        .defaults = defaults,
        .testLibrary = *library_,
        .testHistory = *history_,
        .sounds = *sounds_,
        .runners = *environment_.runners,
        .setupChecker = *environment_.setupChecker,
        .sessionLogger = SessionLogger::shared(),
        .analytics = *analytics_,
        // Our TessikMCP starts after the first frame: a run asked for first waits for it.
        .afterServerStart = [this](std::function<void()> then) { shell_->afterServerStart(std::move(then)); },
    };
    AppState::useDefaultPlaces(stateServices);
    if (environment_.adjustAppState) environment_.adjustAppState(stateServices);
    appState_ = std::make_unique<AppState>(stateServices);
    // The canvas's view state, for the whole process; Android pre-warms download nothing
    // without a consent dialog, which this view does not ask.
    serviceSettings_ = std::make_unique<ServiceSettings>(defaults);
    auto canvasServices = SystemServices::canvas(*executor_, *worker_, *appState_, *settings_, *serviceSettings_,
                                                 [](const Devices::ConsentRequest&) { return false; });
    canvasServices.saveTestCase = [this](const SavedTestCase& testCase) { library_->save(testCase); };
    canvasServices.alerts = alerts_;
    canvasServices.afterFirstFrame = [this](std::function<void()> task) { shell_->afterFirstFrame(std::move(task)); };
    canvasServices.frames.decode = decodeFrame;
    // The top bar shows the icon the window has.
    canvasServices.loadAppIcon = [executable = environment_.executablePath]() -> std::optional<std::string> {
        auto icon = chooseIcon(iconCandidates(AppPaths::bundleDir(), fs::path(executable).parent_path()));
        return icon ? std::optional<std::string>(icon->string()) : std::nullopt;
    };
    if (environment_.adjustCanvas) environment_.adjustCanvas(canvasServices);
    mirror_ = std::make_unique<ScreenMirror>(*executor_, *worker_, canvasServices.frames);
    canvas_ = std::make_unique<CanvasModel>(std::move(canvasServices));
    auto fixEngines = environment_.fixEngines;
    if (!fixEngines) fixEngines = [this] {
        return std::make_unique<FixRunnerEngine>(FixRunnerOptions::from(*serviceSettings_, *environment_.defaults));
    };
    fixFlow_ = std::make_unique<FixFlow>(FixFlow::Services{*executor_, *worker_, *settings_, *alerts_, fixEngines,
                                                           serviceSettings_->linearMCPURL()});
    auto setupServices = SystemServices::setupChecklist(*executor_, *worker_, *appState_, *settings_, *fixFlow_);
    if (environment_.adjustSetup) environment_.adjustSetup(setupServices);
    setupChecklist_ = std::make_unique<SetupChecklistModel>(std::move(setupServices));
    // The settings drawer and the feedback form, for the whole process.
    auto drawerServices = SystemServices::settingsDrawer(
        *executor_, *worker_, *settings_, appEvents_, *serviceSettings_, sounds_.get(), clipboard_,
        environment_.urlOpener, [this](std::function<void(std::optional<std::string>)> done) {
            if (settingsController_) settingsController_->requestFolder(std::move(done));
        });
    if (environment_.submitFeedback) drawerServices.feedbackUnavailableReason.clear();
    if (environment_.adjustSettingsDrawer) environment_.adjustSettingsDrawer(drawerServices);
    settingsDrawer_ = std::make_unique<SettingsDrawerModel>(std::move(drawerServices));
    auto submitFeedback = environment_.submitFeedback;
    if (!submitFeedback) {
        submitFeedback = [config = BackendConfig::from(service), device = DeviceIdentity::source(defaults)](
                             const std::string& type, const std::string& message) {
            CurlHttpClient http;
            return ServerService(config, http, DeviceIdentity::identifier(device)).submitFeedback(type, message);
        };
    }
    feedbackForm_ = std::make_unique<FeedbackForm>(FeedbackForm::Services{
        *executor_, *worker_, std::move(submitFeedback), settingsDrawer_->feedbackUnavailableReason()});
    // "Run All" outlives the drawer: the queue lives with the library.
    runQueue_ = std::make_unique<RunQueue>(RunQueue::Services{*executor_, *appState_, *settings_, *library_});
    libraryDrawer_ = std::make_unique<LibraryDrawerModel>(
        LibraryDrawerModel::Services{*executor_, *appState_, *settings_, *library_, *runQueue_, fetchFlows()});
    auto toolMenuServices = SystemServices::aiToolMenu(*settings_, *executor_, *worker_);
    if (environment_.adjustToolMenu) environment_.adjustToolMenu(toolMenuServices);
    toolMenu_ = std::make_unique<AiToolMenu>(std::move(toolMenuServices));
    recorder_ = std::make_unique<FlowRecorder>(FlowRecorder::Services{
        *executor_,
        [this]() -> std::unique_ptr<StepSource> {
            auto device = canvas_->selectedDevice();
            if (!device) return nullptr;
            return environment_.stepSourceFor ? environment_.stepSourceFor(*device) : varnel::stepSourceFor(*device);
        },
        [this](const SavedTestCase& testCase) { library_->save(testCase); }});

    UpdateCheck::PreCheck preCheck = environment_.preCheck;
    bool hasBackend = true;
    if (!preCheck) {
        auto config = BackendConfig::from(service);
        hasBackend = !config.baseURL.empty();
        preCheck = [config, device = DeviceIdentity::source(defaults)] {
            CurlHttpClient http;
            return ServerService(config, http, DeviceIdentity::identifier(device)).preCheck();
        };
    }
    Shell::Services shellServices{
        .executor = *executor_,
        .worker = *worker_,
        .appState = *appState_,
        .settings = *settings_,
        .analytics = *analytics_,
        .app = *this,
        .alerts = *alerts_,
        .log = std::cout,
        .varnelDir = AppPaths::varnelDir(),
        .preCheck = preCheck,
        .currentVersion = ServerService::buildVersion(),
        .downloadPage = service.downloadPageURL(),
        .diffPlanner = environment_.diffPlanner,
        .fetchFlows = fetchFlows(),
        .refreshToolCopy =
            [] {
                CodesignSigner signer;
                AIToolDetector::refreshStableCopy(signer);
            },
        .healRegistration = environment_.healRegistration,
        .installSkill = environment_.installSkill,
        .stopServer =
            [start = environment_.startServer] {
                if (start) MCPService::stopTessikMCPServer();
            },
        .hasBackend = hasBackend,
    };
    shell_ = std::make_unique<Shell>(std::move(shellServices));

    // 4. The icon waits for the first frame (see showWindow).
    // 5. Our TessikMCP, unless one answers already; its status probe waits, so on a worker, and
    // after the first frame, which its process would compete with.
    if (environment_.startServer)
        shell_->startServer([url = settings_->tessikMCPURL()] { return MCPService::startTessikMCPServer(url); });
    // 6. The terminate hook.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { shell_->terminate(); });
    // 7. Links, and asks for the window, from later starts.
    instanceServer_ = std::make_unique<InstanceServer>(*executor_, [this](std::string link) {
        shell_->laterStart(link);
    });
    instanceListening_ = instanceServer_->listen(environment_.instanceSocket);
    // 8. The desktop opens varnel links with this program; its xdg-mime processes wait for the
    // first frame too.
    if (environment_.registerScheme) {
        shell_->afterFirstFrame([this, executable = environment_.executablePath] {
            worker_->run([executable] {
                auto outcome =
                    URLSchemeRegistration::registerURLScheme(executable, URLSchemeRegistration::defaultEntryPath());
                if (outcome == URLSchemeRegistration::Outcome::failed)
                    printLine(std::cout, "[Varnel] Could not register varnel links with the desktop (xdg-mime)");
            });
        });
    }
    // 9. Forward once the window is there.
    executor_->post([this] { activate(); });
}

VarnelApp::~VarnelApp() {
    window_.reset();
    engine_.reset();
    // The adapters let go of the core objects before those go.
    delete feedRows_;
    delete onboardingController_;
    delete libraryController_;
    delete canvasController_;
    delete setupController_;
    delete settingsController_;
    delete feedbackController_;
    delete topBarController_;
    delete contextController_;
    delete recorderController_;
    // After the top bar and the phone, which show it.
    delete liveCases_;
    delete shellAdapter_;
    delete settingsAdapter_;
    delete appStateAdapter_;
    instanceServer_.reset();
    shell_.reset();
    // A repair under way is stopped, so the worker's join does not wait for it.
    setupChecklist_.reset();
    fixFlow_.reset();
    // A worker waiting for a consent is told no.
    consent_.reset();
    // Background work ends before the objects it reports to.
    worker_.reset();
}

std::function<void()> VarnelApp::fetchFlows() {
    if (environment_.fetchFlows) return environment_.fetchFlows;
    return [this] {
        library_->fetchTessikData(*worker_, *executor_, [] {
            auto data = fetchAllFromMCP();
            printLine(std::cout, "[Varnel] Fetched from TessikMCP: ", data.flows ? data.flows->size() : 0, " flows, ",
                      data.qaItems ? data.qaItems->size() : 0, " checklist items");
            return data;
        });
    };
}

std::unique_ptr<OnboardingModel> VarnelApp::makeOnboarding() {
    auto services = SystemServices::onboarding(
        *executor_, *worker_, *settings_, *serviceSettings_, consent_->consent(),
        [this](const std::string& signal) { analytics_->track(signal); }, environment_.urlOpener, clipboard_);
    if (environment_.adjustOnboarding) environment_.adjustOnboarding(services);
    return std::make_unique<OnboardingModel>(std::move(services));
}

bool VarnelApp::showWindow() {
    // The graphics driver loads while the adapters, the views' types and the views are made;
    // the window is made last, as it needs the driver. The Qt modules with plugins that the
    // first views import load first (see GraphicsWarmup).
    std::optional<GraphicsWarmup> warmup(std::in_place, QStringList{QStringLiteral("QtQml.WorkerScript"),
                                                                    QStringLiteral("QtQuick.Templates"),
                                                                    QStringLiteral("QtQuick.Layouts"),
                                                                    QStringLiteral("QtQuick.Shapes")});
    appStateAdapter_ = new AppStateAdapter(*appState_, this);
    settingsAdapter_ = new SettingsAdapter(*settings_, this);
    shellAdapter_ = new ShellAdapter(*shell_, this);
    canvasController_ = new CanvasController(*canvas_, this);
    setupController_ = new SetupController(*setupChecklist_, *fixFlow_, this);
    onboardingController_ = new OnboardingController(*settings_, [this] { return makeOnboarding(); }, this);
    settingsController_ = new SettingsController(*settingsDrawer_, this);
    feedbackController_ = new FeedbackController(*feedbackForm_, this);
    feedRows_ = new FeedRowModel(this);
    feedRows_->setAppState(appState_.get());
    libraryController_ = new LibraryController(*libraryDrawer_, *library_, *appState_, this);
    liveCases_ = new LiveCaseListModel(*appState_, this);
    topBarController_ =
        new TopBarController(*canvas_, *appState_, *liveCases_, *settings_, *library_, *toolMenu_, this);
    contextController_ = new ContextController(*settings_, *library_, this);
    recorderController_ = new RecorderController(*recorder_, this);
    canvasController_->setParts({topBarController_, contextController_, recorderController_});
    engine_ = std::make_unique<QQmlApplicationEngine>();
    // The engine owns the providers; the phone's controller only hands frames to them.
    auto* mirrorImages = new FrameImageProvider;
    auto* thumbImages = new FrameImageProvider;
    engine_->addImageProvider(QStringLiteral("mirror"), mirrorImages);
    engine_->addImageProvider(QStringLiteral("thumbs"), thumbImages);
    canvasController_->setPhone(
        new PhoneController(*canvas_, *liveCases_, *mirror_, *mirrorImages, *thumbImages, canvasController_));
    engine_->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // The engine sets itself up as it loads its first file (the file selector that picks the
    // style's variant of Qt's own panels, Qt's translations); the views and the window are
    // built from components of their own, so a line of its own comes first.
    engine_->loadData(QByteArrayLiteral("import QtQml\nQtObject {}"));
    QQmlComponent windowComponent(engine_.get(), QUrl(QStringLiteral("qrc:/qt/qml/Varnel/Shell/Main.qml")));
    QQmlComponent contentComponent(engine_.get(), QUrl(QStringLiteral("qrc:/qt/qml/Varnel/Shell/WindowContent.qml")));
    auto content = create(contentComponent, {
        {QStringLiteral("appState"), QVariant::fromValue<QObject*>(appStateAdapter_)},
        {QStringLiteral("settings"), QVariant::fromValue<QObject*>(settingsAdapter_)},
        {QStringLiteral("shell"), QVariant::fromValue<QObject*>(shellAdapter_)},
        {QStringLiteral("canvas"), QVariant::fromValue<QObject*>(canvasController_)},
        {QStringLiteral("setup"), QVariant::fromValue<QObject*>(setupController_)},
        {QStringLiteral("onboarding"), QVariant::fromValue<QObject*>(onboardingController_)},
        {QStringLiteral("settingsDrawer"), QVariant::fromValue<QObject*>(settingsController_)},
        {QStringLiteral("feedback"), QVariant::fromValue<QObject*>(feedbackController_)},
        {QStringLiteral("feedRows"), QVariant::fromValue<QObject*>(feedRows_)},
        {QStringLiteral("library"), QVariant::fromValue<QObject*>(libraryController_)}});
    warmup.reset();
    if (!qobject_cast<QQuickItem*>(content.get())) return false;
    auto window = create(windowComponent, {{QStringLiteral("settings"), QVariant::fromValue<QObject*>(settingsAdapter_)},
                                           {QStringLiteral("shell"), QVariant::fromValue<QObject*>(shellAdapter_)},
                                           {QStringLiteral("alerts"), QVariant::fromValue<QObject*>(alerts_)},
                                           {QStringLiteral("content"), QVariant::fromValue(content.get())}});
    if (!qobject_cast<QQuickWindow*>(window.get())) return false;
    window_.reset(static_cast<QQuickWindow*>(window.release()));
    content.release()->setParent(window_.get());
    window_->show();
    shell_->windowShown();
    // The first frame is on the screen once the render thread has swapped it: the line is
    // printed there and then, not when the main thread next gets to it.
    connect(
        window_.get(), &QQuickWindow::frameSwapped, this,
        [this] {
            if (firstFrameShown_.exchange(true)) return;
            printLine(std::cout, "[Varnel] First frame");
            QMetaObject::invokeMethod(
                this,
                [this] {
                    shellAdapter_->firstFrameShown();
                    giveWindowIcon();
                },
                Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    return true;
}

// The desktop takes the icon as a 512-pixel picture sent to the display, which costs the
// start more than most of what the first frame draws; no frame shows it, so it follows the first.
void VarnelApp::giveWindowIcon() {
    auto executableDir = fs::path(environment_.executablePath).parent_path();
    if (auto icon = chooseIcon(iconCandidates(AppPaths::bundleDir(), executableDir)))
        QGuiApplication::setWindowIcon(QIcon(QString::fromStdString(icon->string())));
}

void VarnelApp::activate() {
    if (!window_) return;
    // A minimised window comes back as it was (maximised, say).
    window_->setWindowStates(window_->windowStates() & ~Qt::WindowMinimized);
    window_->raise();
    window_->requestActivate();
}

void VarnelApp::openURL(const std::string& url) { environment_.urlOpener->open(url); }

void VarnelApp::quit() { QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection); }

std::vector<fs::path> VarnelApp::iconCandidates(const fs::path& bundleDir, const fs::path& executableDir) {
    std::vector<fs::path> candidates;
    if (!bundleDir.empty()) {
        candidates.push_back(bundleDir / tessik::shipped::kIcon);
        candidates.push_back(bundleDir / "Varnel.png");
    }
    if (!executableDir.empty()) candidates.push_back(executableDir / "Varnel_Varnel.bundle" / "Varnel.png");
    return candidates;
}

std::optional<fs::path> VarnelApp::chooseIcon(const std::vector<fs::path>& candidates) {
    for (const auto& candidate : candidates) {
        QImageReader reader(QString::fromStdString(candidate.string()));
        if (reader.canRead() && reader.size().width() > 1) return candidate;
    }
    return std::nullopt;
}

}  // namespace varnel
