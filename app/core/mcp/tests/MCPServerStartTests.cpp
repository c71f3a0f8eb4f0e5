// Starting TessikMCP for the application: on the settings' port, from workers at once, only
// when nothing answers on the port, and not at all without its executable.

#include "core/mcp/MCPService.h"

#include "LoopbackServer.h"
#include "testing/AnotherAccount.h"
#include "testing/Files.h"
#include "testing/UnusedPort.h"
#include "varnel/testing/MCPTestHome.h"

#include <gtest/gtest.h>

#include "common/ApiToken.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using testing::MCPTestHome;
using tessik::testing::readFile;

class ServerStartTest : public ::testing::Test {
protected:
    std::string url(int port) { return "http://localhost:" + std::to_string(port); }
    MCPTestHome home;
};

TEST_F(ServerStartTest, StartsOnTheSettingsPortAndStops) {
    auto recorded = home.tools.home() / "started.txt";
    auto server = home.bundle() / "TessikMCP";
    std::ofstream(server) << "#!/bin/sh\necho \"$TESSIK_PORT $(pwd)\" > '" << recorded.string() << "'\nexec sleep 30\n";
    fs::permissions(server, fs::perms::owner_all);
    int port = tessik::testing::unusedLoopbackPort();

    ::testing::internal::CaptureStdout();
    MCPService::startTessikMCPServer(url(port));
    std::string printed = ::testing::internal::GetCapturedStdout();
    auto pid = MCPService::runningServerPid();
    ASSERT_TRUE(pid);
    EXPECT_NE(printed.find("on port " + std::to_string(port)), std::string::npos) << printed;
    MCPService::startTessikMCPServer(url(port));  // ours runs: nothing new
    EXPECT_EQ(MCPService::runningServerPid(), pid);
    for (int i = 0; i < 200 && readFile(recorded).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(readFile(recorded),
              std::to_string(port) + " " + fs::canonical(home.tools.home() / ".varnel" / "run").string() + "\n");

    MCPService::stopTessikMCPServer();
    EXPECT_FALSE(MCPService::runningServerPid());
    EXPECT_NE(::kill(*pid, 0), 0);
}

// The application starts its server on a worker (its status probe waits): starts that meet
// start one server, and the stop at quit waits for a start still under way.
TEST_F(ServerStartTest, StartsFromWorkersAtOnceStartOneServer) {
    auto recorded = home.tools.home() / "starts.txt";
    auto server = home.bundle() / "TessikMCP";
    std::ofstream(server) << "#!/bin/sh\necho started >> '" << recorded.string() << "'\nexec sleep 30\n";
    fs::permissions(server, fs::perms::owner_all);
    int port = tessik::testing::unusedLoopbackPort();
    ::testing::internal::CaptureStdout();
    std::vector<std::thread> starts;
    for (int i = 0; i < 4; ++i) starts.emplace_back([&] { MCPService::startTessikMCPServer(url(port)); });
    for (auto& start : starts) start.join();
    (void)::testing::internal::GetCapturedStdout();
    auto pid = MCPService::runningServerPid();
    ASSERT_TRUE(pid);
    for (int i = 0; i < 200 && readFile(recorded).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(readFile(recorded), "started\n");
    MCPService::stopTessikMCPServer();
    EXPECT_FALSE(MCPService::runningServerPid());
}

// Mended too: another program of the user's on the port was said on the console alone; the
// window now tells it, with what the user can do.
TEST_F(ServerStartTest, AnswersOnThePortDecideWhetherToStart) {
    home.installServer();
    struct Case {
        const char* name;
        unsigned status;
        std::string body;
        std::string printed;
    };
    const Case cases[] = {
        {"ours answering: nothing started, nothing printed", 200, R"({"server":"TessikMCP","version":"1"})", ""},
        {"a 404 from another program", 404, "not found", "is held by another program"},
        {"a 200 from another program", 200, R"({"server":"other"})", "is held by another program"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        simkit::testing::LoopbackServer server([&](const auto&) {
            return simkit::testing::LoopbackServer::Reply{c.status, {{"Content-Type", "application/json"}}, c.body};
        });
        ::testing::internal::CaptureStdout();
        auto notice = MCPService::startTessikMCPServer(url(server.port()));
        std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_FALSE(MCPService::runningServerPid());
        if (c.printed.empty()) {
            EXPECT_EQ(printed, "");
            EXPECT_FALSE(notice);
        } else {
            EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
            ASSERT_TRUE(notice);
            EXPECT_EQ(*notice, (MCPService::StartNotice{
                                   "Another program holds TessikMCP's port",
                                   "Port " + std::to_string(server.port()) +
                                       " is held by another program, which does not answer as TessikMCP, so Varnel "
                                       "started no TessikMCP and its runs cannot reach one. Quit that program and "
                                       "start Varnel again, or give Varnel another port (TESSIK_PORT, or the "
                                       "tessikMCPURL setting)."}));
        }
    }
}

// A program of another account listening on a loopback port, posing as TessikMCP: it
// answers every request as TessikMCP would and keeps what each request sent it.
class Squatter : public tessik::testing::ListenerOfAnotherAccount {
public:
    static constexpr uid_t kAccount = 4395;

    Squatter()
        : ListenerOfAnotherAccount(kAccount, 0,
                                   "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 32\r\n"
                                   "Connection: close\r\n\r\n{\"ok\":true,\"server\":\"TessikMCP\"}") {}
};

// Mended fault: Varnel sent its token to whatever listened on the port and took any answer
// naming TessikMCP for its own, so another account that bound the port first got the
// user's token (good for ever) and every request of the app. Now a port another account
// holds gets nothing, the user is told, and our server starts elsewhere with a new token.
TEST_F(ServerStartTest, SafeFormAPortHeldByAnotherAccountGetsNoTokenAndOurServerStartsElsewhere) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can play another account";
    auto recorded = home.tools.home() / "started.txt";
    auto server = home.bundle() / "TessikMCP";
    std::ofstream(server) << "#!/bin/sh\necho \"$TESSIK_PORT\" > '" << recorded.string() << "'\nexec sleep 30\n";
    fs::permissions(server, fs::perms::owner_all);
    auto oldToken = tessik::apitoken::loadOrCreate();
    ASSERT_TRUE(oldToken);
    Squatter squatter;
    ASSERT_NE(squatter.port(), 0);

    ::testing::internal::CaptureStdout();
    auto notice = MCPService::startTessikMCPServer(url(squatter.port()));
    (void)::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(MCPService::apiHeaders(url(squatter.port())).empty()) << "no request to that port carries the token";
    auto received = squatter.stop();
    EXPECT_EQ(received.find(*oldToken), std::string::npos) << received;
    EXPECT_EQ(received.find("Authorization"), std::string::npos) << received;

    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->title, "TessikMCP's port is held by another account");
    EXPECT_TRUE(notice->text.starts_with("Port " + std::to_string(squatter.port()) + " is held by another account."))
        << notice->text;
    ASSERT_TRUE(MCPService::runningServerPid()) << "ours runs elsewhere";
    for (int i = 0; i < 200 && readFile(recorded).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    auto ourPort = readFile(recorded);
    ASSERT_FALSE(ourPort.empty());
    ourPort.pop_back();
    EXPECT_NE(ourPort, std::to_string(squatter.port()));
    EXPECT_NE(notice->text.find("TessikMCP runs on port " + ourPort + " instead"), std::string::npos) << notice->text;
    EXPECT_EQ(MCPService::serverURL(url(squatter.port())), "http://127.0.0.1:" + ourPort);
    EXPECT_EQ(MCPService::serverURL(url(squatter.port()) + "/"), "http://127.0.0.1:" + ourPort + "/");
    auto newToken = tessik::apitoken::read();
    ASSERT_TRUE(newToken);
    EXPECT_NE(*newToken, *oldToken) << "a new token for the server Varnel starts";

    MCPService::stopTessikMCPServer();
    EXPECT_EQ(MCPService::serverURL(url(squatter.port())), url(squatter.port()));
}

TEST_F(ServerStartTest, NoExecutableNoStart) {
    ::testing::internal::CaptureStdout();
    MCPService::startTessikMCPServer(url(tessik::testing::unusedLoopbackPort()));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[Varnel] TessikMCP binary not found — can't start server\n");
    EXPECT_FALSE(MCPService::runningServerPid());
}

}  // namespace
}  // namespace varnel
