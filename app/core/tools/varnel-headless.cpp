// Runs one test plan without a window, in the HOME it is given: the settings of that HOME,
// the runner those settings choose (the AI tool found on PATH, the device prepared as in the
// application) or one replaying a transcript of feed items, the feed printed as it arrives
// (HeadlessOutput.h), and the result file, history, navigation paths, lessons, session log
// and usage mirror left behind. The run's sounds are printed as "[sound] <name>" lines (none
// while muted). It starts by removing what processes killed midway left, as the window does.
//
//   varnel-headless --plan TEXT [--transcript FILE] [--stop-after-ms N]
//
// The last line is the verdict, "Result: <outcome>", and the exit status its outcome's
// (HeadlessOutput.h); 1 when the run could not start, 2 for bad arguments or an unreadable
// transcript.

#include "core/agent/FakeRunner.h"
#include "core/agent/LiveRunnerFactory.h"
#include "core/backend/Analytics.h"
#include "core/library/RunSounds.h"
#include "core/library/TestLibraryStore.h"
#include "core/platform/AtomicWriter.h"
#include "core/platform/DefaultsStore.h"
#include "core/platform/SecretStore.h"
#include "core/settings/ServiceSettings.h"
#include "core/setup/SetupService.h"
#include "core/shell/StartupCleanup.h"
#include "core/state/AppState.h"
#include "core/tools/HeadlessOutput.h"
#include "core/tools/LoopExecutor.h"
#include "core/tools/ReplayRunnerFactory.h"

#include <charconv>
#include <iostream>
#include <optional>

using namespace varnel;

namespace {

constexpr std::size_t kMaxTranscriptBytes = 50'000'000;
constexpr char kUsage[] = "usage: varnel-headless --plan TEXT [--transcript FILE] [--stop-after-ms N]\n";

struct Options {
    std::string plan;
    std::string transcript;
    std::optional<long> stopAfterMs;
};

std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        std::string_view name = argv[i];
        if (i + 1 >= argc) return std::nullopt;
        std::string_view value = argv[++i];
        if (name == "--plan") {
            options.plan = value;
        } else if (name == "--transcript") {
            options.transcript = value;
        } else if (name == "--stop-after-ms") {
            long ms = -1;
            auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), ms);
            if (error != std::errc() || end != value.data() + value.size() || ms < 0) return std::nullopt;
            options.stopAfterMs = ms;
        } else {
            return std::nullopt;
        }
    }
    if (options.plan.empty()) return std::nullopt;
    return options;
}

// Without a sound device the run's sounds are named on the output.
class PrintedSoundPlayer final : public SoundPlayer {
public:
    void play(std::string_view name) override { std::cout << "[sound] " << name << std::endl; }
};

}  // namespace

int main(int argc, char** argv) {
    auto options = parseOptions(argc, argv);
    if (!options) {
        std::cerr << kUsage;
        return kExitUsage;
    }
    std::optional<RunScript> script;
    if (!options->transcript.empty()) {
        auto text = readWholeFile(options->transcript, kMaxTranscriptBytes);
        if (!text) {
            std::cerr << "varnel-headless: cannot read the transcript: " << text.error().message << "\n";
            return kExitUsage;
        }
        auto parsed = parseTranscript(text.value());
        if (!parsed) {
            std::cerr << "varnel-headless: " << options->transcript << ": " << parsed.error().message << "\n";
            return kExitUsage;
        }
        script = std::move(parsed.value());
    }

    removeWhatKilledProcessesLeft();

    LoopExecutor executor;
    // One thread: jobs run in order, so the Claude tool discovery is done before the marker below.
    auto worker = std::make_unique<ThreadWorker>(1);
    FileDefaultsStore defaults(FileDefaultsStore::defaultLocation());
    FileSecretStore secrets(FileSecretStore::defaultLocation());
    UserSettings settings({defaults, secrets, executor, *worker, SetupService::findClaudeBinary});
    TestLibraryStore library;
    PrintedSoundPlayer player;
    RunSounds sounds(defaults, player);
    TestHistoryStore history;
    FixedSetupChecker checker;
    auto& logger = SessionLogger::shared();
    std::unique_ptr<RunnerFactory> runners;
    if (script)
        runners = std::make_unique<ReplayRunnerFactory>(std::move(*script), logger);
    else
        runners = std::make_unique<LiveRunners>(defaults);
    NoopAnalyticsClient analyticsClient;
    Analytics analytics(analyticsClient, Analytics::defaultConfig(ServiceSettings(defaults).analyticsAppId()));
    analytics.start(settings.analyticsEnabled());

    AppState::Services services{.executor = executor,
                                .worker = *worker,
                                .defaults = defaults,
                                .testLibrary = library,
                                .testHistory = history,
                                .sounds = sounds,
                                .runners = *runners,
                                .setupChecker = checker,
                                .sessionLogger = logger,
                                .analytics = analytics};
    AppState::useDefaultPlaces(services);
    AppState state(services);
    state.feedChanged.connect([&](FeedChange change) {
        if (change.kind != FeedChange::Kind::appended) return;
        for (auto i = change.index; i < change.index + change.count; ++i)
            std::cout << feedEntry(state.feedItems()[i]) << std::endl;
    });

    // As at the application's start: the library points at the project and app of the settings.
    state.checkSetup(settings);
    bool discovered = false;
    runInBackground(*worker, executor, [] {}, [&] { discovered = true; });
    executor.runUntil([&] { return discovered; });

    state.setTestPlan(options->plan);
    if (!state.runTest(settings)) {
        std::cerr << "varnel-headless: the run did not start" << std::endl;
        return kExitRunNotStarted;
    }
    if (options->stopAfterMs)
        executor.postDelayed(std::chrono::milliseconds(*options->stopAfterMs), [&] { state.stopTest(); });
    executor.runUntil([&] { return !state.isRunning() && !state.isStartingRun(); });
    // The result file and navigation paths are written on the worker; the lessons come back after.
    worker.reset();
    executor.runPosted();
    // Refused once Claude Code was looked up again (not found): no run was recorded.
    if (!state.lastRunOutcome()) {
        std::cerr << "varnel-headless: the run did not start" << std::endl;
        return kExitRunNotStarted;
    }
    std::cout << verdictLine(*state.lastRunOutcome()) << std::endl;
    return exitStatus(*state.lastRunOutcome());
}
