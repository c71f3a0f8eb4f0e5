// The core against real processes: the simulator stand-in's xcrun and the fake agent
// through the process runner, and the settings carried from one process to the next.

#include "core/agent/ClaudeCli.h"
#include "core/setup/SetupService.h"

#include "SimulatorSession.h"
#include "varnel/testing/ToolHome.h"

#include "common/JsonCoding.h"

#include <gtest/gtest.h>

#include <fstream>

namespace varnel {
namespace {

using testing::ScopedEnvironment;
using testing::ToolHome;
namespace fs = std::filesystem;

class CoreEndToEndTest : public ::testing::Test {
protected:
    ToolHome tools;
    ScopedEnvironment environment{tools.environment()};
};

TEST_F(CoreEndToEndTest, TheStandInXcrunListsItsDeviceThroughTheRunner) {
    fs::create_symlink(fs::path(tessik::simulator::testing::toolsBinDirectory()) / "xcrun", tools.localBin() / "xcrun");
    auto listing = SetupService::shell("xcrun simctl list devices -j", 30);
    ASSERT_TRUE(listing);
    auto json = tessik::json::parse(*listing);
    ASSERT_TRUE(json);
    std::vector<std::string> udids;
    for (const auto& [runtime, devices] : (*json)["devices"].items())
        for (const auto& device : devices) udids.push_back(device["udid"].get<std::string>());
    ASSERT_EQ(udids.size(), 1u);
    EXPECT_EQ(udids[0].size(), 36u);
}

TEST_F(CoreEndToEndTest, TheFakeAgentIsFoundAndAnswersItsVersion) {
    tools.installFakeAgent();
    auto claude = SetupService::findClaudeBinary();
    ASSERT_EQ(claude, (tools.localBin() / "claude").string());
    EXPECT_EQ(SetupService::shell(ClaudeCli::version(*claude).command), "2.1.0 (Claude Code)\n");
    EXPECT_EQ(tools.calls("claude"), std::vector<std::vector<std::string>>{{"--version"}});
}

TEST_F(CoreEndToEndTest, SettingsWrittenByOneProcessAreReadByTheNext) {
    auto run = [](const std::string& verb) {
        tessik::ProcessRequest request;
        request.arguments = {VARNEL_SETTINGS_TOOL, verb};
        request.timeout = std::chrono::seconds(30);
        auto result = tessik::runProcess(request);
        EXPECT_TRUE(result && result->succeeded()) << (result ? result->standardError : result.error().message);
        return result ? result->standardOutput : std::string();
    };
    run("write");
    auto read = tessik::json::parse(run("read"));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, tessik::json::Json::parse(R"({
        "hasCompletedOnboarding": true, "testingMode": "android", "bundleIdentifier": "com.tessik.SampleShop",
        "knowledgeBase": "Sign in with demo / demo.", "maxTurns": 42, "testTimeoutMinutes": -3,
        "selectedModel": "opus", "selectedAIProvider": "anthropicAPI", "enableFigmaMCP": false,
        "customMCPs": [{"name": "docs", "command": "npx docs-server --port 1", "transport": "stdio", "enabled": false}],
        "appShortcuts": [{"name": "Maps", "bundleId": "com.apple.Maps"}],
        "anthropicAPIKeySet": true, "anthropicAPIKeyMatches": true})"));

    std::ifstream in(tools.home() / ".config/varnel/defaults.json");
    std::string settingsFile(std::istreambuf_iterator<char>(in), {});
    EXPECT_NE(settingsFile.find("\"maxTurns\""), std::string::npos);
    EXPECT_EQ(settingsFile.find("sk-ant-e2e-secret"), std::string::npos) << "no key in the settings file";
    EXPECT_EQ(settingsFile.find("anthropicAPIKey"), std::string::npos);
}

}  // namespace
}  // namespace varnel
