// Healing TessikMCP's registration with Claude Code: missing pieces, stale and failed adds
// (the old registration goes back), paths with spaces, and two heals at once.

#include "core/mcp/MCPService.h"
#include "core/setup/SetupService.h"

#include "testing/Files.h"
#include "varnel/testing/MCPTestHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <thread>

namespace varnel {
namespace {

using testing::MCPTestHome;
using testing::ScopedEnvironment;
using testing::StubRule;
using tessik::testing::readFile;

class HealTest : public ::testing::Test {
protected:
    std::vector<std::string> registeredTargets() {
        std::vector<std::string> targets;
        auto text = readFile(home.tools.home() / ".fake-claude" / "registrations.json");
        if (text.empty()) return targets;
        for (const auto& entry : nlohmann::json::parse(text)) {
            if (entry["name"] == "TessikMCP") targets.push_back(entry["target"]);
        }
        return targets;
    }

    // ToolHome::calls("claude") reads the fake agent's log; a stub keeps its own.
    std::vector<std::vector<std::string>> stubClaudeCalls() {
        std::vector<std::vector<std::string>> calls;
        std::istringstream log(readFile(home.tools.home() / ".stub-tools" / "claude.log"));
        for (std::string line; std::getline(log, line);) calls.push_back(nlohmann::json::parse(line));
        return calls;
    }

    MCPTestHome home;
};

TEST_F(HealTest, MissingPiecesAreReported) {
    EXPECT_EQ(MCPService::healTessikMCPRegistration(), (MCPService::HealOutcome{false, "Claude CLI not installed"}));
    home.tools.installFakeAgent();
    EXPECT_EQ(MCPService::healTessikMCPRegistration(),
              (MCPService::HealOutcome{false, "TessikMCP binary not found in app bundle"}));
}

TEST_F(HealTest, RegistersThenStaysHealthy) {
    home.tools.installFakeAgent();
    std::string path = home.installServer();
    EXPECT_EQ(MCPService::healTessikMCPRegistration(),
              (MCPService::HealOutcome{true, "Re-registered (not registered → " + path + ")"}));
    auto callsAfterFirst = home.tools.calls("claude").size();
    EXPECT_EQ(MCPService::healTessikMCPRegistration(),
              (MCPService::HealOutcome{true, "Healthy — registered at " + path}));
    EXPECT_EQ(home.tools.calls("claude").size(), callsAfterFirst + 1);  // only the listing
    EXPECT_EQ(registeredTargets(), std::vector<std::string>{path});
}

TEST_F(HealTest, AStableCopyRegistrationIsStale) {
    home.tools.installFakeAgent();
    std::string path = home.installServer();
    std::string stable = home.installServer(home.tools.home() / ".varnel" / "bin" / "TessikMCP");
    ASSERT_TRUE(SetupService::shell("claude mcp add TessikMCP -s user -- " + stable));
    EXPECT_EQ(MCPService::healTessikMCPRegistration(),
              (MCPService::HealOutcome{true, "Re-registered (stale path " + stable + " → " + path + ")"}));
    EXPECT_EQ(registeredTargets(), std::vector<std::string>{path});
}

// The add's own words do not decide: a path holding "error" registers fine, and a path with
// spaces is quoted so the listing shows it whole and the next heal finds it healthy.
TEST_F(HealTest, PathsWithSpacesAndTheWordErrorRegister) {
    home.tools.installFakeAgent();
    auto bundle = home.tools.home() / "error reports" / "Varnel";
    std::string path = home.installServer(bundle / "TessikMCP");
    ScopedEnvironment moved({{"VARNEL_BUNDLE_DIR", bundle.string()}});
    EXPECT_TRUE(MCPService::healTessikMCPRegistration().healthy);
    EXPECT_EQ(MCPService::healTessikMCPRegistration(),
              (MCPService::HealOutcome{true, "Healthy — registered at " + path}));
}

// A failed add must not leave the server unregistered: the old registration goes back.
TEST_F(HealTest, AFailedAddRestoresTheOldRegistration) {
    home.installServer();
    home.tools.installStub("claude", {
        StubRule{{"mcp", "list"}, false, "TessikMCP: /old/TessikMCP - ✗ Failed to connect\n"},
        StubRule{{"mcp", "remove"}, true, "Removed\n"},
        StubRule{{"mcp", "add"}, true, "boom\n", "", 1},
    });
    EXPECT_EQ(MCPService::healTessikMCPRegistration(), (MCPService::HealOutcome{false, "Re-register failed: no output"}));
    auto calls = stubClaudeCalls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1], (std::vector<std::string>{"mcp", "remove", "TessikMCP"}));
    EXPECT_EQ(calls[2].back(), (home.bundle() / "TessikMCP").string());
    EXPECT_EQ(calls[3], (std::vector<std::string>{"mcp", "add", "TessikMCP", "-s", "user", "--", "/old/TessikMCP"}));
}

// An add that exits 0 but whose entry the listing does not show has failed. Mended: the
// message gave the add's own success output; it says what the listing showed.
TEST_F(HealTest, AnAddTheListingDoesNotShowHasFailedAndSaysWhatWasSeen) {
    std::string path = home.installServer();
    struct Case {
        std::string listing;
        std::string message;
    };
    const Case cases[] = {
        {"No MCP servers configured.\n", "Re-register failed: claude mcp list does not show TessikMCP"},
        {"TessikMCP: /elsewhere/TessikMCP - \u2713 Connected\n",
         "Re-register failed: claude mcp list shows /elsewhere/TessikMCP, not " + path},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.listing);
        home.tools.installStub("claude", {
            StubRule{{"mcp", "list"}, false, c.listing},
            StubRule{{"mcp", "add"}, true, "Added\n"},
            StubRule{{"mcp"}, true, ""},
        });
        auto outcome = MCPService::healTessikMCPRegistration();
        EXPECT_FALSE(outcome.healthy);
        EXPECT_EQ(outcome.message, c.message);
    }
}

TEST_F(HealTest, TwoHealsAtOnceLeaveOneRegistration) {
    home.tools.installFakeAgent();
    std::string path = home.installServer();
    MCPService::HealOutcome first, second;
    std::thread other([&] { second = MCPService::healTessikMCPRegistration(); });
    first = MCPService::healTessikMCPRegistration();
    other.join();
    EXPECT_TRUE(first.healthy) << first.message;
    EXPECT_TRUE(second.healthy) << second.message;
    EXPECT_EQ(registeredTargets(), std::vector<std::string>{path});
}

}  // namespace
}  // namespace varnel
