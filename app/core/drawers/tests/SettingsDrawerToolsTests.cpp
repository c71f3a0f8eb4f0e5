// The settings drawer's AI tools and MCP integrations: the choice of tool and provider, the
// install buttons and what they run, and the custom server rows.

#include "SettingsDrawerFixture.h"

#include "core/platform/ShellQuote.h"
#include "testing/TemporaryDirectory.h"

#include <fstream>

namespace varnel::drawers_testing {
namespace {

// ---- AI configuration ----

TEST_F(SettingsDrawerTest, ChoicesWriteToolAndProviderInTheirOrder) {
    appearAndSettle();
    std::vector<Setting> order;
    settings.changed.connect([&](Setting which) { order.push_back(which); });
    settings.setSelectedToolName("Something else");
    settings.setSelectedAIProvider(AIProvider::anthropicAPI);
    order.clear();

    struct Case {
        std::function<void()> choose;
        std::string tool;
        AIProvider provider;
        std::vector<Setting> order;
    };
    const Case cases[] = {
        {[&] { model().chooseTool("claude_code"); }, "Claude Code", AIProvider::claudeCLI,
         {Setting::selectedToolName, Setting::selectedAIProvider}},
        {[&] { model().chooseAnthropicAPI(); }, "Anthropic API", AIProvider::anthropicAPI,
         {Setting::selectedAIProvider, Setting::selectedToolName}},
    };
    for (const auto& c : cases) {
        order.clear();
        c.choose();
        EXPECT_EQ(settings.selectedToolName(), c.tool);
        EXPECT_EQ(settings.selectedAIProvider(), c.provider);
        EXPECT_EQ(order, c.order);
        EXPECT_EQ(defaults.text("selectedToolName"), c.tool);
    }
    EXPECT_TRUE(isAnthropicAPISelected(settings));
    for (const auto& tool : model().fields().detectedTools) EXPECT_FALSE(isToolSelected(settings, tool)) << tool.name;
    EXPECT_TRUE(showsModelPicker(settings));
}

TEST_F(SettingsDrawerTest, CursorWithoutItsEntryInstallsRedetectsAndHidesTheModel) {
    appearAndSettle();
    ASSERT_TRUE(showsModelPicker(settings));
    for (bool works : {true, false}) {
        mcpInstallWorks = works;
        calls.clear();
        int before = detections;
        model().chooseTool("cursor");
        EXPECT_EQ(settings.selectedToolName(), "Cursor");
        EXPECT_EQ(settings.selectedAIProvider(), AIProvider::httpObserver);
        EXPECT_FALSE(showsModelPicker(settings));
        EXPECT_TRUE(model().isInstallingTool("cursor"));
        settle();
        EXPECT_FALSE(model().isInstallingTool("cursor"));
        EXPECT_EQ(detections, before + 1) << "detected again whether or not the install worked";
        EXPECT_EQ(calls, std::vector<std::string>{"installMCP:cursor"});
        // The next round starts without Cursor's entry again.
        for (auto& tool : tools)
            if (tool.id == "cursor") tool.hasMCP = false;
        model().refreshTools();
        settle();
    }
}

TEST_F(SettingsDrawerTest, ClaudeCodeTappedInstallsNothingAndATypedKeySelectsNothing) {
    appearAndSettle();
    settings.setSelectedToolName("Cursor");
    model().chooseTool("claude_code");
    settle();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const auto& c) { return c.rfind("install", 0) == 0; }), 0);
    EXPECT_FALSE(model().fields().detectedTools[0].hasMCP) << "the card keeps its Install MCP button";

    settings.setAnthropicAPIKey("sk-ant-typed");
    EXPECT_EQ(settings.selectedToolName(), "Claude Code");
    EXPECT_FALSE(isAnthropicAPISelected(settings));
    EXPECT_EQ(secrets.secret("anthropicAPIKey"), "sk-ant-typed");
    EXPECT_FALSE(defaults.value("anthropicAPIKey")) << "the key lives in the secret store";
}

TEST_F(SettingsDrawerTest, InstallButtonsShowAFailureInOneLineAndRedetectOnSuccess) {
    appearAndSettle();
    mcpInstallWorks = false;
    model().installMCP("cursor");
    model().installMCP("cursor");  // busy: a second press does nothing
    settle();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "installMCP:cursor"), 1);
    EXPECT_EQ(model().installFailure("cursor"), "Could not write ~/.cursor/mcp.json");

    int before = detections;
    mcpInstallWorks = true;
    model().installMCP("cursor");
    EXPECT_EQ(model().installFailure("cursor"), "") << "a new attempt clears the line";
    settle();
    EXPECT_EQ(detections, before + 1);
    EXPECT_TRUE(model().fields().detectedTools[1].hasMCP);

    model().installSkill("windsurf");
    settle();
    EXPECT_EQ(model().installFailure("windsurf"), "Skills not supported for windsurf yet");
}

TEST_F(SettingsDrawerTest, HomeFolderIsShownAsTilde) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"/home/u/.cursor/mcp.json", "/home/u", "~/.cursor/mcp.json"},
        {"/opt/tool.json", "/home/u", "/opt/tool.json"},
        {"/home/u/a:/home/u/b", "/home/u", "~/a:~/b"},
        {"/home/u/x", "", "/home/u/x"},
    };
    for (auto [path, home, shown] : cases) EXPECT_EQ(abbreviateHome(path, home), shown) << path;
}

TEST_F(SettingsDrawerTest, AnyToolGetsTheStableCopyNotAPackageName) {
    appearAndSettle();
    model().copyStableTessikPath();
    EXPECT_EQ(clipboard->texts, std::vector<std::string>{"/home/u/.varnel/bin/TessikMCP"});
}

// ---- MCP integrations ----

TEST_F(SettingsDrawerTest, CustomRowsAreKeptApartByPosition) {
    model().addCustomMCP();
    model().addCustomMCP();
    ASSERT_EQ(settings.customMCPs().size(), 2u);
    EXPECT_EQ(settings.customMCPs()[0], (CustomMCP{"", "", "stdio", true}));

    // Two rows of one (empty) name: editing one leaves the other.
    model().editCustomMCP(1, CustomMCPField::command, "http://127.0.0.1:9000/mcp");
    model().editCustomMCP(0, CustomMCPField::enabled, "", false);
    EXPECT_EQ(settings.customMCPs()[0], (CustomMCP{"", "", "stdio", false}));
    EXPECT_EQ(settings.customMCPs()[1], (CustomMCP{"", "http://127.0.0.1:9000/mcp", "stdio", true}));
    model().editCustomMCP(0, CustomMCPField::name, "tools");
    model().editCustomMCP(1, CustomMCPField::name, "tools");

    // Removing one of two rows sharing a name removes only that row.
    model().removeCustomMCP(0);
    ASSERT_EQ(settings.customMCPs().size(), 1u);
    EXPECT_EQ(settings.customMCPs()[0].command, "http://127.0.0.1:9000/mcp");
    model().removeCustomMCP(5);
    EXPECT_EQ(settings.customMCPs().size(), 1u);

    // The stored form is the plain JSON array.
    auto stored = defaults.data("customMCPs");
    ASSERT_TRUE(stored);
    EXPECT_EQ(tessik::stringFromBytes(*stored),
              R"([{"name":"tools","command":"http:\/\/127.0.0.1:9000\/mcp","transport":"stdio","enabled":true}])");
}

TEST_F(SettingsDrawerTest, InstallEnabledRunsTheChosenRegistrationsThenChecks) {
    appearAndSettle();
    tessik::testing::TemporaryDirectory folder("claude's");
    auto tool = folder.path() / "claude";
    std::ofstream(tool) << "#!/bin/sh\n";
    std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    settings.setClaudeCLIPath(tool.string());
    const std::string claude = shq(tool.string());
    const std::string figma = "run:" + claude + " mcp add figma-desktop -t http 'http://127.0.0.1:3845/mcp' 2>&1";
    const std::string linear = "run:" + claude + " mcp add linear-server -t http 'https://mcp.linear.app/mcp' 2>&1";
    struct Case {
        bool figmaOn, linearOn;
        std::function<void()> duringFigma;
        std::vector<std::string> runs;
    };
    const Case cases[] = {
        {false, false, nullptr, {}},
        {false, true, nullptr, {linear}},
        {true, false, [&] { settings.setEnableLinearMCP(true); }, {figma, linear}},
        {true, true, [&] { settings.setEnableLinearMCP(false); }, {figma}},
    };
    for (const auto& c : cases) {
        settings.setEnableFigmaMCP(c.figmaOn);
        settings.setEnableLinearMCP(c.linearOn);
        onCommand = c.duringFigma;
        calls.clear();
        model().installEnabled();
        EXPECT_TRUE(model().fields().isInstalling);
        model().installEnabled();  // the button is disabled meanwhile
        settle();
        onCommand = nullptr;
        std::vector<std::string> runs;
        for (const auto& call : calls)
            if (call.rfind("run:", 0) == 0) runs.push_back(call);
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(calls.back().rfind("check:", 0), 0u) << "the health check comes last";
        EXPECT_FALSE(model().fields().isInstalling);
    }
}

TEST_F(SettingsDrawerTest, AnInstallOutlivesItsShowingAndStillEnds) {
    appearAndSettle();
    settings.setEnableFigmaMCP(true);
    model().installEnabled();
    model().disappear();
    settle();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const auto& c) { return c.rfind("run:", 0) == 0; }), 1);
    EXPECT_FALSE(model().fields().isInstalling);
}

}  // namespace
}  // namespace varnel::drawers_testing
