// TessikMCP through its standard input and output: the tools it lists and how they answer.

#include "support/StdioServer.h"

namespace tessik::mcp::stdio {
namespace {

TEST(StdioServer, ToolFailuresAreTextInANormalResult) {
    Server server;
    Json reply = server.ask(
        R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"tessik_get_crash_log","arguments":[]}})");
    EXPECT_EQ(reply, Json::parse(R"({"jsonrpc":"2.0","id":5,"result":{"content":[
        {"type":"text","text":"No crash log found. The app may not have crashed, or the crash handler was not installed."}]}})"));
}

TEST(StdioServer, DeviceToolsAreListedOnlyWhereTheServerFindsAnExecutableAxe) {
    struct Case {
        const char* name;
        std::function<ServerSetup(const fs::path& folder)> prepare;
        std::size_t tools;
    };
    auto copyOfServerIn = [](const fs::path& folder) {
        fs::create_directories(folder);
        fs::copy_file(TESSIK_MCP_BINARY, folder / "TessikMCP");
        fs::permissions(folder / "TessikMCP", kExecutable);
        return (folder / "TessikMCP").string();
    };
    const Case kCases[] = {
        {"no AXe", [&](const fs::path& folder) { return ServerSetup{.program = copyOfServerIn(folder / "bin")}; }, 36},
        {"the build's own, with its Bundled/ stand-in AXe", [](const fs::path&) { return ServerSetup{}; }, 50},
        {"override names an executable",
         [](const fs::path& folder) {
             writeAxe(folder / "tools" / "axe");
             return ServerSetup{.axeOverride = (folder / "tools" / "axe").string()};
         },
         50},
        {"override names a file that is not executable",
         [](const fs::path& folder) {
             writeAxe(folder / "axe", kNotExecutable);
             return ServerSetup{.axeOverride = (folder / "axe").string()};
         },
         36},
        {"override names a folder",
         [](const fs::path& folder) { return ServerSetup{.axeOverride = folder.string()}; }, 36},
        {"Bundled/axe beside the executable",
         [&](const fs::path& folder) {
             writeAxe(folder / "bin" / "Bundled" / "axe");
             return ServerSetup{.program = copyOfServerIn(folder / "bin")};
         },
         50},
        {"Bundled/axe one folder up",
         [&](const fs::path& folder) {
             writeAxe(folder / "Bundled" / "axe");
             return ServerSetup{.program = copyOfServerIn(folder / "bin")};
         },
         50},
        {"Bundled/axe beside the executable but not executable",
         [&](const fs::path& folder) {
             writeAxe(folder / "bin" / "Bundled" / "axe", kNotExecutable);
             return ServerSetup{.program = copyOfServerIn(folder / "bin")};
         },
         36},
        {"AXe only in the working folder is never used",
         [&](const fs::path& folder) {
             writeAxe(folder / "axe");
             writeAxe(folder / "Bundled" / "axe");
             return ServerSetup{.program = copyOfServerIn(folder / "elsewhere" / "bin"), .workingFolder = folder.string()};
         },
         36},
        // The folder is the one TessikMCP was started by: a link's, not its target's.
        {"Bundled/axe beside a link to the executable",
         [&](const fs::path& folder) {
             auto real = copyOfServerIn(folder / "real");
             writeAxe(folder / "linked" / "Bundled" / "axe");
             fs::create_symlink(real, folder / "linked" / "TessikMCP");
             return ServerSetup{.program = (folder / "linked" / "TessikMCP").string()};
         },
         50},
        {"Bundled/axe only beside the link's target",
         [&](const fs::path& folder) {
             auto real = copyOfServerIn(folder / "real");
             writeAxe(folder / "real" / "Bundled" / "axe");
             fs::create_directories(folder / "linked");
             fs::create_symlink(real, folder / "linked" / "TessikMCP");
             return ServerSetup{.program = (folder / "linked" / "TessikMCP").string()};
         },
         36},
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

}  // namespace
}  // namespace tessik::mcp::stdio
