// Varnel's window beside a bare Qt Quick window of the same Qt (bare_quick_window), whole
// processes on one display, each pair measured in turn in the same run: on a shared machine
// only their ratios count. The floor does what Varnel does up to each measured step: its
// first frame draws a line of text (a font loaded, a glyph cache filled), and its list's
// burst starts after that frame, as Varnel's does after its window has drawn its words.
// Run it through app/ui/tests/with-display.sh.
//   BM_StartToFirstFrame  start to the first frame, and resident memory 3 s after it, in pairs
//                         started in a random order.
//   BM_IdleWithChildren   the processor use of Varnel idle with its children counted.
//   BM_FeedBurst          5,000 feed items arriving at once from an agent (the fake agent as
//                         Claude Code) through the real window, the run started by a link:
//                         the time until the main thread is back to the live run's own share,
//                         and the memory the burst added, beside the bare list taking the same
//                         agent's same lines (read and parsed off its main thread, the rows
//                         waiting joining as one change, the list following its newest row
//                         as the live feed does). The same list left at its first rows
//                         builds none of the rows that come into view; its figure is given
//                         beside (`still_net_ms`, `still_net_ratio`). The run's end (the
//                         result line, the run recorded, the debrief shown) then on its
//                         own, and Varnel's
//                         processor use idle for 10 s after it, the phone shown, from when
//                         the whole process has been quiet for a second (at most 10 s on).
//                         Beside them, what the live run's window costs before the burst:
//                         its main thread's share and the whole process's.
//                         The burst's cost (`net`) is the main thread's time from the go to
//                         the end of the wait, less what the window runs over that span on
//                         its own (its share measured over the second before the go): the
//                         wait ends after half a second of quiet, over which a live run's
//                         glow keeps breathing whether a burst came or not. The raw time
//                         (`cpu`) is given beside it. The bare list's own share is measured
//                         and taken off the same way.
// Goals: start and memory after start at most 1.5 times the bare window's; the burst's
// main-thread cost at most 2 times the bare list's, its memory under 2 times; idle under 2 %
// of one core.

#include "BurstLines.h"
#include "ProcessWatch.h"

#include "core/platform/AtomicWriter.h"
#include "varnel/testing/ToolHome.h"

#include "SimulatorSession.h"
#include "common/Process.h"
#include "testing/UnusedPort.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <random>
#include <cmath>
#include <thread>

namespace varnel::bench {
namespace {

namespace fs = std::filesystem;
namespace sim = tessik::simulator::testing;
using nlohmann::json;
using namespace std::chrono_literals;

constexpr int kBurst = 5000;
constexpr char kBurstFile[] = "burst-now";  // the bench lets the agent write the burst
constexpr char kBurstReadFile[] = "burst-read";  // the agent: Varnel has read the whole burst
constexpr char kEndFile[] = "end-now";  // the bench lets the agent end the run

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    auto middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A program started with its printed lines watched for one.
class Program {
public:
    Program(std::vector<std::string> arguments, std::map<std::string, std::optional<std::string>> environment,
            std::string firstFrameLine)
        : firstFrameLine_(std::move(firstFrameLine)) {
        tessik::ChildProcessRequest request;
        request.arguments = std::move(arguments);
        request.environment = std::move(environment);
        request.mergeErrorIntoOutput = true;
        request.onOutputLine = [this](std::string_view line) {
            if (line.find(firstFrameLine_) != std::string_view::npos && !shownAt_)
                shownAt_ = Clock::now().time_since_epoch().count();
            std::lock_guard lock(linesMutex_);
            lines_.emplace_back(line);
        };
        started_ = Clock::now();
        if (auto child = tessik::ChildProcess::start(std::move(request))) process_ = std::move(*child);
    }
    ~Program() {
        if (process_) process_->terminate(10s);
    }
    int pid() const { return process_ ? process_->pid() : -1; }
    // Seconds from the start to the first frame; none when it never came.
    std::optional<double> waitForFirstFrame(std::chrono::seconds limit = 60s) {
        for (auto deadline = Clock::now() + limit; Clock::now() < deadline && process_; std::this_thread::sleep_for(2ms)) {
            if (auto at = shownAt_.load())
                return std::chrono::duration<double>(Clock::time_point(Clock::duration(at)) - started_).count();
        }
        return std::nullopt;
    }

    // What it printed so far, for a failure's report.
    std::string printed() const {
        std::lock_guard lock(linesMutex_);
        std::string text;
        for (const auto& line : lines_) text += line + "\n";
        return text;
    }

private:
    std::string firstFrameLine_;
    mutable std::mutex linesMutex_;
    std::vector<std::string> lines_;
    std::atomic<Clock::rep> shownAt_{0};
    Clock::time_point started_;
    std::unique_ptr<tessik::ChildProcess> process_;
};

// A HOME past the onboarding, Claude Code chosen (the fake agent), plans handed over by a
// link run at once, and the simulator stand-in's first device booted, so the canvas shows
// its phone.
struct Stage {
    Stage() {
        fs::create_directories(tools.localBin());
        for (const char* tool : {"xcrun", "plutil"})
            fs::create_symlink(fs::path(sim::toolsBinDirectory()) / tool, tools.localBin() / tool);
        claude = tools.installFakeAgent();
        port = tessik::testing::unusedLoopbackPort();
        auto defaults = json{{"hasCompletedOnboarding", {{"bool", true}}},
                             {"claudeCLIPath", {{"text", claude.string()}}},
                             {"selectedAIProvider", {{"text", "claudeCLI"}}},
                             {"selectedToolName", {{"text", "Claude Code"}}},
                             {"autorunWithoutConfirmation", {{"bool", true}}},
                             {"tessikMCPURL", {{"text", "http://127.0.0.1:" + std::to_string(port)}}}};
        (void)writeFileAtomically(tools.home() / ".config" / "varnel" / "defaults.json", defaults.dump());
        auto listed = run({"simctl", "list", "devices", "-j"});
        auto devices = json::parse(listed, nullptr, false);
        if (devices.is_object())
            for (const auto& [runtime, list] : devices["devices"].items())
                if (udid.empty() && !list.empty()) udid = list[0].value("udid", "");
        if (!udid.empty()) run({"simctl", "boot", udid});
    }
    ~Stage() {
        if (!udid.empty()) run({"simctl", "shutdown", "all"});
    }
    std::string run(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), (tools.localBin() / "xcrun").string());
        tessik::ProcessRequest request{std::move(arguments), tools.environment()};
        request.timeout = 30s;
        auto result = tessik::runProcess(request);
        return result ? result->standardOutput : std::string();
    }
    std::map<std::string, std::optional<std::string>> environment() const {
        auto variables = tools.environment();
        variables["TESSIK_PORT"] = std::to_string(port);
        variables["SIMKIT_SCREEN"] = "393x852@3";
        return variables;
    }
    std::unique_ptr<Program> startVarnel(std::vector<std::string> extra = {}) const {
        // BENCH_VARNEL: another build's Varnel, to set it beside this one's figures.
        const char* other = std::getenv("BENCH_VARNEL");
        std::vector<std::string> arguments{other ? other : VARNEL_PATH};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return std::make_unique<Program>(arguments, environment(), "[Varnel] First frame");
    }
    std::unique_ptr<Program> startBare(std::vector<std::string> extra = {}) const {
        std::vector<std::string> arguments{BARE_QUICK_WINDOW_PATH};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return std::make_unique<Program>(arguments, environment(), "[bare] First frame");
    }

    varnel::testing::ToolHome tools;
    fs::path claude;
    int port = 0;
    std::string udid;
};

// How many starts of each program a run makes: BENCH_STARTS, else 30. With 30 pairs the
// interval below spans about 0.1 on either side of a ratio near 1.5 on the shared machine,
// so a run tells 1.4 from 1.6.
int startPairs() {
    const char* asked = std::getenv("BENCH_STARTS");
    int pairs = asked ? std::atoi(asked) : 0;
    return pairs > 0 ? pairs : 30;
}

// The median of `values` with a distribution-free 95 % interval: the order statistics at
// n/2 -+ 0.98 sqrt(n) (the binomial's normal approximation).
struct MedianWithInterval {
    double median, low, high;
};
MedianWithInterval medianWithInterval(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const double n = static_cast<double>(values.size());
    auto at = [&](double rank) {
        auto index = static_cast<long>(rank);
        return values[static_cast<std::size_t>(std::clamp(index, 0L, static_cast<long>(values.size()) - 1))];
    };
    return {median(values), at(std::floor(n / 2 - 0.98 * std::sqrt(n))), at(std::ceil(n / 2 + 0.98 * std::sqrt(n)) - 1)};
}

// Each pair starts the bare window and Varnel in an order drawn at random, one after the
// other, so neither always meets the machine as the other left it; a figure is the median
// of the pairs' ratios.
void BM_StartToFirstFrame(benchmark::State& state) {
    Stage stage;
    std::mt19937 random(std::random_device{}());
    std::vector<double> bareStart, varnelStart, bareMemory, varnelMemory, startRatio, memoryRatio;
    int varnelFirst = 0;
    for (auto _ : state) {
        for (int pair = 0; pair < startPairs(); ++pair) {
            double seconds[2] = {}, memory[2] = {};
            const bool swapped = random() % 2 == 1;
            varnelFirst += swapped ? 1 : 0;
            for (int turn = 0; turn < 2; ++turn) {
                const int which = swapped ? 1 - turn : turn;  // 0: bare, 1: Varnel
                auto program = which == 0 ? stage.startBare() : stage.startVarnel();
                auto shown = program->waitForFirstFrame();
                if (!shown) {
                    state.SkipWithError("no first frame");
                    return;
                }
                std::this_thread::sleep_for(3s);
                seconds[which] = *shown;
                memory[which] = residentMiB(program->pid());
            }
            bareStart.push_back(seconds[0] * 1e3);
            varnelStart.push_back(seconds[1] * 1e3);
            bareMemory.push_back(memory[0]);
            varnelMemory.push_back(memory[1]);
            startRatio.push_back(seconds[1] / seconds[0]);
            memoryRatio.push_back(memory[1] / memory[0]);
        }
        state.SetIterationTime(median(varnelStart) / 1e3);
    }
    auto ratio = medianWithInterval(startRatio);
    state.counters["pairs"] = static_cast<double>(startRatio.size());
    state.counters["varnel_first"] = varnelFirst;
    state.counters["bare_ms"] = median(bareStart);
    state.counters["varnel_ms"] = median(varnelStart);
    state.counters["start_ratio"] = ratio.median;
    state.counters["start_ratio_low"] = ratio.low;
    state.counters["start_ratio_high"] = ratio.high;
    state.counters["bare_MiB"] = median(bareMemory);
    state.counters["varnel_MiB"] = median(varnelMemory);
    state.counters["memory_ratio"] = median(memoryRatio);
}
BENCHMARK(BM_StartToFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

// Varnel idle with its phone shown and nothing asked of it, its children counted: the
// processor time of its whole process tree (the device poll's and the mirror's commands,
// its TessikMCP, those ended and reaped included) over 30 s, from 10 s after its first
// frame (its start-up done), as a share of one core; its own process's share beside it.
void BM_IdleWithChildren(benchmark::State& state) {
    Stage stage;
    std::vector<double> tree, own;
    for (auto _ : state) {
        auto varnel = stage.startVarnel();
        if (!varnel->waitForFirstFrame()) {
            state.SkipWithError("no first frame");
            return;
        }
        std::this_thread::sleep_for(10s);
        auto treeFrom = processTreeSeconds(varnel->pid());
        auto ownFrom = processSeconds(varnel->pid());
        std::this_thread::sleep_for(30s);
        tree.push_back(100.0 * (processTreeSeconds(varnel->pid()) - treeFrom) / 30.0);
        own.push_back(100.0 * (processSeconds(varnel->pid()) - ownFrom) / 30.0);
        state.SetIterationTime(30);
    }
    state.counters["idle_tree_pct"] = median(tree);
    state.counters["idle_own_pct"] = median(own);
}
BENCHMARK(BM_IdleWithChildren)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

// The agent's lines of a long run: the burst, all written at once once the bench creates
// the burst file, then, once the bench creates the end file, the result.
json burstTranscript(int count) {
    json events = json::array({{{"line", {{"type", "system"}, {"session_id", "sess-burst"}}}}});
    for (int i = 0; i < count; ++i) {
        json event = {{"line", burstLine(i)}};
        if (i == 0) event["waitForFile"] = kBurstFile;
        if (i == count - 1) event["markWhenRead"] = kBurstReadFile;
        events.push_back(std::move(event));
    }
    events.push_back({{"waitForFile", kEndFile},
                      {"line", {{"type", "result"},
                                {"result", "## Final Report\nTC1: Sign in: PASS\nREPORT_JSON: {\"summary\": \"Sign-in works\"}"},
                                {"num_turns", count}, {"duration_ms", 1200}}}});
    return {{"events", std::move(events)}, {"exitStatus", 0}};
}

// What a failed burst leaves to go on: the agent's calls and what Varnel printed.
void report(const Stage& stage, const Program& varnel, const std::string& failure) {
    std::ifstream calls(stage.tools.home() / ".fake-claude" / "calls.log");
    std::cerr << failure << "\nagent calls:\n" << calls.rdbuf() << "\nVarnel printed:\n" << varnel.printed() << std::endl;
}

// What a bare list's burst took: its main thread's time until quiet, its processor time
// (raw and net of its own share), its memory after and what the burst added.
struct BareFigures {
    double busy, cpu, net, memory, added;
};

void BM_FeedBurst(benchmark::State& state) {
    Stage stage;
    stage.tools.setAgentTranscript(burstTranscript(kBurst).dump());
    std::vector<double> bareBusy, varnelBusy, bareCpu, varnelCpu, bareNet, varnelNet, bareMemory, varnelMemory,
        bareAdded, varnelAdded, busyRatio, cpuRatio, netRatio, memoryRatio, addedRatio, endBusy, endCpu, endMemory,
        liveShare, liveProcess, idle, stillNet, stillNetRatio;
    int settled = 0, missed = 0;
    for (auto _ : state) {
        double busy[2] = {}, cpu[2] = {}, net[2] = {}, memory[2] = {}, added[2] = {};
        auto home = stage.tools.home();
        auto agentPidFile = home / ".fake-claude" / "agent.pid";
        auto clearStale = [&] {
            for (const auto& stale : {home / kBurstFile, home / kBurstReadFile, home / kEndFile, agentPidFile})
                fs::remove(stale);
        };
        // The agent started (its process id written) and waiting for the burst file.
        auto waitForAgent = [&] {
            int agent = 0;
            for (auto deadline = Clock::now() + 60s; agent <= 0 && Clock::now() < deadline;
                 std::this_thread::sleep_for(20ms))
                std::ifstream(agentPidFile) >> agent;
            return agent;
        };
        // The bare list's burst, measured as Varnel's is; none when it never took it.
        auto bareBurst = [&](std::vector<std::string> arguments) -> std::optional<BareFigures> {
            clearStale();
            auto bare = stage.startBare(std::move(arguments));
            if (!bare->waitForFirstFrame() || waitForAgent() <= 0) return std::nullopt;
            auto own = mainThreadShare(bare->pid(), 1s);
            auto before = residentMiB(bare->pid());
            auto start = Clock::now();
            auto startCpu = mainThreadSeconds(bare->pid());
            std::ofstream(home / kBurstFile) << "";
            for (auto limit = start + 60s; !fs::exists(home / kBurstReadFile) && Clock::now() < limit;)
                std::this_thread::sleep_for(5ms);
            auto quiet = waitUntilQuiet(bare->pid(), start, startCpu, 60s);
            if (!fs::exists(home / kBurstReadFile) || !quiet.settled) return std::nullopt;
            auto after = residentMiB(bare->pid());
            std::ofstream(home / kEndFile) << "";
            // Its agent ends once it sees the end file.
            std::this_thread::sleep_for(50ms);
            return BareFigures{quiet.busySeconds, quiet.mainThreadCpuSeconds,
                               quiet.mainThreadCpuSeconds - own * quiet.spanSeconds, after, after - before};
        };
        auto bare = bareBurst({"--agent", stage.claude.string()});
        auto still = bareBurst({"--agent", stage.claude.string(), "--still"});
        if (!bare || !still) {
            state.SkipWithError("the bare list never took the burst");
            return;
        }
        busy[0] = bare->busy;
        cpu[0] = bare->cpu;
        net[0] = bare->net;
        memory[0] = bare->memory;
        added[0] = bare->added;
        {
            auto resultFile = home / ".varnel" / "result.json";
            clearStale();
            fs::remove(resultFile);
            auto varnel = stage.startVarnel({"--url", "varnel://run?autorun=1&prompt=Sign%20in"});
            if (!varnel->waitForFirstFrame()) {
                state.SkipWithError("Varnel showed no frame");
                return;
            }
            // The agent is running, waiting for the burst file; the window has settled into the run.
            int agent = waitForAgent();
            if (agent <= 0) {
                report(stage, *varnel, "the agent never started");
                state.SkipWithError("the agent never started");
                return;
            }
            std::this_thread::sleep_for(1s);
            // What the live run's window costs the main thread on its own (the glow breathes),
            // and the whole process (the renderer draws each of the glow's steps).
            auto liveFrom = processSeconds(varnel->pid());
            auto live = mainThreadShare(varnel->pid(), 1s);
            liveShare.push_back(100.0 * live);
            liveProcess.push_back(100.0 * (processSeconds(varnel->pid()) - liveFrom));
            auto before = residentMiB(varnel->pid());
            auto start = Clock::now();
            auto startCpu = mainThreadSeconds(varnel->pid());
            std::ofstream(home / kBurstFile) << "";
            // The burst: from the file until Varnel has read the last item's line and its main
            // thread is back to the live run's share; the agent then waits with the run live.
            auto limit = start + 60s;
            while (!fs::exists(home / kBurstReadFile) && Clock::now() < limit) std::this_thread::sleep_for(5ms);
            if (!fs::exists(home / kBurstReadFile)) {
                report(stage, *varnel, "the burst was never read");
                state.SkipWithError("the burst was never read");
                return;
            }
            auto quiet = waitUntilQuiet(varnel->pid(), start, startCpu, 60s, live);
            // The lines read, the items can still wait on Varnel's reading thread: under load
            // that thread may hand them over after a quiet main thread ended the wait (its
            // main thread then ran under 10 ms; taking the burst costs it twice that). Such a
            // burst is counted, not measured.
            if (quiet.mainThreadCpuSeconds < 0.01) {
                ++missed;
                std::cerr << "burst: the items reached the main thread after the wait ended" << std::endl;
                continue;
            }
            settled += quiet.settled ? 1 : 0;
            busy[1] = quiet.busySeconds;
            cpu[1] = quiet.mainThreadCpuSeconds;
            net[1] = quiet.mainThreadCpuSeconds - live * quiet.spanSeconds;
            memory[1] = residentMiB(varnel->pid());
            added[1] = memory[1] - before;
            // The run's end, on its own: the result line, the run recorded and the debrief shown.
            auto ended = Clock::now();
            auto endedCpu = mainThreadSeconds(varnel->pid());
            std::ofstream(home / kEndFile) << "";
            limit = ended + 60s;
            while (fs::exists("/proc/" + std::to_string(agent)) && Clock::now() < limit)
                std::this_thread::sleep_for(5ms);
            while (!fs::exists(resultFile) && Clock::now() < limit) std::this_thread::sleep_for(5ms);
            if (!fs::exists(resultFile)) {
                report(stage, *varnel, "the run never ended in the window");
                state.SkipWithError("the run never ended in the window");
                return;
            }
            auto end = waitUntilQuiet(varnel->pid(), ended, endedCpu, 60s);
            settled += end.settled ? 1 : 0;
            endBusy.push_back(end.busySeconds * 1e3);
            endCpu.push_back(end.mainThreadCpuSeconds * 1e3);
            // Idle once the end has been drawn: the main thread can be quiet while the render
            // thread still draws the debrief's first frames (and builds their shaders).
            waitUntilProcessQuiet(varnel->pid(), 10s);
            auto idleFrom = processSeconds(varnel->pid());
            std::this_thread::sleep_for(10s);
            idle.push_back(100.0 * (processSeconds(varnel->pid()) - idleFrom) / 10.0);
            // What the window holds on to once idle after the run.
            endMemory.push_back(residentMiB(varnel->pid()));
        }
        state.SetIterationTime(busy[1]);
        std::cerr << "burst: bare " << busy[0] * 1e3 << " ms (" << cpu[0] * 1e3 << " ms cpu, " << net[0] * 1e3
                  << " ms net, +" << added[0] << " MiB; left at its first rows " << still->net * 1e3
                  << " ms net), Varnel " << busy[1] * 1e3 << " ms (" << cpu[1] * 1e3
                  << " ms cpu, " << net[1] * 1e3 << " ms net, +" << added[1]
                  << " MiB, " << memory[1] << " MiB); end " << endBusy.back() << " ms (" << endCpu.back()
                  << " ms cpu, " << endMemory.back() << " MiB); idle " << idle.back() << " %" << std::endl;
        bareBusy.push_back(busy[0] * 1e3);
        varnelBusy.push_back(busy[1] * 1e3);
        bareCpu.push_back(cpu[0] * 1e3);
        varnelCpu.push_back(cpu[1] * 1e3);
        bareNet.push_back(net[0] * 1e3);
        varnelNet.push_back(net[1] * 1e3);
        netRatio.push_back(net[1] / net[0]);
        stillNet.push_back(still->net * 1e3);
        stillNetRatio.push_back(net[1] / still->net);
        bareMemory.push_back(memory[0]);
        varnelMemory.push_back(memory[1]);
        bareAdded.push_back(added[0]);
        varnelAdded.push_back(added[1]);
        busyRatio.push_back(busy[1] / busy[0]);
        cpuRatio.push_back(cpu[1] / cpu[0]);
        memoryRatio.push_back(memory[1] / memory[0]);
        addedRatio.push_back(added[1] / std::max(added[0], 0.1));
    }
    state.counters["bare_ms"] = median(bareBusy);
    state.counters["varnel_ms"] = median(varnelBusy);
    state.counters["busy_ratio"] = median(busyRatio);
    state.counters["bare_cpu_ms"] = median(bareCpu);
    state.counters["varnel_cpu_ms"] = median(varnelCpu);
    state.counters["cpu_ratio"] = median(cpuRatio);
    state.counters["bare_net_ms"] = median(bareNet);
    state.counters["varnel_net_ms"] = median(varnelNet);
    state.counters["net_ratio"] = median(netRatio);
    state.counters["still_net_ms"] = median(stillNet);
    state.counters["still_net_ratio"] = median(stillNetRatio);
    state.counters["live_main_pct"] = median(liveShare);
    state.counters["live_process_pct"] = median(liveProcess);
    state.counters["bare_MiB"] = median(bareMemory);
    state.counters["varnel_MiB"] = median(varnelMemory);
    state.counters["memory_ratio"] = median(memoryRatio);
    state.counters["bare_added_MiB"] = median(bareAdded);
    state.counters["varnel_added_MiB"] = median(varnelAdded);
    state.counters["added_ratio"] = median(addedRatio);
    state.counters["end_ms"] = median(endBusy);
    state.counters["end_cpu_ms"] = median(endCpu);
    state.counters["end_MiB"] = median(endMemory);
    state.counters["idle_cpu_pct"] = median(idle);
    state.counters["varnel_settled"] = settled;
    state.counters["bursts_missed"] = missed;
}
BENCHMARK(BM_FeedBurst)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace varnel::bench
