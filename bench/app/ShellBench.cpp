// The application shell, whole processes on a display (run it through
// app/ui/tests/with-display.sh): Varnel's start to its first frame with TessikMCP already
// answering, and a varnel link handed over by a second start until the running Varnel's
// handler has it (socket alone, and the whole second process).

#include "core/platform/AtomicWriter.h"
#include "core/shell/InstanceChannel.h"

#include "common/Process.h"
#include "testing/TemporaryDirectory.h"
#include "testing/UnusedPort.h"

#include <benchmark/benchmark.h>

#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A temporary HOME with the onboarding done, and a TessikMCP answering on its port.
struct Stage {
    // The defaults file and the server's environment must carry the same port: Varnel takes it
    // from the URL in the file, the server from TESSIK_PORT.
    Stage() {
        port = tessik::testing::unusedLoopbackPort();
        std::string defaults = R"({"hasCompletedOnboarding": {"bool": true}, "tessikMCPURL": {"text": "http://localhost:)" +
                               std::to_string(port) + R"("}})";
        (void)varnel::writeFileAtomically(home.path() / ".config" / "varnel" / "defaults.json", defaults);
        // The server gets the shared environment plus its port, which `environment()` leaves out,
        // so the Varnel processes are not given it.
        tessik::ChildProcessRequest request;
        request.arguments = {VARNEL_TESSIKMCP};
        request.environment = environment();
        request.environment["TESSIK_PORT"] = std::to_string(port);
        auto started = tessik::ChildProcess::start(std::move(request));
        if (started) server = std::move(*started);
        // A fixed pause for the server to begin listening, taken here so that it stays outside the
        // timed part of the benchmarks.
        std::this_thread::sleep_for(500ms);
    }
    // The server, the running Varnel and a second start all use this one environment. A different
    // HOME for the second start would keep it from finding the first one's socket.
    std::map<std::string, std::optional<std::string>> environment() const {
        return {{"HOME", home.path().string()},
                {"XDG_CONFIG_HOME", (home.path() / ".config").string()},
                {"TESSIK_TMP_DIR", home.path().string()}};
    }

    // Declared before `server`, so it is destroyed after it: the child's handle goes first, while
    // its home folder still exists.
    tessik::testing::TemporaryDirectory home{"shell-bench"};
    int port = 0;
    std::unique_ptr<tessik::ChildProcess> server;
};

// A running Varnel whose printed lines a caller can wait for.
struct RunningVarnel {
    // The output callback keeps `this`, so the object has to stay at its address while the child
    // runs. The members it uses are already built when the constructor's body starts the process.
    explicit RunningVarnel(const Stage& stage) {
        tessik::ChildProcessRequest request;
        request.arguments = {VARNEL_PATH};
        request.environment = stage.environment();
        // With both streams merged, `waitFor` finds a line whichever one Varnel prints it on.
        request.mergeErrorIntoOutput = true;
        request.onOutputLine = [this](std::string_view line) {
            std::lock_guard lock(mutex);
            lines.emplace_back(line);
            seen.notify_all();
        };
        auto started = tessik::ChildProcess::start(std::move(request));
        if (started) process = std::move(*started);
    }
    // Ends the whole process group and waits up to 20 s, so in a loop the next start does not
    // normally meet the previous instance.
    ~RunningVarnel() {
        if (!process) return;
        process->signalGroup(SIGTERM);
        process->wait(20s);
    }
    bool waitFor(const std::string& text, std::chrono::milliseconds limit = 30s) {
        std::unique_lock lock(mutex);
        return seen.wait_for(lock, limit, [&] {
            for (; checked < lines.size(); ++checked)
                if (lines[checked].find(text) != std::string::npos) return true;
            return false;
        });
    }

    std::mutex mutex;
    std::condition_variable seen;
    std::vector<std::string> lines;
    std::size_t checked = 0;
    // Declared last and so destroyed first, before the lines, the mutex and the condition variable
    // its callback uses.
    std::unique_ptr<tessik::ChildProcess> process;
};

void BM_StartToFirstFrame(benchmark::State& state) {
    Stage stage;
    for (auto _ : state) {
        auto start = Clock::now();
        RunningVarnel varnel(stage);
        if (!varnel.waitFor("[Varnel] First frame")) {
            state.SkipWithError("no first frame");
            return;
        }
        // The time is set before `varnel` leaves scope, so shutting it down is not counted.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void handOver(benchmark::State& state, bool wholeProcess) {
    Stage stage;
    RunningVarnel varnel(stage);
    if (!varnel.waitFor("[Varnel] First frame")) {
        state.SkipWithError("Varnel did not start");
        return;
    }
    auto socket = stage.home.path() / ".varnel" / "run" / "varnel.sock";
    int n = 0;
    for (auto _ : state) {
        // Each link needs its own number, because `waitFor` looks again at the last matching line
        // and a repeated URL would be found at once.
        std::string url = "varnel://run?autorun=1&prompt=plan-" + std::to_string(++n);
        auto start = Clock::now();
        if (wholeProcess) {
            tessik::ProcessRequest second;
            second.arguments = {VARNEL_PATH, "--url", url};
            second.environment = stage.environment();
            second.timeout = 20s;
            // Returns once the second process has ended, so its start and exit both count, even if
            // the handler printed the link earlier.
            auto result = tessik::runProcess(second);
            if (!result || !result->succeeded()) state.SkipWithError("the second start failed");
        } else if (varnel::forwardToRunningInstance(socket, url) != varnel::Handover::delivered) {
            state.SkipWithError("not delivered");
        }
        if (!varnel.waitFor("Link: " + url)) {
            state.SkipWithError("the handler never had it");
            return;
        }
        // Both paths stop the clock when the handler's line is seen, not at delivery.
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

void BM_ForwardedURLOverTheSocket(benchmark::State& state) { handOver(state, false); }
BENCHMARK(BM_ForwardedURLOverTheSocket)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_ForwardedURLFromASecondStart(benchmark::State& state) { handOver(state, true); }
BENCHMARK(BM_ForwardedURLFromASecondStart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
