#include "ClientTesting.h"
#include "FakeProbe.h"

#include "companion/CompanionConnection.h"
#include "companion/Frame.h"
#include "companion/models/Commands.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <future>
#include <thread>

namespace tessik::client {
namespace {

using namespace std::chrono_literals;
using namespace tessik::client::testing;
using tessik::testing::FakeProbe;

constexpr Milliseconds kGenerous = 5000ms;  // bounds a wait that should end much sooner
constexpr Milliseconds kShort = 150ms;      // a wait that is meant to run out

class ProbeLink : public ::testing::Test {
protected:
    ClientOptions options() {
        return {.registry = &registry_,
                .readyMarker = marker(),
                .markerWaitLimit = 300ms,
                .markerPollInterval = 10ms,
                .browseInterval = 10ms,
                .retryDelay = retryDelay_,
                .screenHTMLFallbackTimeout = 1000ms,
                .log = log_.sink(),
                .logEachMessage = true};
    }
    std::filesystem::path marker() const { return directory_.path() / "tessprobe_ready"; }

    // A probe advertised in the test's registry, with the marker written.
    std::unique_ptr<FakeProbe> startProbe(FakeProbe::RequestIds ids = FakeProbe::RequestIds::Echo) {
        return std::make_unique<FakeProbe>(FakeProbe::Options{
            .discoveryDirectory = registry_.directory(), .readyMarker = marker(), .requestIds = ids});
    }

    // A client connected and synced to `probe`.
    std::unique_ptr<TessikClient> connectedClient() {
        auto client = std::make_unique<TessikClient>(options());
        client->waitForConnection(kGenerous);
        EXPECT_TRUE(client->isConnected() && client->hasSynced());
        return client;
    }

    // What the clients of `probe` showed in their hellos, once one has (the fake syncs
    // without waiting for it).
    static std::vector<std::string> shownSecrets(const FakeProbe& probe) {
        for (int i = 0; i < 500 && probe.shownSecrets().empty(); ++i) std::this_thread::sleep_for(10ms);
        return probe.shownSecrets();
    }

    bool waitUntilSynced(TessikClient& client) {
        for (int i = 0; i < 500 && !(client.isConnected() && client.hasSynced()); ++i) std::this_thread::sleep_for(10ms);
        return client.isConnected() && client.hasSynced();
    }

    Milliseconds retryDelay_ = ClientOptions{}.retryDelay;
    TemporaryDirectory directory_;
    discovery::DirectoryRegistry registry_{directory_.path() / "discovery"};
    LogCapture log_;
};

TEST_F(ProbeLink, DiscoveryConnectionAndSyncReleaseTheWait) {
    auto probe = startProbe();
    probe->setSyncPayload(R"({"currentScreen":"Login","httpRequests":[]})");
    auto client = connectedClient();
    EXPECT_EQ(client->currentScreen(), "Login");
    EXPECT_TRUE(log_.contains("[tessik] Connected!"));
    EXPECT_TRUE(log_.contains("[tessik] Wait complete — synced: true, connected: true"));

    // A synchronised connection answers the next wait at once, silently, marker untouched.
    auto linesBefore = log_.lines().size();
    client->waitForConnection(kGenerous);
    EXPECT_EQ(log_.lines().size(), linesBefore);
    EXPECT_TRUE(std::filesystem::exists(marker()));
    EXPECT_EQ(probe->received().size(), 0u);
    // The probe serves only a client that shows its record's secret first.
    EXPECT_EQ(shownSecrets(*probe), std::vector<std::string>{probe->secret()});
}

// A direct address shows the secret of the probe advertised on that port.
TEST_F(ProbeLink, ADirectLinkShowsTheSecretOfTheProbeAdvertisedThere) {
    auto probe = startProbe();
    TessikClient client(options());
    client.connectDirectTCP("127.0.0.1", probe->port(), kGenerous);
    EXPECT_TRUE(client.hasSynced());
    EXPECT_EQ(shownSecrets(*probe), std::vector<std::string>{probe->secret()});
}

TEST_F(ProbeLink, WaitWithoutPeerRunsOutAndLaterPeerIsStillFound) {
    TessikClient client(options());
    client.waitForConnection(kShort);
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.hasSynced());
    EXPECT_TRUE(log_.contains("[tessik] Waiting for sync (up to 0s)..."));
    EXPECT_TRUE(log_.contains("[tessik] Wait complete — synced: false, connected: false"));

    // The browse stays active: a probe advertised afterwards is connected without a new wait.
    auto probe = startProbe();
    ASSERT_TRUE(probe->waitForConnections(1, kGenerous));
    for (int i = 0; i < 500 && !client.hasSynced(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(client.hasSynced());
}

// NOTE: after a relaunch the client took the oldest record (often the ended app's), dropped
// its browse and waited in vain. It now takes the newest and keeps a link by itself: when
// its probe goes, it finds the next one without being asked to wait.
TEST_F(ProbeLink, TheNewestProbeIsConnectedAndAnotherFoundWhenItGoes) {
    auto older = startProbe();
    std::this_thread::sleep_for(20ms);  // the records' times order the probes
    auto newer = startProbe();
    auto client = connectedClient();
    EXPECT_TRUE(newer->waitForConnections(1, kGenerous));
    EXPECT_FALSE(older->waitForConnections(1, 0ms));

    newer.reset();
    ASSERT_TRUE(older->waitForConnections(1, kGenerous));
    EXPECT_TRUE(waitUntilSynced(*client));
}

TEST_F(ProbeLink, ARecordNobodyAnswersIsPassedOver) {
    auto probe = startProbe();
    std::uint16_t closedPort = 0;
    {
        FakeProbe gone({});
        closedPort = gone.port();
    }
    std::this_thread::sleep_for(20ms);
    auto stale = registry_.advertise({std::string(companion::kBonjourType), "stale", "127.0.0.1", closedPort});
    ASSERT_TRUE(stale.ok());
    auto client = connectedClient();
    EXPECT_TRUE(probe->waitForConnections(1, 0ms));
    EXPECT_TRUE(log_.containsStartingWith("[tessik] Connection failed: "));
}

TEST_F(ProbeLink, ARegistryThatCannotBeTrustedIsABrowseFailure) {
    auto probe = startProbe();
    std::filesystem::permissions(registry_.directory(), std::filesystem::perms(0777));
    TessikClient client(options());
    client.waitForConnection(kShort);
    EXPECT_FALSE(client.isConnected());
    EXPECT_TRUE(log_.contains(fmt::format("[tessik] Browse failed: refusing the folder {}: writable by other users",
                                          registry_.directory().string())));
    EXPECT_EQ(probe->received().size(), 0u);
}

TEST_F(ProbeLink, SyncThatDoesNotDecodeLeavesTheWaitUnsynced) {
    auto probe = startProbe();
    probe->setSyncPayload(R"({"environmentState":{}})");
    TessikClient client(options());
    client.waitForConnection(500ms);
    EXPECT_TRUE(client.isConnected());
    EXPECT_FALSE(client.hasSynced());
    EXPECT_TRUE(log_.containsStartingWith("[tessik] Sync decode error: "));
}

TEST_F(ProbeLink, DirectTcpConnectsWithoutDiscovery) {
    FakeProbe probe({});  // neither advertised nor marked
    TessikClient client(options());
    client.connectDirectTCP("127.0.0.1", probe.port(), kGenerous);
    EXPECT_TRUE(client.isConnected());
    EXPECT_TRUE(client.hasSynced());
    EXPECT_TRUE(log_.contains(fmt::format("[tessik] Direct TCP connect to 127.0.0.1:{}...", probe.port())));
    EXPECT_TRUE(log_.contains("[tessik] Direct TCP — synced: true, connected: true"));
}

TEST_F(ProbeLink, DirectTcpToAClosedPortFails) {
    std::uint16_t closedPort = 0;
    {
        FakeProbe gone({});
        closedPort = gone.port();
    }
    TessikClient client(options());
    client.connectDirectTCP("127.0.0.1", closedPort, 300ms);
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.hasSynced());
    EXPECT_TRUE(log_.containsStartingWith("[tessik] Connection failed: "));
    EXPECT_TRUE(log_.contains("[tessik] Direct TCP — synced: false, connected: false"));
}

TEST_F(ProbeLink, RequestsWhileNotConnectedAnswerAtOnce) {
    TessikClient client(options());
    const std::function<std::string()> kRequests[] = {
        [&] { return client.requestFindElement("x", false, kGenerous); },
        [&] { return client.requestScreenText(kGenerous); },
        [&] { return client.requestScreenHTML(kGenerous); },
        [&] { return client.requestPerfSnapshot(kGenerous); },
        [&] { return client.requestAccessibilityAudit(kGenerous); },
        [&] { return client.requestWebViewConsole(std::nullopt, 10, kGenerous); },
        [&] { return client.requestTypeText("x", kGenerous); },
    };
    for (const auto& request : kRequests) EXPECT_EQ(request(), "Tessik not connected");
    EXPECT_EQ(client.requestScreenshot(kGenerous), (ScreenshotResult{"Tessik not connected", std::nullopt}));
    client.showOverlay("tap");
    EXPECT_FALSE(log_.containsStartingWith("[tessik] showOverlay"));
}

struct RequestCase {
    const char* name;
    const char* command;
    const char* replyType;
    std::string reply;
    std::function<std::string(TessikClient&)> call;
    std::string expected;
};

TEST_F(ProbeLink, EveryRequestKindGetsItsReplyText) {
    auto probe = startProbe();
    auto client = connectedClient();
    const RequestCase kCases[] = {
        {"find element", "command.findElement", "response.findElement",
         R"({"screen":"Home","query":"Go","results":[{"label":"Go","type":"Button","x":1,"y":2,"width":3,"height":4,"centerX":2,"centerY":4,"isButton":true}]})",
         [](TessikClient& c) { return c.requestFindElement("Go", true, kGenerous); },
         "Screen: Home\nFound 1 match(es) for \"Go\":\n  Button \"Go\" at (1,2) 3x4 center=(2,4) [BUTTON]"},
        {"screen text", "command.screenText", "response.screenText", R"({"screen":"Home","lines":["Hello"]})",
         [](TessikClient& c) { return c.requestScreenText(kGenerous); }, "Screen: Home\nVisible text (1 items):\n  Hello"},
        {"screen HTML", "command.screenHTML", "response.screenHTML",
         R"({"screen":"Page","html":"<p>Hi</p>","elementCount":1})",
         [](TessikClient& c) { return c.requestScreenHTML(kGenerous); }, "<p>Hi</p>"},
        {"screen HTML of an empty page", "command.screenHTML", "response.screenHTML",
         R"({"screen":"Blank","html":"","elementCount":0})",
         [](TessikClient& c) { return c.requestScreenHTML(kGenerous); }, "No data"},
        {"performance", "command.perfSnapshot", "response.perfSnapshot",
         R"({"fps":60,"memoryMB":10,"avgFPS":59.5,"peakMemoryMB":12,"screen":"Perf"})",
         [](TessikClient& c) { return c.requestPerfSnapshot(kGenerous); },
         "Screen: Perf\nCurrent FPS: 60.0\nAverage FPS: 59.5\nMemory: 10.0 MB\nPeak Memory: 12.0 MB"},
        {"accessibility audit", "command.accessibilityAudit", "response.accessibilityAudit",
         R"({"screen":"Audit","issues":[],"issueCount":0})",
         [](TessikClient& c) { return c.requestAccessibilityAudit(kGenerous); },
         "Screen: Audit\nAccessibility Audit: PASS — No issues found"},
        {"web-view console", "command.getWebViewConsole", "response.webViewConsole", R"({"entries":[],"totalCount":0})",
         [](TessikClient& c) { return c.requestWebViewConsole("error", 20, kGenerous); },
         "No WebView console entries captured.\nNote: Console capture requires WKWebView instances in the app."},
        {"type text", "command.typeText", "response.typeText", R"({"success":true,"message":"Typed"})",
         [](TessikClient& c) { return c.requestTypeText("hello", kGenerous); }, "OK: Typed"},
        {"a reply that does not decode", "command.screenText", "response.screenText", R"({"screen":"Home"})",
         [](TessikClient& c) { return c.requestScreenText(kGenerous); }, "Screen text decode failed"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        probe->answer(c.command, c.replyType, c.reply);
        EXPECT_EQ(c.call(*client), c.expected);
    }
    EXPECT_EQ(client->currentScreen(), "Audit");  // the last reply that named a screen

    // The parameters travel as the command's payload.
    auto find = probe->waitForReceived("command.findElement", kShort);
    ASSERT_TRUE(find);
    EXPECT_EQ(stringFromBytes(find->payload), R"({"text":"Go","exact":true})");
    EXPECT_TRUE(find->requestId.has_value());
    auto console = probe->waitForReceived("command.getWebViewConsole", kShort);
    EXPECT_EQ(json::parse(stringFromBytes(console->payload)).value(), json::parse(R"({"level":"error","limit":20})").value());
    EXPECT_EQ(stringFromBytes(probe->waitForReceived("command.typeText", kShort)->payload), R"({"text":"hello"})");
    EXPECT_EQ(stringFromBytes(probe->waitForReceived("command.screenText", kShort)->payload), "");
}

TEST_F(ProbeLink, ScreenshotCarriesItsImageOnlyWhenTheReplyDecodes) {
    auto probe = startProbe();
    auto client = connectedClient();
    probe->answer("command.requestScreenshot", "response.screenshot", R"({"screen":"Shot","base64PNG":"AAAA"})");
    EXPECT_EQ(client->requestScreenshot(kGenerous),
              (ScreenshotResult{"Screen: Shot\nScreenshot captured (4 bytes base64)", "AAAA"}));
    probe->answer("command.requestScreenshot", "response.screenshot", R"({"screen":"Shot"})");
    EXPECT_EQ(client->requestScreenshot(kGenerous), (ScreenshotResult{"Screenshot decode failed", std::nullopt}));
}

TEST_F(ProbeLink, SilentProbeGivesEachKindsTimeOutText) {
    auto probe = startProbe();
    auto client = connectedClient();
    struct Case {
        std::function<std::string()> call;
        std::string expected;
    };
    const Case kCases[] = {
        {[&] { return client->requestFindElement("x", false, kShort); }, "Find element timed out"},
        {[&] { return client->requestScreenText(kShort); }, "Screen text timed out"},
        {[&] { return client->requestPerfSnapshot(kShort); }, "Perf snapshot timed out"},
        {[&] { return client->requestAccessibilityAudit(kShort); }, "Accessibility audit timed out"},
        {[&] { return client->requestWebViewConsole(std::nullopt, 5, kShort); }, "WebView console request timed out"},
        {[&] { return client->requestTypeText("x", kShort); }, "Probe type_text timed out"},
        {[&] { return client->requestScreenshot(kShort).text; }, "Screenshot timed out"},
    };
    for (const auto& c : kCases) EXPECT_EQ(c.call(), c.expected);
    // Without a level the console command carries only its limit.
    EXPECT_EQ(stringFromBytes(probe->waitForReceived("command.getWebViewConsole", kShort)->payload), R"({"limit":5})");
}

TEST_F(ProbeLink, ScreenHtmlFallsBackToScreenText) {
    auto probe = startProbe();
    auto client = connectedClient();
    probe->answer("command.screenText", "response.screenText", R"({"screen":"Home","lines":["Fallback"]})");
    EXPECT_EQ(client->requestScreenHTML(kShort), "Screen: Home\nVisible text (1 items):\n  Fallback");
    EXPECT_TRUE(log_.containsStartingWith("[tessik] screen_html timed out after "));
    EXPECT_TRUE(probe->waitForReceived("command.screenHTML", kShort));
}

// A reply that comes after its request gave up never answers the next request of its kind.
TEST_F(ProbeLink, LateReplyDoesNotAnswerTheNextRequest) {
    for (auto ids : {FakeProbe::RequestIds::Echo, FakeProbe::RequestIds::Omit}) {
        SCOPED_TRACE(ids == FakeProbe::RequestIds::Echo ? "tagged replies" : "untagged replies");
        auto probe = startProbe(ids);
        auto client = connectedClient();
        const std::string stale = R"({"screen":"Stale","lines":[]})";
        const std::string fresh = R"({"screen":"Fresh","lines":[]})";

        EXPECT_EQ(client->requestScreenText(kShort), "Screen text timed out");
        auto first = probe->waitForReceived("command.screenText", kShort);
        ASSERT_TRUE(first);
        auto late = [&] {
            probe->send("response.screenText", stale,
                        ids == FakeProbe::RequestIds::Echo ? first->requestId : std::nullopt);
        };
        if (ids == FakeProbe::RequestIds::Omit) {
            // Untagged, it can only be told apart when it arrives while nobody waits.
            auto seen = log_.count("[tessik] Received: responseScreenText");
            late();
            ASSERT_TRUE(log_.waitFor("[tessik] Received: responseScreenText", seen + 1));
        }

        auto second = std::async(std::launch::async, [&] { return client->requestScreenText(kGenerous); });
        auto command = probe->waitForReceived("command.screenText", kGenerous, 2);
        ASSERT_TRUE(command);
        if (ids == FakeProbe::RequestIds::Echo) late();  // tagged: even while the next one waits
        probe->send("response.screenText", fresh, command->requestId);
        EXPECT_EQ(second.get(), "Screen: Fresh\nVisible text (0 items):");
        EXPECT_EQ(client->currentScreen(), "Fresh");
        probe.reset();
        client.reset();
    }
}

TEST_F(ProbeLink, BrokenStreamEndsTheConnectionAndTheNextWaitReconnects) {
    struct Case {
        const char* name;
        std::function<void(FakeProbe&)> breakIt;
        std::string logLine;
    };
    auto header = [](std::uint32_t length) {
        auto bytes = companion::frameHeader(length);
        return std::string(bytes.begin(), bytes.end());
    };
    const Case kCases[] = {
        {"length over the limit", [&](FakeProbe& p) { p.sendBytes(header(50'000'001)); },
         "[tessik] Bad length: 50000001, closing the connection"},
        {"end of stream between frames", [](FakeProbe& p) { p.closeConnection(); }, "[tessik] Connection closed"},
        {"end of stream inside a body",
         [&](FakeProbe& p) {
             p.sendBytes(header(100) + R"({"type":)");
             p.closeConnection();
         },
         "[tessik] Connection closed"},
    };
    // The broken probe is not connected again by itself before the next wait.
    retryDelay_ = 60s;
    auto probe = startProbe();
    auto client = connectedClient();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        c.breakIt(*probe);
        for (int i = 0; i < 500 && client->isConnected(); ++i) std::this_thread::sleep_for(10ms);
        EXPECT_FALSE(client->isConnected());
        EXPECT_TRUE(log_.contains(c.logLine));
        EXPECT_EQ(client->requestScreenText(kGenerous), "Tessik not connected");

        client->waitForConnection(kGenerous);
        EXPECT_TRUE(client->isConnected());
        EXPECT_TRUE(client->hasSynced());
    }
}

TEST_F(ProbeLink, EnvelopesOutsideTheKindSet) {
    auto probe = startProbe();
    auto client = connectedClient();
    // A kind the protocol module lacks, payload not Base64: logged and dropped, reading goes on.
    std::string body = R"({"type":"response.perfSnapshot","payload":"%%%","timestamp":1})";
    auto frame = companion::encodeFrame(body);
    probe->sendBytes(*frame);
    // Frames of length zero carry nothing: each is logged and passed over.
    probe->sendBytes(std::string(8, '\0'));
    probe->send("event.log", jsonText(logEntry("after")));
    for (int i = 0; i < 500 && client->state().logEntries.empty(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(client->state().logEntries.size(), 1u);
    EXPECT_TRUE(log_.containsStartingWith(fmt::format("[tessik] Decode error ({} bytes): ", body.size())));
    EXPECT_EQ(log_.count("[tessik] Bad length: 0, skipping"), 2u);
    EXPECT_TRUE(client->isConnected());
}

TEST_F(ProbeLink, OverlayAndTypedCommandsGoOutWithoutWaiting) {
    auto probe = startProbe();
    auto client = connectedClient();
    client->showOverlay("tap");
    client->showOverlay("verify", "Login shown", true);
    Uuid environment = Uuid::random();
    client->sendCommand(companion::CompanionMessageType::commandSwitchEnvironment,
                        companion::SwitchEnvironmentCommand{environment});
    client->sendRawCommand("command.hideOverlay", json::Json::object());

    auto overlay = probe->waitForReceived("command.showOverlay", kGenerous, 2);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(stringFromBytes(overlay->payload), R"({"category":"verify","detail":"Login shown","passed":true})");
    EXPECT_EQ(stringFromBytes(probe->waitForReceived("command.showOverlay", kShort)->payload), R"({"category":"tap"})");
    auto switched = probe->waitForReceived("command.switchEnvironment", kGenerous);
    ASSERT_TRUE(switched);
    EXPECT_EQ(stringFromBytes(switched->payload), fmt::format(R"({{"environmentId":"{}"}})", environment.toString()));
    EXPECT_EQ(probe->waitForReceived("command.hideOverlay", kGenerous)->payload, Bytes{});
    EXPECT_TRUE(log_.contains("[tessik] showOverlay: tap / -"));
    EXPECT_TRUE(log_.contains("[tessik] showOverlay: verify / Login shown"));
}

#if !defined(__SANITIZE_ADDRESS__)
// The connection holds the reader's handler; a handler that held the connection in turn
// kept both alive after the client was gone (tens of kilobytes each). The sanitizer run
// checks this as a leak; here the heap in use must not grow with each client.
TEST_F(ProbeLink, DestroyedClientsLeaveNoConnectionBehind) {
    auto probe = startProbe();
    auto connectAndDestroy = [&](std::size_t times) {
        for (std::size_t i = 0; i < times; ++i) connectedClient();
    };
    connectAndDestroy(2);  // first-use allocations of the libraries
    auto inUse = [] { return ::mallinfo2().uordblks; };
    auto before = inUse();
    constexpr std::size_t kClients = 20;
    connectAndDestroy(kClients);
    auto after = inUse();
    EXPECT_LT(after, before + kClients * 16 * 1024) << "grew by " << (after - before) << " bytes";
}
#endif

TEST_F(ProbeLink, ForceDisconnectDropsLinkAndMarkerButKeepsTheCache) {
    auto probe = startProbe();
    probe->setSyncPayload(R"({"currentScreen":"Kept"})");
    auto client = connectedClient();
    client->forceDisconnect();
    EXPECT_FALSE(client->isConnected());
    EXPECT_FALSE(client->hasSynced());
    EXPECT_FALSE(std::filesystem::exists(marker()));
    EXPECT_EQ(client->currentScreen(), "Kept");
    client->sendCommand(companion::CompanionMessageType::commandSwitchEnvironment,
                        companion::SwitchEnvironmentCommand{Uuid::random()});
    client->forceDisconnect();  // twice is harmless, a missing marker included

    // Without the marker the next wait polls for it until its limit, then browses as usual.
    client->waitForConnection(kGenerous);
    EXPECT_TRUE(client->hasSynced());
}

}  // namespace
}  // namespace tessik::client
