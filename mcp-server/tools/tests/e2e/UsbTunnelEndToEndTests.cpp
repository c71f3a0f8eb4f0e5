// The switch to a device behind the USB tunnel, as an agent asks for it: one TessikMCP over
// standard I/O from the shipped tree, the sample app with its probe on the simulator
// stand-in, and on the tunnel's port whatever the case puts there. Each case has a network
// of its own, so the tunnel's fixed port is its alone (root only, as is playing another
// account).

#include "PortForwarder.h"
#include "SimulatorSession.h"
#include "AdvertisedProbes.h"

#include "common/Discovery.h"
#include "companion/CompanionConnection.h"
#include "support/PipedProcess.h"
#include "testing/AnotherAccount.h"
#include "testing/PrivateLoopback.h"
#include "testing/UnusedPort.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace tessik::mcp {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using simulator::testing::SimulatorSession;

constexpr std::uint16_t kTunnelPort = 54321;
constexpr uid_t kOtherAccount = 4396;
constexpr char kConnected[] = "Connected via USB tunnel";

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Everything `fd` receives until it closes or `quiet` passes without a byte.
std::string readUntilQuiet(int fd, std::chrono::milliseconds quiet) {
    std::string received;
    char buffer[65536];
    for (pollfd watched{fd, POLLIN, 0}; ::poll(&watched, 1, static_cast<int>(quiet.count())) > 0;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        received.append(buffer, static_cast<std::size_t>(got));
    }
    return received;
}

class UsbTunnelEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "only root can play another account and give a case its own network";
        ASSERT_TRUE(tessik::testing::takePrivateLoopback());
        auto udid = session_.launchSampleAppWithProbe();
        ASSERT_TRUE(udid.has_value());
        probes_ = e2e::advertisedProbes(session_);
        ASSERT_EQ(probes_.size(), 1u) << "the sample app's probe advertises itself";
    }

    const discovery::ServiceRecord& probe() const { return probes_.front(); }
    std::filesystem::path errorFile() const { return session_.home() / "tessik-mcp.log"; }

    // TessikMCP as an agent starts it, initialised.
    void startServer() {
        std::vector<std::pair<std::string, std::string>> variables;
        for (const auto& [name, value] : session_.environment())
            if (value) variables.emplace_back(name, *value);
        variables.emplace_back("TESSIK_PORT", std::to_string(tessik::testing::unusedLoopbackPort()));
        server_.emplace(tessik::testing::PipedProcess::Options{
            .program = TESSIK_MCP_BINARY, .environment = variables, .errorFile = errorFile().string()});
        ask("initialize", {{"protocolVersion", "2025-03-26"}, {"capabilities", Json::object()},
                           {"clientInfo", {{"name", "usb-e2e"}, {"version", "1"}}}});
    }

    void stopServer() { server_.reset(); }

    // The tool's one text answer.
    std::string tool(const std::string& name, const Json& arguments) {
        auto result = ask("tools/call", {{"name", name}, {"arguments", arguments}});
        if (!result.contains("content") || result["content"].empty()) return "<no text: " + result.dump() + ">";
        return result["content"][0].value("text", "");
    }

    SimulatorSession session_{{.name = "tessik-usb-e2e",
                               .discoveryFolder = "discovery",
                               .onRunFailure = [](const std::string& m) { ADD_FAILURE() << m; }}};

private:
    Json ask(const std::string& method, const Json& params) {
        server_->writeLine(Json{{"jsonrpc", "2.0"}, {"id", ++lastId_}, {"method", method}, {"params", params}}.dump());
        while (auto line = server_->readLine(60s)) {
            auto reply = Json::parse(*line, nullptr, false);
            if (reply.is_object() && reply.value("id", -1) == lastId_) return reply.value("result", Json::object());
        }
        return Json{{"error", "no reply"}};
    }

    std::vector<discovery::ServiceRecord> probes_;
    std::optional<tessik::testing::PipedProcess> server_;
    int lastId_ = 0;
};

// Mended fault: the switch sent the app's secret to whatever held the tunnel's port, and
// another account that took it first was admitted to the probe with it (the app's requests,
// logs and storage, and its input). Now nothing reaches a listener of another account, what
// the client shows proves the secret without carrying it, and the answer names the holder.
TEST_F(UsbTunnelEndToEnd, SafeFormAnotherAccountOnTheTunnelPortLearnsNothingToReachTheProbeWith) {
    tessik::testing::ListenerOfAnotherAccount squatter(kOtherAccount, kTunnelPort);
    ASSERT_EQ(squatter.port(), kTunnelPort);
    startServer();

    auto answer = tool("session_set_defaults", {{"connectMode", "usb"}, {"bundleId", probe().bundleId}});
    EXPECT_EQ(answer.find(kConnected), std::string::npos) << answer;
    EXPECT_NE(answer.find("USB tunnel connection failed — port 54321 is held by another account"), std::string::npos)
        << answer;

    auto learned = squatter.stop();
    EXPECT_EQ(learned.find(probe().secret), std::string::npos) << "the secret in the clear";
    // What it was sent, played to the probe as the squatter would: no full sync comes back.
    int replay = tessik::testing::loopbackConnection(probe().port);
    ASSERT_GE(replay, 0);
    if (!learned.empty()) {
        ASSERT_EQ(::write(replay, learned.data(), learned.size()), static_cast<ssize_t>(learned.size()));
    }
    auto served = readUntilQuiet(replay, 1500ms);
    ::close(replay);
    EXPECT_EQ(served.find("sync.full"), std::string::npos) << "admitted with what the listener was sent";
}

// Mended fault: with a tunnel that reaches no app (an iproxy with no device), the switch said
// "Connected via USB tunnel" once the client held any connection: the tunnel's own socket,
// or the simulator's app of the same bundle id it turned to. Now it says the tunnel failed,
// and what the client is linked to instead.
TEST_F(UsbTunnelEndToEnd, ATunnelThatReachesNoAppIsNoUsbConnectionWhateverElseAnswers) {
    const struct {
        const char* name;
        // The user's own iproxy stand-in: closes what it accepted once TessikMCP's start-up
        // wait has browsed a while (the simulator's app is there to turn to then), or holds it.
        bool closes;
    } cases[] = {{"a tunnel that holds the connection", false}, {"a tunnel that closes it", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int listener = tessik::testing::loopbackListener(kTunnelPort);
        ASSERT_GE(listener, 0);
        std::atomic<bool> answered = false;
        std::thread tunnel([&] {
            int accepted = ::accept(listener, nullptr, nullptr);
            for (int i = 0; i < 400 && !answered; ++i) {
                if (c.closes && readFile(errorFile()).find("[tessik] Browsing for Tessik...") != std::string::npos) {
                    std::this_thread::sleep_for(1s);  // several rounds of the browse
                    break;
                }
                std::this_thread::sleep_for(50ms);
            }
            ::close(accepted);
        });
        startServer();

        auto answer = tool("session_set_defaults", {{"connectMode", "usb"}, {"bundleId", probe().bundleId}});
        answered = true;
        tunnel.join();
        ::close(listener);
        stopServer();  // and its sockets on the tunnel's port
        EXPECT_EQ(answer.find(kConnected), std::string::npos) << answer;
        EXPECT_NE(answer.find("\nUSB tunnel connection failed — "), std::string::npos) << answer;
        if (!c.closes) continue;
        EXPECT_TRUE(std::regex_search(answer, std::regex("TessikMCP is (connecting|connected) to the probe of " +
                                                         std::regex_replace(probe().bundleId, std::regex("\\."), "\\.") +
                                                         " on .* instead, not through the tunnel")))
            << answer;
    }
}

// Mended fault: without a bundle id the switch failed with "ensure app is running and iproxy
// is active" though both were; it takes the one probe advertised.
TEST_F(UsbTunnelEndToEnd, WithoutABundleIdTheOnlyProbeAdvertisedIsReachedThroughTheTunnel) {
    client::testing::PortForwarder iproxy(probe().port, kTunnelPort);
    ASSERT_EQ(iproxy.port(), kTunnelPort);
    startServer();

    auto answer = tool("session_set_defaults", {{"connectMode", "usb"}});
    EXPECT_NE(answer.find("\n" + std::string(kConnected)), std::string::npos) << answer;
    auto screen = tool("tessik_screen_text", Json::object());
    EXPECT_TRUE(screen.starts_with("Screen: Sample App.Login\n")) << screen;
}

// Mended fault: the switch wrote the agent's bundle id to standard error before checking it,
// so a line feed forged a line of TessikMCP's own, and an escape sequence reached the
// terminal raw.
TEST_F(UsbTunnelEndToEnd, AgentTextNeverForgesAnErrorLine) {
    startServer();
    const std::string forged = "[tessik] Direct TCP — synced: true, connected: true";
    auto answer = tool("session_set_defaults", {{"connectMode", "usb"}, {"bundleId", "x\n" + forged + "\x1b[2J"}});
    EXPECT_EQ(answer.find(kConnected), std::string::npos) << answer;

    auto written = readFile(errorFile());
    EXPECT_EQ(written.find('\x1b'), std::string::npos) << written;
    std::istringstream lines(written);
    for (std::string line; std::getline(lines, line);) EXPECT_FALSE(line.starts_with(forged)) << written;
}

}  // namespace
}  // namespace tessik::mcp
