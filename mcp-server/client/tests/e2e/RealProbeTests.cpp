// The client against the real probe inside the sample app, launched through the stand-in
// simulator tools, found through the discovery registry.

#include "ClientTesting.h"
#include "PortForwarder.h"
#include "SimulatorSession.h"

#include "common/Base64.h"
#include "common/Process.h"
#include "companion/CompanionConnection.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <thread>

namespace tessik::client {
namespace {

using namespace std::chrono_literals;
using namespace tessik::client::testing;

// Width and height from a PNG's header chunk; nothing when the bytes are no PNG.
std::optional<std::pair<std::uint32_t, std::uint32_t>> pngSize(const Bytes& png) {
    static constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (png.size() < 24 || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin())) return std::nullopt;
    if (std::string(png.begin() + 12, png.begin() + 16) != "IHDR") return std::nullopt;
    auto bigEndian = [&](std::size_t at) {
        return std::uint32_t(png[at]) << 24 | std::uint32_t(png[at + 1]) << 16 | std::uint32_t(png[at + 2]) << 8 | png[at + 3];
    };
    return std::pair{bigEndian(16), bigEndian(20)};
}

class RealProbe : public ::testing::Test {
protected:
    std::filesystem::path discoveryDirectory() const { return *session_.discoveryDirectory(); }

    void launchSampleAppWithProbe() {
        auto udid = session_.firstDeviceUdid();
        ASSERT_TRUE(udid.has_value());
        udid_ = *udid;
        ASSERT_EQ(session_.boot(udid_).exitStatus, 0);
        ASSERT_EQ(session_.installSampleApp().exitStatus, 0);
        auto launched = session_.launchSampleApp();
        ASSERT_EQ(launched.exitStatus, 0) << launched.standardError;
    }

    // One action of the accessibility stand-in on the booted device.
    void axe(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "axe");
        arguments.insert(arguments.end(), {"--udid", udid_});
        auto result = session_.run(arguments);
        ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    }

    simulator::testing::SimulatorSession session_{{.name = "tessik-client",
                                                   .discoveryFolder = "discovery",
                                                   .onRunFailure = [](const std::string& message) { ADD_FAILURE() << message; }}};
    LogCapture log_;
    std::string udid_;
};

TEST_F(RealProbe, ClientFindsSyncsAndAsks) {
    launchSampleAppWithProbe();
    discovery::DirectoryRegistry registry(discoveryDirectory());
    TessikClient client({.registry = &registry, .log = log_.sink()});
    client.waitForConnection(8000ms, ProbeExpected::launching);
    ASSERT_TRUE(client.isConnected());
    ASSERT_TRUE(client.hasSynced()) << "the probe's full sync did not decode";
    EXPECT_TRUE(log_.containsStartingWith("[tessik] Synced: "));

    // A request whose reply kind the protocol module lacks, answered with the request id.
    // The sign-in screen showed before screen tracking was installed, and is named all the same.
    auto performance = client.requestPerfSnapshot(3000ms);
    EXPECT_TRUE(performance.starts_with("Screen: Sample App.Login\n")) << performance;
    EXPECT_NE(performance.find("\nCurrent FPS: "), std::string::npos) << performance;
    EXPECT_TRUE(log_.contains("[tessik] Wait complete — synced: true, connected: true"));

    // The sample app opens on its sign-in screen.
    auto text = client.requestScreenText(3000ms);
    EXPECT_TRUE(text.starts_with("Screen: Sample App.Login\n")) << text;
    EXPECT_NE(text.find("\n  Welcome back"), std::string::npos) << text;
    EXPECT_NE(text.find("\n  Sign In"), std::string::npos) << text;

    // The key window at the screen's scale: the default 390 by 844 points at 2 pixels each.
    auto screenshot = client.requestScreenshot(5000ms);
    ASSERT_TRUE(screenshot.imageBase64.has_value()) << screenshot.text;
    EXPECT_NE(screenshot.text.find("Screenshot captured ("), std::string::npos) << screenshot.text;
    auto png = base64Decode(*screenshot.imageBase64);
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(pngSize(*png), (std::pair<std::uint32_t, std::uint32_t>{780, 1688}));
}

TEST_F(RealProbe, TheNextScreenIsNamedAfterSigningIn) {
    launchSampleAppWithProbe();
    discovery::DirectoryRegistry registry(discoveryDirectory());
    TessikClient client({.registry = &registry, .log = log_.sink()});
    client.waitForConnection(8000ms, ProbeExpected::launching);
    ASSERT_TRUE(client.hasSynced());

    axe({"tap", "--id", "login.email"});
    axe({"type", "ann@example.com"});
    axe({"tap", "--id", "login.password"});
    axe({"type", "secret"});
    axe({"tap", "--id", "login.signIn"});

    // The product list appears once the sign-in answer has come back on the main loop.
    std::string text;
    for (auto deadline = std::chrono::steady_clock::now() + 5s; std::chrono::steady_clock::now() < deadline;) {
        text = client.requestScreenText(3000ms);
        if (text.find("Product List") != std::string::npos) break;
        std::this_thread::sleep_for(50ms);
    }
    auto firstLine = text.substr(0, text.find('\n'));
    EXPECT_EQ(firstLine, "Screen: Sample App.Product List") << text;
}

// Mended: a direct address showed the secret of the record advertised on that port. Behind
// a tunnel the port is the tunnel's, no record names it, and the probe refused the empty
// secret. The tested app's record, found by its bundle identifier, gives it.
TEST_F(RealProbe, AUsbTunnelReachesTheProbeOfTheTestedApp) {
    launchSampleAppWithProbe();
    discovery::DirectoryRegistry registry(discoveryDirectory());
    // The app has just started: its probe advertises itself once it listens.
    auto advertised = registry.browse(companion::kBonjourType);
    for (int i = 0; i < 200 && advertised.empty(); ++i) {
        std::this_thread::sleep_for(50ms);
        advertised = registry.browse(companion::kBonjourType);
    }
    ASSERT_EQ(advertised.size(), 1u);
    EXPECT_EQ(advertised[0].bundleId, simulator::testing::kSampleAppBundleId);
    PortForwarder tunnel(advertised[0].port);
    ASSERT_NE(tunnel.port(), 0) << "the forwarder did not start";

    TessikClient client({.registry = &registry, .log = log_.sink()});
    client.connectDirectTCP("127.0.0.1", tunnel.port(), 8000ms, std::string(simulator::testing::kSampleAppBundleId));
    ASSERT_TRUE(client.isConnected() && client.hasSynced());
    auto text = client.requestScreenText(3000ms);
    EXPECT_TRUE(text.starts_with("Screen: Sample App.Login\n")) << text;

    // Another app's tunnel gets no proof of this one's secret: nothing is tried.
    TessikClient stranger({.registry = &registry, .log = log_.sink()});
    auto other = stranger.connectDirectTCP("127.0.0.1", tunnel.port(), 3000ms, std::string("com.example.other"));
    EXPECT_FALSE(other.synced);
    EXPECT_EQ(other.problem, "no probe of com.example.other is advertised, so there is no secret to prove to it");
    EXPECT_FALSE(stranger.hasSynced());
}

// Mended: the probe serves 8 clients; with more, each newcomer replaced the oldest, which
// came back and replaced the next, so every link churned (30 full syncs in 10 s). Now the
// first 8 keep their links, and the others are told at once that they are turned away.
TEST_F(RealProbe, ElevenInstancesLeaveTheFirstEightTheirLinks) {
    launchSampleAppWithProbe();
    discovery::DirectoryRegistry registry(discoveryDirectory());
    constexpr std::size_t kServed = 8;
    constexpr std::size_t kInstances = 11;
    std::vector<std::unique_ptr<LogCapture>> logs;
    std::vector<std::unique_ptr<TessikClient>> clients;
    for (std::size_t i = 0; i < kInstances; ++i) {
        logs.push_back(std::make_unique<LogCapture>());
        // Those turned away try again often, so that any churn they caused would show.
        clients.push_back(std::make_unique<TessikClient>(
            ClientOptions{.registry = &registry, .busyRetryDelay = 100ms, .log = logs.back()->sink()}));
        clients.back()->waitForConnection(8000ms, ProbeExpected::launching);
        SCOPED_TRACE(i);
        if (i < kServed) {
            EXPECT_TRUE(clients.back()->hasSynced());
        } else {
            EXPECT_FALSE(clients.back()->isConnected());
            EXPECT_TRUE(clients.back()->isTurnedAway());
        }
    }
    // A while of retries by the three turned away.
    for (std::size_t i = kServed; i < kInstances; ++i)
        EXPECT_TRUE(logs[i]->waitFor("[tessik] Turned away: the app serves 8 clients already; trying again in 0.1s", 5));
    for (std::size_t i = 0; i < kServed; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(clients[i]->isConnected() && clients[i]->hasSynced());
        EXPECT_EQ(logs[i]->count("[tessik] Connected!"), 1u) << "never knocked off";
        EXPECT_FALSE(logs[i]->contains("[tessik] Connection closed"));
    }
    auto text = clients[0]->requestScreenText(3000ms);
    EXPECT_TRUE(text.starts_with("Screen: Sample App.Login\n")) << text;
}

}  // namespace
}  // namespace tessik::client
