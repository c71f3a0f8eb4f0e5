#include "core/mcp/MCPService.h"
#include "core/setup/SetupService.h"

#include "MCPTestHome.h"
#include "LoopbackServer.h"
#include "testing/UnusedPort.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <thread>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using State = StepStatus::State;
using testing::MCPTestHome;
using testing::ScopedEnvironment;
using testing::StubRule;

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(MCPServiceParsing, RegisteredPathFromTheListing) {
    struct Case {
        const char* name;
        std::string output;
        std::optional<std::string> expected;
    };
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
    EXPECT_EQ(servers.size(), 6u);
    EXPECT_EQ(servers.at("TessikMCP"), (nlohmann::json{{"command", "/custom/TessikMCP"}, {"args", {"--x"}}}));
    EXPECT_EQ(servers.at("figma-desktop"),
              (nlohmann::json{{"type", "http"}, {"url", "http://127.0.0.1:3845/mcp"}}));
    EXPECT_EQ(servers.at("linear-server"), (nlohmann::json{{"type", "http"}, {"url", "https://linear.test/mcp"}}));
    EXPECT_EQ(servers.at("upper"),
              (nlohmann::json{{"command", "npx"}, {"args", {"some-server", "--flag"}}}));  // "HTTP" is not "http"
    EXPECT_EQ(servers.at("spaced"), (nlohmann::json{{"command", "run"}, {"args", {"", "a"}}}));
    EXPECT_EQ(servers.at("web"), (nlohmann::json{{"type", "http"}, {"url", "https://example.test/mcp"}}));

    settings = SettingsSnapshot{};
    settings.enableFigmaMCP = false;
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
    EXPECT_EQ(nlohmann::json::parse(readFile(file))["mcpServers"]["TessikMCP"]["command"],
              (home.bundle() / "TessikMCP").string());
    // A custom server's command may carry a token: the file is the user's alone.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST(MCPServiceRows, TessikMCPRowFollowsTheExecutable) {
    MCPTestHome home;
    auto missing = MCPService::tessikMCPStatus();
    EXPECT_EQ(missing.state, State::warning);
    EXPECT_EQ(missing.message, "Binary not found");
    EXPECT_EQ(missing.instructions.size(), 2u);
    EXPECT_EQ(MCPService::tessikMCPPath(), "TessikMCP");

    home.installServer(home.bundle() / "Resources" / "TessikMCP");
    auto found = MCPService::tessikMCPStatus();
    EXPECT_EQ(found.state, State::ready);
    EXPECT_EQ(found.message, "Available (bundle/Resources/TessikMCP)");
}

TEST(MCPServiceRows, FigmaAndLinearRows) {
    using Info = std::optional<MCPService::MCPInfo>;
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
    ASSERT_TRUE(SetupService::shell("claude mcp add -t http figma-desktop http://127.0.0.1:3845/mcp"));
    SettingsSnapshot settings;
    settings.enableFigmaMCP = true;
    settings.enableLinearMCP = true;
    auto rows = MCPService::ensureAndCheck(settings, "https://linear.test/mcp");
    EXPECT_EQ(rows.xcodeBuild.state, State::ready);
    EXPECT_EQ(rows.figma.message, "Connected");
    EXPECT_EQ(rows.linear.message, "Not installed");
    EXPECT_TRUE(fs::exists(home.tools.home() / ".varnel" / "run" / ".mcp.json"));
}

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

TEST(MCPServiceSkill, LinkMadeDanglingLinkReplacedFolderKept) {
    MCPTestHome home;
    auto link = home.tools.home() / ".claude" / "skills" / "varnel";
    EXPECT_FALSE(MCPService::installSkillIfNeeded());  // no Skill folder in the bundle

    fs::create_directories(home.bundle() / "Skill");
    std::ofstream(home.bundle() / "Skill" / "SKILL.md") << "skill\n";
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(home.tools.home() / "gone", link);
    EXPECT_TRUE(MCPService::installSkillIfNeeded());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(link / "SKILL.md"), "skill\n");

    fs::remove(link);
    fs::create_directories(link);
    EXPECT_TRUE(MCPService::installSkillIfNeeded());
    EXPECT_FALSE(fs::is_symlink(link));  // a real folder is the user's
}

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
