// The probe inside the real sample app: preloaded through the stand-in `xcrun simctl
// launch`, found through the discovery registry and driven over loopback.

#include "ServerTesting.h"
#include "SimulatorSession.h"

#include "common/Discovery.h"
#include "common/JsonCoding.h"
#include "companion/models/FullSyncPayload.h"
#include "companion/models/ProbeResponses.h"

#include "testing/Files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <thread>

namespace tessik::probe {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using companion::CompanionMessage;
using companion::CompanionMessageType;
using companion::ProbeFullSyncPayload;
using companion::Received;
using testing::TestClient;

// Runs the sample app as a separate process with the probe loaded into it and judges the probe
// from outside: by its discovery record, its messages over a socket, its files and its log lines.
// The fixture starts the app in two ways. The client test goes through boot, install and launch
// and then reads the app's log file. The crash and log tests start the executable directly,
// because that way the ending signal and the standard error come back in the result. Files and
// registry records are looked up under the session's home, so they are shared by all runs within
// one test.
constexpr const char* kBundleId = simulator::testing::kSampleAppBundleId;

// Polls every 20 ms. The condition is tried once more after the deadline, so a change during the
// last sleep still counts, and a zero limit still gives one try. The limit is not a hard bound: a
// condition that blocks adds its own time.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
    for (auto deadline = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < deadline;) {
        if (condition()) return true;
        std::this_thread::sleep_for(20ms);
    }
    return condition();
}

using tessik::testing::readFile;

class ProbeEndToEndTest : public ::testing::Test {
protected:
    ProcessResult run(std::vector<std::string> arguments, const simulator::testing::Environment& extra = {},
                      std::chrono::milliseconds timeout = 30s) {
        return session_.run(std::move(arguments), extra, timeout);
    }

    // The order matters: the app is installed on the booted device and launched from there. The
    // ASSERT leaves only this helper, not the calling test, so a caller still has to check for
    // itself that the probe came up.
    void launchWithProbe() {
        EXPECT_EQ(session_.boot("iPhone 15").exitStatus, 0);
        EXPECT_EQ(session_.installSampleApp().exitStatus, 0);
        auto launched = session_.launchSampleApp();
        ASSERT_EQ(launched.exitStatus, 0) << launched.standardError;
    }

    // The sample app run directly with the probe preloaded, so its end can be observed.
    ProcessResult runAppDirectly(std::vector<std::string> arguments, simulator::testing::Environment extra,
                                 std::chrono::milliseconds timeout) {
        // The executable goes in front of the caller's arguments, so `{"--crash=segfault"}`
        // becomes the app's path followed by that flag.
        arguments.insert(arguments.begin(), simulator::testing::sampleAppBundle() + "/SampleShop");
        // Preloading makes the dynamic loader bring the probe into the process before the app's
        // own code runs. These assignments replace any value the caller passed under the same
        // names.
        extra["LD_PRELOAD"] = simulator::testing::probeLibrary();
        extra["SIMKIT_DEVICE_NAME"] = "iPhone 15";
        return run(std::move(arguments), extra, timeout);
    }

    fs::path appLog() const { return home_ / ".simkit" / "logs" / (std::string(kBundleId) + ".log"); }
    fs::path marker() const { return session_.readyMarker(); }

    simulator::testing::SimulatorSession session_{{.name = "probe-e2e",
                                                   .discoveryFolder = "registry",
                                                   .onRunFailure = [](const std::string& message) { ADD_FAILURE() << message; }}};
    // Members are initialised in the order of their declaration, so this has to stay below
    // `session_`.
    const fs::path& home_ = session_.home();
};

TEST_F(ProbeEndToEndTest, AClientFoundThroughTheRegistryIsServed) {
    launchWithProbe();
    ASSERT_TRUE(waitFor([&] { return fs::exists(marker()); })) << readFile(appLog());
    EXPECT_EQ(readFile(marker()), "ready");

    discovery::DirectoryRegistry registry(home_ / "registry");
    std::vector<discovery::ServiceRecord> services;
    // The condition also fills `services`, so the last browse's records remain for the lines
    // below, and success guarantees that `services[0]` exists.
    ASSERT_TRUE(waitFor([&] { return !(services = registry.browse("_tessik._tcp")).empty(); }));
    EXPECT_EQ(services[0].name, "iPhone 15");
    EXPECT_EQ(services[0].host, "127.0.0.1");

    auto client = std::make_unique<TestClient>(services[0]);
    // No command has been sent yet: the probe has to speak first. Heartbeats are not skipped here,
    // so one arriving ahead of the full sync would fail the test.
    auto first = client->next(10s);
    ASSERT_TRUE(first && first->hasMessage());
    ASSERT_EQ(first->message->type, CompanionMessageType::syncFull);
    auto sync = first->message->decodePayload<ProbeFullSyncPayload>();
    ASSERT_TRUE(sync.ok()) << sync.error().message;
    EXPECT_EQ(sync->appName, "Sample Shop");
    EXPECT_EQ(sync->appVersion, "1.4 (27)");
    EXPECT_EQ(sync->qaState.buildNumber, "27");
    // The checklist and the flow the app registered in its bundle.
    ASSERT_EQ(sync->qaState.results.size(), 2u);
    EXPECT_EQ(sync->qaState.results[0].title, "Sign in with the test account");
    EXPECT_EQ(sync->qaState.results[1].endpoints, (std::vector<std::string>{"/api/products", "/api/orders"}));
    ASSERT_TRUE(sync->recordedFlows);
    ASSERT_EQ(sync->recordedFlows->size(), 1u);
    EXPECT_EQ((*sync->recordedFlows)[0].name, "Sign in");
    EXPECT_EQ((*sync->recordedFlows)[0].steps.size(), 5u);
    EXPECT_EQ(sync->deviceName, "iPhone 15");
    EXPECT_FALSE(sync->userDefaultsEntries.empty());

    // A tagged line of the app becomes an event and still reaches its standard error.
    EXPECT_EQ(run({"xcrun", "simctl", "openurl", "booted", "sampleshop://cart"}).exitStatus, 0);
    // Heartbeats may fall between the link and its event and are skipped; any other message
    // arriving first fails the type check below.
    auto event = client->nextNonHeartbeat(10s);
    ASSERT_TRUE(event.has_value());
    ASSERT_EQ(event->type, CompanionMessageType::eventLog);
    auto entry = event->decodePayload<companion::TransferableLogEntry>();
    ASSERT_TRUE(entry.ok());
    // Opened, or ignored before sign-in: either way a tagged line of the app.
    EXPECT_TRUE(entry->level == "INFO" || entry->level == "WARN") << entry->level;
    EXPECT_EQ(entry->category, "DeepLink");
    // Only the ending is fixed, since the words before the link depend on which of the two cases
    // occurred.
    EXPECT_TRUE(entry->message.ends_with(" sampleshop://cart")) << entry->message;
    auto line = "[" + entry->level + "] DeepLink: " + entry->message;
    // The event and the log file travel separately, so the line may reach the file after the
    // client has its event.
    EXPECT_TRUE(waitFor([&] { return readFile(appLog()).find(line) != std::string::npos; })) << line;
    EXPECT_NE(readFile(appLog()).find("[TessikProbe] Listener ready"), std::string::npos);

    // The heartbeat comes every 5 seconds.
    std::optional<Received> beat;
    // Each try reads at most one message and drops it if it is not a heartbeat. The 7 s limit
    // leaves room for one full 5 s interval.
    ASSERT_TRUE(waitFor([&] {
        beat = client->next(100ms);
        return beat && beat->hasMessage() && beat->message->type == CompanionMessageType::heartbeat;
    }, 7s));

    auto command = CompanionMessage::empty(CompanionMessageType::commandPerfSnapshot);
    command.requestId = Uuid::random();
    client->send(command);
    auto reply = client->nextNonHeartbeat(10s);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->type, CompanionMessageType::responsePerfSnapshot);
    EXPECT_EQ(reply->requestId, command.requestId);
    auto perf = reply->decodePayload<companion::PerfSnapshotResponse>();
    ASSERT_TRUE(perf.ok());
    EXPECT_GT(perf->memoryMB, 0);

    // A second client is served beside the first (several TessikMCP instances share one
    // app), and the first still gets the replies to its own commands.
    TestClient second(services[0]);
    auto secondFirst = second.next(10s);
    ASSERT_TRUE(secondFirst && secondFirst->hasMessage());
    EXPECT_EQ(secondFirst->message->type, CompanionMessageType::syncFull);
    // A fresh id, so that a reply to the earlier command could not pass for this one.
    command.requestId = Uuid::random();
    client->send(command);
    reply = client->nextNonHeartbeat(10s);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ(reply->type, CompanionMessageType::responsePerfSnapshot);
    EXPECT_EQ(reply->requestId, command.requestId);
}

// Each row runs the app once. The segfault has to end in SIGSEGV and be reported under that name;
// the exception ends in SIGABRT, and its null name means only that the member must be present,
// whatever its value.
TEST_F(ProbeEndToEndTest, ACrashLeavesItsReportAndEndsTheAppByItsSignal) {
    struct Case {
        const char* kind;
        int signal;
        const char* type;
        const char* name;
    } const kCases[] = {
        {"segfault", SIGSEGV, "Signal", "SIGSEGV"},
        {"exception", SIGABRT, "NSException", nullptr},
    };
    auto report = home_ / "tessik_crash_com_tessik_SampleShop.json";
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.kind);
        // Both rows write to the same path, so a report left by the first would satisfy the
        // second. Removing a file that does not exist is no error, which the first round relies
        // on.
        fs::remove(report);
        fs::remove(marker());
        auto result = runAppDirectly({std::string("--crash=") + c.kind}, {}, 20s);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.signal, c.signal) << result.standardError;
        ASSERT_TRUE(fs::exists(report)) << result.standardError;
        auto parsed = json::parse(readFile(report));
        ASSERT_TRUE(parsed.ok());
        for (const char* member : {"type", "name", "reason", "stack", "screen", "lastRequest", "bundleId", "timestamp"})
            EXPECT_TRUE(parsed->contains(member)) << member;
        // With the eight names checked above, a size of eight means the report has no further
        // members.
        EXPECT_EQ(parsed->size(), 8u);
        EXPECT_EQ((*parsed)["type"], c.type);
        if (c.name != nullptr) {
            EXPECT_EQ((*parsed)["name"], c.name);
        }
        EXPECT_EQ((*parsed)["bundleId"], kBundleId);
    }
}

// The positions of `lines` in `text`, in order; fails when one is missing or out of order.
void expectInOrder(const std::string& text, const std::vector<std::string>& lines) {
    std::size_t from = 0;
    for (const auto& line : lines) {
        auto at = text.find(line, from);
        ASSERT_NE(at, std::string::npos) << "missing after position " << from << ": " << line << "\n" << text;
        // The search resumes behind the match, so a line listed twice must occur twice. Other text
        // may stand between matches.
        from = at + line.size();
    }
}

// Each search starts one character after the last match, so overlapping matches count too: "aa"
// occurs twice in "aaa".
std::size_t occurrences(const std::string& text, const std::string& line) {
    std::size_t count = 0;
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
    return count;
}

TEST_F(ProbeEndToEndTest, ALaunchLogsItsStartInOrder) {
    auto result = runAppDirectly({}, {}, 2500ms);
    const auto& log = result.standardError;
    // The order check below tolerates extra repeats, so single occurrence is checked separately.
    EXPECT_EQ(occurrences(log, "[TessikProbe] Bootstrap fired ("), 1u) << log;
    expectInOrder(log, {
        "[TessikProbe] Bootstrap fired (",
        "[TessikProbe] Injected into com.tessik.SampleShop",
        "(sync from +load).",
        "[TessikProbe] Injected into com.tessik.SampleShop",
        "(UIApplication launch).",
        "[TessikProbe] URLSessionConfiguration swizzle installed",
        "[TessikProbe] Network interceptor installed",
        "[TessikProbe] ScreenTracker installed",
        "[TessikProbe] Log capture installed",
        "[TessikProbe] Crash handler installed for com.tessik.SampleShop",
        "[TessikProbe] Bonjour listener started as \"iPhone 15\" on _tessik._tcp",
        "[TessikProbe] Listener ready",
        "[TessikProbe] Server started for com.tessik.SampleShop",
        "[TessikProbe] Server started for com.tessik.SampleShop",
    });
    // The second start finds the listener and leaves it alone.
    EXPECT_EQ(occurrences(log, "[TessikProbe] Listener ready"), 1u);
    EXPECT_EQ(readFile(marker()), "ready");
}

TEST_F(ProbeEndToEndTest, AnAppWithItsOwnCompanionServerGetsNoProbe) {
    auto result = runAppDirectly({}, {{"SAMPLE_APP_EMBED_COMPANION", "1"}}, 2500ms);
    // Running into the time limit is the expected outcome: the app stays alive when the probe
    // steps aside.
    EXPECT_TRUE(result.timedOut);
    EXPECT_NE(result.standardError.find("[TessikProbe] Real Tessik SDK detected \u2014 skipping probe."), std::string::npos)
        << result.standardError;
    EXPECT_EQ(result.standardError.find("Injected into"), std::string::npos);
    EXPECT_FALSE(fs::exists(marker()));
    EXPECT_TRUE(discovery::DirectoryRegistry(home_ / "registry").browse("_tessik._tcp").empty());
}

}  // namespace
}  // namespace tessik::probe
