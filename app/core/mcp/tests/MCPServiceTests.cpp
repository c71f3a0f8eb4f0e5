// The MCP service's readings and rows: the registered path and servers from Claude Code's
// listing, the working configuration, the rows of TessikMCP, Figma and Linear, and the skill link.

#include "core/mcp/MCPService.h"
#include "core/setup/SetupService.h"

#include "testing/Files.h"
#include "varnel/testing/MCPTestHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using State = StepStatus::State;
using testing::MCPTestHome;
using tessik::testing::readFile;

// Pins down MCPService from plain text parsing up to files on disk. The parsing tests and the
// Figma and Linear table pass literal values straight to static functions and need no home. The
// other tests build an MCPTestHome first and add only the pieces they need, so a missing server or
// Skill folder is itself a tested input. Status words the parser is expected to produce, such as
// "Needs authentication", come back as input of the row table, and ensureAndCheck then joins
// listing, rows and configuration file in one call.
TEST(MCPServiceParsing, RegisteredPathFromTheListing) {
    struct Case {
        const char* name;
        std::string output;
        std::optional<std::string> expected;
    };
    // The path ends at the status separator, not at the first " - ": cutting "/a - b/TessikMCP - ✗
    // Failed to connect" there would give "/a". Blanks before the name and around the path are
    // dropped, but letters before the name make it another server.
    const Case cases[] = {
        {"path and status", "TessikMCP: /a/b/TessikMCP - ✓ Connected\n", "/a/b/TessikMCP"},
        {"path alone", "TessikMCP: /a/b/TessikMCP\n", "/a/b/TessikMCP"},
        {"a dash inside the path survives", "TessikMCP: /a - b/TessikMCP - ✗ Failed to connect", "/a - b/TessikMCP"},
        {"indented among others", "Checking MCP server health...\n\nother: x - ok\n\t TessikMCP:  /p  \n", "/p"},
        {"first line wins", "TessikMCP: /one\nTessikMCP: /two\n", "/one"},
        {"none", "No MCP servers configured.\n", std::nullopt},
        {"name must start the line", "MyTessikMCP: /x\n", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MCPService::parseRegisteredTessikMCPPath(c.output), c.expected);
    }
}

TEST(MCPServiceParsing, InstalledServersAndTheirStatus) {
    // Lines without a colon and lines with a blank name yield no entry. A line with no status
    // counts as "Installed", and "Failed" beats "Connected" when both words occur, as for e. The
    // name a comes twice, and its later, failed line is the one that counts.
    auto installed = MCPService::parseInstalled(
        "Checking MCP server health...\n"
        "\n"
        "a: cmd - ✓ Connected\n"
        "b: cmd - ✗ Failed to connect\n"
        "c: https://x/mcp (HTTP) - ⚠ Needs authentication\n"
        "d: cmd\n"
        "e: Connected but Failed\n"
        "  : blank name\n"
        "no colon here\n"
        "a: cmd - Failed again\n");
    std::map<std::string, std::string> statuses;
    for (const auto& [name, info] : installed) statuses[name] = info.rawStatus;
    // Comparing the whole map also catches an extra entry, for example one made from the "Checking
    // MCP server health..." heading.
    EXPECT_EQ(statuses, (std::map<std::string, std::string>{{"a", "Failed to connect"},
                                                            {"b", "Failed to connect"},
                                                            {"c", "Needs authentication"},
                                                            {"d", "Installed"},
                                                            {"e", "Failed to connect"}}));
    EXPECT_TRUE(MCPService::parseInstalled("").empty());
}

TEST(MCPServiceParsing, PortOfTheServerAddress) {
    const std::pair<std::string, int> cases[] = {{"http://localhost:8686", 8686}, {"http://127.0.0.1:9001/", 9001},
                                                 {"http://localhost", 8686},      {"http://[::1]:7000", 7000},
                                                 {"http://[::1]", 8686},          {"http://h:99999", 8686},
                                                 {"http://h:12ab", 8686}};
    for (const auto& [url, port] : cases) EXPECT_EQ(MCPService::portOf(url), port) << url;
}

TEST(MCPServiceConfig, EntriesOfTheWorkingConfiguration) {
    MCPTestHome home;
    std::string server = home.installServer();
    SettingsSnapshot settings;
    settings.enableFigmaMCP = true;
    settings.enableLinearMCP = true;
    // Three of these must vanish: the blank name, the command of nothing but whitespace, and the
    // disabled one. The last entry reuses the built-in server's name to show which of the two
    // wins.
    settings.customMCPs = {
        {"upper", "npx some-server --flag", "HTTP", true},
        {"spaced", "run  a", "stdio", true},
        {"   ", "npx blank", "stdio", true},
        {"empty-command", " \t", "stdio", true},
        {"off", "npx off", "stdio", false},
        {"web", "https://example.test/mcp", "http", true},
        {"TessikMCP", "/custom/TessikMCP --x", "stdio", true},
    };
    auto json = nlohmann::json::parse(MCPService::mcpConfigText(settings, "https://linear.test/mcp", server));
    const auto& servers = json.at("mcpServers");
    // Four custom servers remain, and figma-desktop and linear-server make six. The custom
    // TessikMCP takes the place of the built-in entry instead of adding a seventh.
    EXPECT_EQ(servers.size(), 6u);
    EXPECT_EQ(servers.at("TessikMCP"), (nlohmann::json{{"command", "/custom/TessikMCP"}, {"args", {"--x"}}}));
    EXPECT_EQ(servers.at("figma-desktop"),
              (nlohmann::json{{"type", "http"}, {"url", "http://127.0.0.1:3845/mcp"}}));
    EXPECT_EQ(servers.at("linear-server"), (nlohmann::json{{"type", "http"}, {"url", "https://linear.test/mcp"}}));
    EXPECT_EQ(servers.at("upper"),
              (nlohmann::json{{"command", "npx"}, {"args", {"some-server", "--flag"}}}));  // "HTTP" is not "http"
    // The command is split at each single space, so the two spaces in "run  a" leave an empty
    // argument between them.
    EXPECT_EQ(servers.at("spaced"), (nlohmann::json{{"command", "run"}, {"args", {"", "a"}}}));
    EXPECT_EQ(servers.at("web"), (nlohmann::json{{"type", "http"}, {"url", "https://example.test/mcp"}}));

    settings = SettingsSnapshot{};
    settings.enableFigmaMCP = false;
    // A server path that does not exist gives no TessikMCP entry, rather than one whose command
    // cannot start. The mcpServers key must still be there, holding an empty object.
    json = nlohmann::json::parse(MCPService::mcpConfigText(settings, "", home.tools.home() / "missing"));
    EXPECT_EQ(json, (nlohmann::json{{"mcpServers", nlohmann::json::object()}}));
}

TEST(MCPServiceConfig, WrittenIntoTheRunFolder) {
    MCPTestHome home;
    home.installServer();
    SettingsSnapshot settings;
    settings.enableFigmaMCP = false;
    ASSERT_TRUE(MCPService::writeMCPConfig(settings, "https://linear.test/mcp"));
    auto file = home.tools.home() / ".varnel" / "run" / ".mcp.json";
    // No server path is passed to writeMCPConfig, so this shows that it finds the bundle's
    // executable by itself.
    EXPECT_EQ(nlohmann::json::parse(readFile(file))["mcpServers"]["TessikMCP"]["command"],
              (home.bundle() / "TessikMCP").string());
    // A custom server's command may carry a token: the file is the user's alone.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(MCPServiceRows, TessikMCPRowFollowsTheExecutable) {
    MCPTestHome home;
    // This has to run before installServer below: the first half of the test depends on a home
    // without the executable.
    auto missing = MCPService::tessikMCPStatus();
    EXPECT_EQ(missing.state, State::warning);
    EXPECT_EQ(missing.message, "Binary not found");
    EXPECT_EQ(missing.instructions.size(), 2u);
    // With nothing found the path falls back to the bare name, so a caller cannot take a non-empty
    // result as proof that the file exists.
    EXPECT_EQ(MCPService::tessikMCPPath(), "TessikMCP");

    home.installServer(home.bundle() / "Resources" / "TessikMCP");
    auto found = MCPService::tessikMCPStatus();
    EXPECT_EQ(found.state, State::ready);
    // The Resources folder inside the bundle is searched as well, and the message shows just the
    // tail of the path.
    EXPECT_EQ(found.message, "Available (bundle/Resources/TessikMCP)");
}

TEST(MCPServiceRows, FigmaAndLinearRows) {
    using Info = std::optional<MCPService::MCPInfo>;
    // The first field is the same "x" in every entry, so differences between rows can come only
    // from the status text and the enabled flag.
    auto info = [](const char* status) { return Info(MCPService::MCPInfo{"x", status}); };
    struct Case {
        const char* name;
        Info entry;
        bool enabled;
        State figmaState;
        std::string figmaMessage;
        std::size_t figmaInstructions;
        State linearState;
        std::string linearMessage;
        std::size_t linearInstructions;
    };
    // "off" passes a connected entry to show that the setting is looked at before the status. Only
    // a missing entry is an error; a server that is listed but not working stays a warning. Figma
    // repeats "Installed" as it stands, while Linear treats it like a failed connection and gives
    // "Not connecting" with one instruction.
    const Case cases[] = {
        {"off", info("Connected"), false, State::warning, "Disabled", 1, State::warning, "Disabled", 1},
        {"no entry", std::nullopt, true, State::error, "Not installed", 0, State::error, "Not installed", 0},
        {"connected", info("Connected"), true, State::ready, "Connected", 0, State::ready, "Connected", 0},
        {"needs login", info("Needs authentication"), true, State::warning, "Needs authentication", 0, State::warning,
         "Needs OAuth login", 4},
        {"installed", info("Installed"), true, State::warning, "Installed", 0, State::warning, "Not connecting", 1},
        {"failed", info("Failed to connect"), true, State::warning, "Figma not reachable", 3, State::warning,
         "Not connecting", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto figma = MCPService::figmaStatus(c.entry, c.enabled);
        auto linear = MCPService::linearStatus(c.entry, c.enabled);
        EXPECT_EQ(figma.state, c.figmaState);
        EXPECT_EQ(figma.message, c.figmaMessage);
        EXPECT_EQ(figma.instructions.size(), c.figmaInstructions);
        EXPECT_EQ(linear.state, c.linearState);
        EXPECT_EQ(linear.message, c.linearMessage);
        EXPECT_EQ(linear.instructions.size(), c.linearInstructions);
    }
}

TEST(MCPServiceRows, EnsureAndCheckReadsTheClaudeListing) {
    MCPTestHome home;
    home.installServer();
    home.tools.installFakeAgent();
    // Only Figma is registered, under the name the configuration also uses, while both servers are
    // enabled below. The two rows must therefore differ, which shows that they follow the listing
    // and not the settings alone. The fake agent has to be installed first, since this command
    // runs it.
    ASSERT_TRUE(SetupService::shell("claude mcp add -t http figma-desktop http://127.0.0.1:3845/mcp"));
    SettingsSnapshot settings;
    settings.enableFigmaMCP = true;
    settings.enableLinearMCP = true;
    auto rows = MCPService::ensureAndCheck(settings, "https://linear.test/mcp");
    EXPECT_EQ(rows.xcodeBuild.state, State::ready);
    EXPECT_EQ(rows.figma.message, "Connected");
    EXPECT_EQ(rows.linear.message, "Not installed");
    // The check writes the configuration file as well as reading the state.
    EXPECT_TRUE(fs::exists(home.tools.home() / ".varnel" / "run" / ".mcp.json"));
}

TEST(MCPServiceSkill, LinkMadeDanglingLinkReplacedFolderKept) {
    MCPTestHome home;
    auto link = home.tools.home() / ".claude" / "skills" / "varnel";
    EXPECT_FALSE(MCPService::installSkillIfNeeded());  // no Skill folder in the bundle

    fs::create_directories(home.bundle() / "Skill");
    std::ofstream(home.bundle() / "Skill" / "SKILL.md") << "skill\n";
    fs::create_directories(link.parent_path());
    // The target "gone" is never created. fs::exists follows links and reports false for this one,
    // yet the name is taken, so code that asked only that would fail when it made the new link.
    fs::create_directory_symlink(home.tools.home() / "gone", link);
    EXPECT_TRUE(MCPService::installSkillIfNeeded());
    EXPECT_TRUE(fs::is_symlink(link));
    // Reading through the link proves that it now leads to the bundle's Skill folder and not just
    // that some link is there.
    EXPECT_EQ(readFile(link / "SKILL.md"), "skill\n");

    // fs::remove deletes the link itself and leaves the bundle's folder alone, which frees the
    // name for a real directory.
    fs::remove(link);
    fs::create_directories(link);
    // True here means that a skill folder is in place, not that a link was made.
    EXPECT_TRUE(MCPService::installSkillIfNeeded());
    EXPECT_FALSE(fs::is_symlink(link));  // a real folder is the user's
}

}  // namespace
}  // namespace varnel
