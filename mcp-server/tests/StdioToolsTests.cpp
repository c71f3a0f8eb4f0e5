// TessikMCP through its standard input and output: the tools it lists and how they answer.

#include "support/StdioServer.h"

#include "testing/AnotherAccount.h"

namespace tessik::mcp::stdio {
namespace {

TEST(StdioServer, ToolFailuresAreTextInANormalResult) {
    Server server;
    Json reply = server.ask(
        R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"tessik_get_crash_log","arguments":[]}})");
    EXPECT_EQ(reply, Json::parse(R"({"jsonrpc":"2.0","id":5,"result":{"content":[
        {"type":"text","text":"No crash log found. The app may not have crashed, or the crash handler was not installed."}]}})"));
}

// The shipped server as installed, with AXe in its Bundled/ folder or named by TESSIK_AXE_PATH.
// Where else it looks (beside or above a link, a copy elsewhere) is held by the bridge's own
// table, so no test here copies the server out of the installed tree.
TEST(StdioServer, DeviceToolsAreListedOnlyWhereTheServerFindsAnExecutableAxe) {
    struct Case {
        const char* name;
        std::function<ServerSetup(const fs::path& folder)> prepare;
        std::size_t tools;
    };
    const Case kCases[] = {
        {"the installed tree, with its Bundled/ AXe", [](const fs::path&) { return ServerSetup{}; }, 50},
        {"override names an executable",
         [](const fs::path& folder) {
             writeAxe(folder / "tools" / "axe");
             return ServerSetup{.axeOverride = (folder / "tools" / "axe").string()};
         },
         50},
        {"override names nothing: the Bundled/ AXe is not used instead",
         [](const fs::path& folder) { return ServerSetup{.axeOverride = (folder / "missing").string()}; }, 36},
        {"override names a file that is not executable",
         [](const fs::path& folder) {
             writeAxe(folder / "axe", kNotExecutable);
             return ServerSetup{.axeOverride = (folder / "axe").string()};
         },
         36},
        {"override names a folder",
         [](const fs::path& folder) { return ServerSetup{.axeOverride = folder.string()}; }, 36},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory folder;
        Server server(c.prepare(folder.path()));
        Json tools = toolsList(server);
        ASSERT_EQ(tools.size(), c.tools);
        EXPECT_EQ(tools[0]["name"], "tessik_status");
        if (c.tools == 50) {
            EXPECT_EQ(tools[36]["name"], "session_set_defaults");
        }
    }
}

TEST(StdioServer, TheAxeCheckIsMadeOnEveryToolsList) {
    TemporaryDirectory folder;
    fs::path axe = folder.path() / "axe";
    writeAxe(axe);
    Server server({.axeOverride = axe.string()});
    EXPECT_EQ(toolsList(server).size(), 50u);
    fs::permissions(axe, kNotExecutable);
    EXPECT_EQ(toolsList(server).size(), 36u);
    fs::permissions(axe, kExecutable);
    EXPECT_EQ(toolsList(server).size(), 50u);
    fs::remove(axe);
    EXPECT_EQ(toolsList(server).size(), 36u);
}

TEST(StdioServer, ToolsListMatchesTheCatalogue) {
    TemporaryDirectory folder;
    writeAxe(folder.path() / "axe");
    Server server({.axeOverride = (folder.path() / "axe").string()});
    std::ifstream golden(fs::path(TESSIK_MCP_TEST_DATA) / "tools-list.json");
    Json expected = Json::parse(golden);

    Json tools = toolsList(server);
    ASSERT_EQ(tools.size(), expected["tools"].size());
    // Tool by tool first, so a difference names its tool.
    for (std::size_t i = 0; i < tools.size(); ++i) {
        SCOPED_TRACE(expected["tools"][i]["name"].get<std::string>());
        EXPECT_EQ(tools[i], expected["tools"][i]);
    }
}

TEST(StdioServer, TheDeviceScreenshotComesFromTheSimulatorBridge) {
    TemporaryDirectory emptyPath;
    Server server({.path = emptyPath.path().string()});
    EXPECT_EQ(server.ask(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"screenshot"}})"),
              Json::parse(R"({"jsonrpc":"2.0","id":1,"result":{"content":[
                  {"type":"text","text":"Error: no simulator configured"}]}})"));
}

// Mended fault: with a service registry that cannot be used (a folder another account made,
// or one open to others), each probe tool waited its full 8 s and then said the app may not
// be running. The answer now says at once that discovery failed, and why. Choice: a folder
// named by TESSIK_DISCOVERY_DIR is the user's own pick, so it is refused, never replaced.
TEST(StdioServer, ARegistryThatCannotBeUsedIsTheAnswersReason) {
    TemporaryDirectory openToOthers;
    fs::permissions(openToOthers.path(), fs::perms::all);
    TemporaryDirectory anotherAccounts;
    struct Case {
        const char* name;
        fs::path registry;
        std::string reason;
    };
    std::vector<Case> cases{{"open to others", openToOthers.path(), "writable by other users"}};
    if (tessik::testing::canPlayAnotherAccount() && ::chown(anotherAccounts.path().c_str(), 4397, 4397) == 0)
        cases.push_back({"another account's", anotherAccounts.path(), "owned by user 4397, not by this user"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Server server({.environment = {{"TESSIK_DISCOVERY_DIR", c.registry.string()}}});
        auto failed = "\nDiscovery failed: refusing the folder " + c.registry.string() + ": " + c.reason;
        const std::pair<const char*, std::string> kAnswers[] = {
            {"tessik_status", "Tessik: NOT CONNECTED" + failed},
            {"tessik_screen_text", "Tessik not connected" + failed},
            {"tessik_get_recorded_flows", "Tessik not connected" + failed},
        };
        int id = 0;
        for (const auto& [tool, answer] : kAnswers) {
            SCOPED_TRACE(tool);
            auto reply = server.ask(Json{{"jsonrpc", "2.0"}, {"id", ++id}, {"method", "tools/call"},
                                         {"params", {{"name", tool}, {"arguments", Json::object()}}}}
                                        .dump());
            EXPECT_EQ(reply["result"]["content"][0].value("text", ""), answer);
        }
    }
}

}  // namespace
}  // namespace tessik::mcp::stdio
