#pragma once

// Everything an AppState needs, in memory or under a temporary folder: a manual executor
// and worker, settings that find the Claude tool at "/found/claude", fakes for the library,
// sounds and runners, a session log and a usage mirror nobody started. Header only: users
// link varnel_core.

#include "core/agent/FakeRunner.h"
#include "core/platform/SecretStore.h"
#include "core/state/AppState.h"

#include "varnel/testing/FakeTestLibrary.h"
#include "varnel/testing/ManualExecutor.h"
#include "varnel/testing/ManualWorker.h"
#include "varnel/testing/RecordingAnalyticsClient.h"

#include "testing/TemporaryDirectory.h"

#include <chrono>
#include <functional>
#include <sstream>

namespace varnel::testing {

struct RunSession {
    RunSession() {
        std::filesystem::create_directories(varnelDir());
        settings.setClaudeCLIPath("");
        worker.runPending();
        executor.runPending();
    }

    std::filesystem::path varnelDir() const { return dir.path() / ".varnel"; }

    AppState::Services services(Worker& backgroundWorker, TestLibrary& testLibrary) {
        return {.executor = executor,
                .worker = backgroundWorker,
                .defaults = defaults,
                .testLibrary = testLibrary,
                .testHistory = history,
                .sounds = sounds,
                .runners = runners,
                .setupChecker = checker,
                .sessionLogger = logger,
                .analytics = analytics,
                .varnelDir = varnelDir(),
                .navPathsDir = varnelDir() / "nav-paths",
                .followUpLog = dir.path() / "varnel-followup.log"};
    }
    AppState::Services services(Worker& backgroundWorker) { return services(backgroundWorker, library); }
    AppState::Services services() { return services(worker, library); }

    // Background work on real threads: runs what it posts back to the executor until
    // `condition` holds or `limit` passes; whether it holds.
    bool runUntil(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(30)) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (!condition() && std::chrono::steady_clock::now() < deadline) {
            executor.waitForPosted(std::chrono::milliseconds(200));
            executor.runPending();
        }
        return condition();
    }

    // Runs the runners' jobs and everything they posted back until nothing is left.
    void settle() {
        while (worker.runPending() + executor.runPending() > 0) {
        }
    }

    tessik::testing::TemporaryDirectory dir{"varnel-run"};
    std::ostringstream console;
    ManualExecutor executor;
    ManualWorker worker;
    MemoryDefaultsStore defaults;
    MemorySecretStore secrets;
    UserSettings settings{{defaults, secrets, executor, worker, [] { return std::optional<std::string>("/found/claude"); }}};
    FakeTestLibrary library;
    TestHistoryStore history{dir.path() / ".varnel" / "test_history.json"};
    FakeSoundEffects sounds;
    FakeRunnerFactory runners;
    FixedSetupChecker checker;
    SessionLogger logger{dir.path(), console};
    RecordingAnalyticsClient analyticsClient;
    Analytics analytics{analyticsClient, {dir.path() / ".varnel" / "analytics.jsonl", "app-id", "1.0", "Linux"}};
};

}  // namespace varnel::testing
