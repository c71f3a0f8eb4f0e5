// The client's link to the probe: discovery, direct connections, reconnecting, and what
// ending a client or a link leaves behind.

#include "ProbeLink.h"

#include "companion/CompanionConnection.h"
#include "companion/Frame.h"
#include "companion/models/Commands.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <future>
#include <thread>

namespace tessik::client {
namespace {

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
    // The probe serves only a client that proves its record's secret first.
    EXPECT_EQ(hellos(*probe), std::vector<bool>{true});
}

// A direct address proves the secret of the probe advertised on that port.
TEST_F(ProbeLink, ADirectLinkProvesTheSecretOfTheProbeAdvertisedThere) {
    auto probe = startProbe();
    TessikClient client(options());
    EXPECT_TRUE(client.connectDirectTCP("127.0.0.1", probe->port(), kGenerous).synced);
    EXPECT_TRUE(client.hasSynced());
    EXPECT_EQ(hellos(*probe), std::vector<bool>{true});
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

// Mended fault: a wait went on for its whole time although the registry could not be listed,
// and the reason given was the probe's. The wait now ends with the browse (an hour's wait
// returns), and the link's problem is the registry's.
TEST_F(ProbeLink, ARegistryThatCannotBeTrustedIsABrowseFailureThatEndsTheWait) {
    auto probe = startProbe();
    std::filesystem::permissions(registry_.directory(), std::filesystem::perms(0777));
    TessikClient client(options());
    client.waitForConnection(std::chrono::hours(1));
    EXPECT_FALSE(client.isConnected());
    auto reason = fmt::format("refusing the folder {}: writable by other users", registry_.directory().string());
    EXPECT_TRUE(log_.contains("[tessik] Browse failed: " + reason));
    EXPECT_EQ(client.discoveryFailure(), reason);
    EXPECT_EQ(client.linkProblem(), "discovery failed: " + reason);
    EXPECT_EQ(probe->received().size(), 0u);

    // A registry trusted again is browsed by the next wait.
    std::filesystem::permissions(registry_.directory(), std::filesystem::perms::owner_all);
    client.waitForConnection(kGenerous);
    EXPECT_TRUE(client.hasSynced());
    EXPECT_EQ(client.discoveryFailure(), std::nullopt);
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

TEST_F(ProbeLink, DirectTcpConnectsWithoutBrowsingOrMarker) {
    FakeProbe probe({.discoveryDirectory = registry_.directory()});  // advertised, not marked
    TessikClient client(options());
    EXPECT_TRUE(client.connectDirectTCP("127.0.0.1", probe.port(), kGenerous).synced);
    EXPECT_TRUE(client.isConnected());
    EXPECT_TRUE(client.hasSynced());
    EXPECT_TRUE(log_.contains(fmt::format("[tessik] Direct TCP connect to 127.0.0.1:{}...", probe.port())));
    EXPECT_TRUE(log_.contains("[tessik] Direct TCP — synced: true, connected: true"));
}

// Mended: a direct connect went ahead without a secret to prove, to a port nobody or another
// account held, and failed with no reason given. Now nothing is tried then, and the reason is
// told; one probe advertised gives the secret when no app is named.
TEST_F(ProbeLink, ADirectConnectWithoutASecretOrAListenerOfOursTriesNothingAndSaysWhy) {
    std::uint16_t closedPort = 0;
    {
        FakeProbe gone({});
        closedPort = gone.port();
    }
    TessikClient client(options());
    const auto noApp = "no bundleId was given, and no app with TessikProbe is advertised to take its secret from";
    EXPECT_EQ(client.connectDirectTCP("127.0.0.1", closedPort, 300ms).problem, noApp);
    EXPECT_EQ(client.connectDirectTCP("127.0.0.1", closedPort, 300ms, std::string("com.example.shop")).problem,
              "no probe of com.example.shop is advertised, so there is no secret to prove to it");
    auto first = startProbe();
    auto second = startProbe();
    EXPECT_EQ(client.connectDirectTCP("127.0.0.1", closedPort, 300ms).problem,
              "no bundleId was given, and 2 apps with TessikProbe are advertised: name the app with bundleId");
    second.reset();
    EXPECT_EQ(client.connectDirectTCP("127.0.0.1", closedPort, 300ms).problem,
              fmt::format("nothing listens on port {}", closedPort));
    EXPECT_EQ(client.connectDirectTCP("localhost.example", closedPort, 300ms).problem,
              "localhost.example is no loopback address of this machine, whose listener could be checked");
    EXPECT_FALSE(client.isConnected());
    EXPECT_FALSE(client.hasSynced());
    EXPECT_TRUE(first->hellos().empty()) << "nothing was sent";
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

TEST_F(ProbeLink, ForceDisconnectDropsTheLinkButKeepsTheCache) {
    auto probe = startProbe();
    probe->setSyncPayload(R"({"currentScreen":"Kept"})");
    auto client = connectedClient();
    client->forceDisconnect();
    EXPECT_FALSE(client->isConnected());
    EXPECT_FALSE(client->hasSynced());
    EXPECT_EQ(client->currentScreen(), "Kept");
    client->sendCommand(companion::CompanionMessageType::commandSwitchEnvironment,
                        companion::SwitchEnvironmentCommand{Uuid::random()});
    client->forceDisconnect();  // twice is harmless

    client->waitForConnection(kGenerous);
    EXPECT_TRUE(client->hasSynced());
}

// Runs `wait` on a thread of its own; whether it ended within `bound`, a bound far below the
// wait's own limits, so that only what the wait watches can have ended it.
bool endsWithin(Milliseconds bound, const std::function<void()>& wait) {
    auto waiting = std::async(std::launch::async, wait);
    return waiting.wait_for(bound) == std::future_status::ready;
}

constexpr Milliseconds kWaitLimit = 8000ms;   // what the tool routing and the start-up wait use
// Far below the limit, far above a local sync and a starting app's grace.
constexpr Milliseconds kWellBefore = 4000ms;

// Mended: one instance's forced disconnect deleted the user's one readiness marker while the
// app ran on, and every other instance's next wait polled for it its full limit, even with
// its own link synced.
TEST_F(ProbeLink, OneInstancesDisconnectCostsNoOtherInstanceItsWait) {
    auto probe = startProbe();
    auto agent = connectedClient();
    agent->forceDisconnect();
    EXPECT_TRUE(std::filesystem::exists(marker())) << "the probe's marker is left to the probe";

    // Another instance starting now (the library's fetch) waits for its own link alone.
    TessikClient fetch(options());
    EXPECT_TRUE(endsWithin(kWellBefore, [&] { fetch.waitForConnection(kWaitLimit); })) << "ended by its own sync";
    EXPECT_TRUE(fetch.hasSynced());
}

// Mended: with no app at all a wait polled for the marker, then waited for a sync that could
// not come: 13 s for the usual 8, past the library fetch's whole limit.
TEST_F(ProbeLink, AWaitWithNothingToConnectToEndsAtOnce) {
    TessikClient client(options());
    EXPECT_TRUE(endsWithin(kWellBefore, [&] { client.waitForConnection(kWaitLimit); }));
    EXPECT_FALSE(client.isConnected());
    EXPECT_EQ(client.linkProblem(), "no app with TessikProbe is running");

    // Neither does a probe that refuses every connection hold it.
    std::uint16_t closedPort = 0;
    {
        FakeProbe gone({});
        closedPort = gone.port();
    }
    auto stale = registry_.advertise({std::string(companion::kBonjourType), "stale", "127.0.0.1", closedPort});
    ASSERT_TRUE(stale.ok());
    EXPECT_TRUE(endsWithin(kWellBefore, [&] { client.waitForConnection(kWaitLimit); }));
    EXPECT_FALSE(client.isConnected());
}

// Right after a launch the app's probe may not be advertised yet: that wait goes on for it.
TEST_F(ProbeLink, AWaitForALaunchedAppWaitsForItsProbeToAppear) {
    TessikClient client(options());
    std::unique_ptr<FakeProbe> probe;
    std::thread starting([&] {
        std::this_thread::sleep_for(300ms);
        probe = startProbe();
    });
    client.waitForConnection(kGenerous, ProbeExpected::launching);
    starting.join();
    EXPECT_TRUE(client.hasSynced());
}

// Mended: past the probe's bound each newcomer replaced the oldest client, which came back
// and replaced the next. A client turned away now says so and stays away for a while.
TEST_F(ProbeLink, AClientTurnedAwayBacksOffAndSaysWhy) {
    auto probe = startProbe();
    probe->setSyncPayload(std::nullopt);
    ClientOptions turnedAwayOptions = options();
    turnedAwayOptions.busyRetryDelay = 60s;
    TessikClient client(turnedAwayOptions);
    std::thread probeSide([&] {
        ASSERT_TRUE(probe->waitForConnections(1, kGenerous));
        hellos(*probe);  // the hello came: the probe answers it
        probe->send("event.busy", R"({"maxClients":8})");
        probe->closeConnection();
    });
    EXPECT_TRUE(endsWithin(kWellBefore, [&] { client.waitForConnection(kWaitLimit); }));
    probeSide.join();
    EXPECT_FALSE(client.isConnected());
    EXPECT_TRUE(client.isTurnedAway());
    EXPECT_EQ(
        client.linkProblem(),
        "the app turned this TessikMCP away: it serves 8 clients already (tried again every 60s); close one of them "
        "(another TessikMCP, say) to make room");
    EXPECT_TRUE(log_.contains("[tessik] Turned away: the app serves 8 clients already; trying again in 60s"));
    EXPECT_FALSE(probe->waitForConnections(2, 300ms)) << "no new attempt before the delay";

    // A wait asks again at once; a probe with a place free then serves it.
    probe->setSyncPayload(R"({"currentScreen":"Home"})");
    client.waitForConnection(kGenerous);
    EXPECT_TRUE(client.hasSynced());
    EXPECT_FALSE(client.isTurnedAway());
}

}  // namespace
}  // namespace tessik::client
