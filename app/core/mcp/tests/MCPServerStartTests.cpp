// Starting TessikMCP for the application: on the settings' port, from workers at once, only
// when nothing answers on the port, and not at all without its executable.

#include "core/mcp/MCPService.h"

#include "LoopbackServer.h"
#include "testing/Files.h"
#include "testing/UnusedPort.h"
#include "varnel/testing/MCPTestHome.h"

#include <gtest/gtest.h>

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
        MCPService::startTessikMCPServer(url(server.port()));
        std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_FALSE(MCPService::runningServerPid());
        if (c.printed.empty()) {
            EXPECT_EQ(printed, "");
        } else {
            EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        }
    }
}

TEST_F(ServerStartTest, NoExecutableNoStart) {
    ::testing::internal::CaptureStdout();
    MCPService::startTessikMCPServer(url(tessik::testing::unusedLoopbackPort()));
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[Varnel] TessikMCP binary not found — can't start server\n");
    EXPECT_FALSE(MCPService::runningServerPid());
}

}  // namespace
}  // namespace varnel
