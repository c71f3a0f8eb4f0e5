/*
 * Builds a canvas model whose answers from outside are plain members that a test can change, and
 * whose effects land in vectors and counters. Work takes two steps: a job waits in the background
 * worker, and its answer reaches the model through the session's executor. A test runs the two by
 * hand to look in between, or calls settle() to drain both. A run's script is separate: it waits
 * on the session's own worker, which settle() leaves alone, so a run lasts until finishRun() or a
 * stop.
 */
#pragma once

// The canvas model on fakes: a run session with the fake agent, scripted device listings and
// app lists, an ordered worker whose jobs run when the test says, and recorded launches.

#include "core/canvas/CanvasModel.h"

#include "varnel/testing/FeedFixtures.h"
#include "varnel/testing/RunSession.h"
#include "varnel/testing/FakeShellPorts.h"

#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

namespace varnel::canvas_testing {

using namespace testing::FeedFixtures;
namespace FeedFixtures = testing::FeedFixtures;
using SelectionKind = DeviceDiscovery::SelectionChange::Kind;

constexpr char kSimA[] = "A1B2C3D4-0000-4000-8000-00000000000A";
constexpr char kSimB[] = "A1B2C3D4-0000-4000-8000-00000000000B";
constexpr char kEmulator[] = "emulator-5554";

// Equality is defaulted so that a test can compare the whole list of launches at once, which also
// catches an extra one.
struct Launch {
    std::string deviceId;
    bool isAndroid;
    std::string appId;
    bool operator==(const Launch&) const = default;
};

// Runs its jobs when the test says, oldest or newest first, so answers can come back out
// of order as detached tasks do.
class OrderedWorker final : public Worker {
public:
    // Only queues the job. The caller always returns before its answer exists, as with a real
    // background task.
    void run(Task job) override { jobs_.push_back(std::move(job)); }
    // Also runs jobs that are added while it drains, and returns how many ran. With jobs 1 and 2
    // waiting, newestFirst runs 2 before 1.
    std::size_t runPending(bool newestFirst = false) {
        std::size_t ran = 0;
        while (!jobs_.empty()) {
            Task job;
            if (newestFirst) {
                job = std::move(jobs_.back());
                jobs_.pop_back();
            } else {
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            // The job has left the queue before it runs, so it may add another without disturbing
            // the ends of the queue.
            job();
            ++ran;
        }
        return ran;
    }
    std::size_t pendingCount() const { return jobs_.size(); }

private:
    std::deque<Task> jobs_;
};

class CanvasModelTest : public ::testing::Test {
protected:
    // The members, `canvas` among them, exist before this body runs, so the pending work of the
    // first setting is drained here and does not leak into a test.
    CanvasModelTest() {
        session.settings.setBundleIdentifier("com.example.shop");
        session.executor.runPending();
    }

    // Each call gives a fresh set that points at this fixture. A test can replace one entry and
    // build a second model from it.
    CanvasModel::Services services() {
        return {
            .executor = session.executor,
            .worker = background,
            .state = state,
            .settings = session.settings,
            .launchAppWithProbe =
                [this](const std::string& id, bool android, const std::string& app) {
                    launches.push_back({id, android, app});
                },
            .detectTools =
                [this] {
                    ++toolDetections;
                    return tools;
                },
            .loadAppIcon = [] { return std::optional<std::string>("icon"); },
            .listInstalledApps =
                [this](const DetectedDevice& device) {
                    // The app's id is made from the device's id, so a test can tell whose list it
                    // got.
                    appListsFor.push_back(device.id);
                    return Devices::Listing<Devices::InstalledApp>({{device.id + ".app", "App"}});
                },
            .generateTestPrompt =
                [this](const std::string&) {
                    ++diffCalls;
                    return diffAnswer;
                },
            .deviceTools =
                DeviceDiscovery::Tools{
                    .listSimulators =
                        [this] {
                            if (queuedSimulators.empty()) return simulators;
                            auto next = queuedSimulators.front();
                            queuedSimulators.pop_front();
                            return next;
                        },
                    .isADBAvailable = [] { return true; },
                    .listAndroid = [this] { return emulators; },
                    .measureSimulator =
                        [](const std::string&) {
                            return std::optional<ScreenSize::LogicalSize>({393, 852});
                        },
                    .measureAndroid =
                        [](const std::string&) {
                            return std::optional<ScreenSize::LogicalSize>({1080, 2400});
                        },
                },
            .saveTestCase = [this](const SavedTestCase& testCase) { saved.push_back(testCase); },
            .hasBackend = [this] { return hasBackend; },
            .pollInterval = std::chrono::milliseconds(5000),
            .alerts = &alerts,
        };
    }

    void settle() {
        // The sum makes both calls in each round, where a logical "or" could skip the executor. It
        // repeats until both are idle, because a job can post an answer and an answer can queue a
        // new job.
        while (background.runPending() + session.executor.runPending() > 0) {
        }
    }
    // A failed ASSERT in a helper leaves only the helper, and the test goes on.
    void startRun() {
        state.setTestPlan("Sign in");
        ASSERT_TRUE(state.runTest(session.settings));
        session.executor.runPending();
    }
    // The run's script plays on the session's worker and its end comes back.
    void finishRun() {
        session.worker.runPending();
        settle();
        ASSERT_FALSE(state.isRunning());
    }
    // Changes just the next answer. The model learns of the device after detectDevices() and
    // settle().
    void listOneSimulator() {
        simulators = Devices::Listing<Devices::BootedSimulator>({{kSimA, "iPhone 15", "iOS.17.5"}});
    }

    testing::RunSession session;
    OrderedWorker background;
    AppState state{session.services()};
    Devices::Listing<Devices::BootedSimulator> simulators{std::vector<Devices::BootedSimulator>{}};
    // Answers given before `simulators`, one per listing, in the order the listings run.
    std::deque<Devices::Listing<Devices::BootedSimulator>> queuedSimulators;
    Devices::Listing<Devices::AndroidEmulator> emulators{std::vector<Devices::AndroidEmulator>{}};
    std::vector<AIToolDetector::DetectedTool> tools;
    // Three kinds of answer: a text is a new plan, an empty optional means no changes, and an
    // error means that git failed.
    tessik::Result<std::optional<std::string>> diffAnswer{std::optional<std::string>()};
    bool hasBackend = true;
    int toolDetections = 0;
    int diffCalls = 0;
    std::vector<Launch> launches;
    std::vector<std::string> appListsFor;
    std::vector<SavedTestCase> saved;
    ScriptedAlertPresenter alerts;
    // Stays last: services() refers to the members above, so they must be built before the model
    // and outlive it.
    CanvasModel canvas{services()};
};

}  // namespace varnel::canvas_testing
