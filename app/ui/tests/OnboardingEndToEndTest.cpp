// The real Varnel on a virtual display, tried as a new user would: a temporary HOME with
// the simulator stand-in booted and SampleShop installed, the fake agent as `claude`, a
// Cursor configuration with another server, a stub adb with one Google Play emulator, and
// the real TessikMCP and probe in the bundle. The first page finds Claude Code and prepares
// the machine in the background; Return continues, the device page chooses the simulator
// and the emulator, Return starts testing; a restart keeps every choice. Without an agent, a
// typed key opens Continue, and "Install Claude Code" with a stub npm finds the new CLI.
#include "core/agent/AppLaunch.h"
#include "core/platform/AtomicWriter.h"
#include "core/platform/ShellQuote.h"
#include "core/setup/SetupService.h"

#include "common/JsonCoding.h"

#include "SimulatorSession.h"
#include "varnel/testing/ToolHome.h"

#include "testing/ProcessWatch.h"
#include "testing/UnusedPort.h"

#include "PrintedLines.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <thread>

namespace varnel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
namespace sim = tessik::simulator::testing;
using testing::ScopedEnvironment;
using testing::StubRule;
using testing::ToolHome;

constexpr auto kPatience = 60s;  // generous: the machine may be loaded; ends as soon as it holds
constexpr char kEmulator[] = "emulator-5554";

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = kPatience) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

std::optional<tessik::json::Json> readJson(const fs::path& path) {
    auto text = readWholeFile(path, 1 << 20);
    if (!text) return std::nullopt;
    auto json = tessik::json::parse(*text);
    return json ? std::optional<tessik::json::Json>(std::move(*json)) : std::nullopt;
}

class OnboardingEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through with-display.sh";
        port = tessik::testing::unusedLoopbackPort();
        ASSERT_TRUE(writeFileAtomically(tools.home() / ".config" / "varnel" / "defaults.json",
                                        R"({"tessikMCPURL": {"text": "http://localhost:)" + std::to_string(port) + R"("}})"));
    }

    void TearDown() override {
        if (varnel) {
            varnel->signalGroup(SIGTERM);
            varnel->wait(30s);
        }
        if (udid) SetupService::shell("xcrun simctl shutdown " + shq(*udid), 10);
    }

    void bootSimulatorWithSampleShop() {
        fs::create_directories(tools.localBin());
        for (const char* tool : {"xcrun", "plutil"})
            fs::create_symlink(fs::path(sim::toolsBinDirectory()) / tool, tools.localBin() / tool);
        ScopedEnvironment here(tools.environment());
        udid = Devices::bootFirstAvailableSimulator();
        ASSERT_TRUE(udid);
        ASSERT_TRUE(SetupService::shell("xcrun simctl install " + shq(*udid) + " " + shq(sim::sampleAppBundle()), 30));
    }

    void installGooglePlayEmulator() {
        // One answer per kind of call; the shell calls' one text satisfies both Google Play checks.
        tools.installStub("adb",
                          {{{"devices"}, false, std::string("List of devices attached\n") + kEmulator + "\tdevice\n"},
                           {{"-s", kEmulator, "emu", "avd", "name"}, false, "Pixel_8_API_35\nOK\n"},
                           {{"-s", kEmulator, "shell"}, true, "release-keys\npackage:com.android.vending\n"}},
                          tools.home() / "Library/Android/sdk/platform-tools");
    }

    void startVarnel() {
        tessik::ChildProcessRequest request;
        request.arguments = {VARNEL_PATH};
        request.environment = tools.environment();
        request.environment["TESSIK_PORT"] = std::to_string(port);
        request.mergeErrorIntoOutput = true;
        request.onOutputLine = [this](std::string_view line) { printedLines.add(line); };
        printedLines.clear();
        auto child = tessik::ChildProcess::start(std::move(request));
        ASSERT_TRUE(child) << child.error().message;
        varnel = std::move(*child);
        ASSERT_TRUE(eventually([&] { return printed("[Varnel] First frame"); })) << output();
    }
    void quitVarnel() {
        varnel->signalGroup(SIGTERM);
        ASSERT_TRUE(varnel->wait(30s));
        varnel.reset();
    }

    bool printed(const std::string& text) const { return printedLines.has(text); }
    std::string output() const { return printedLines.all(); }
    // A stored setting's value as text ("" when absent).
    std::string setting(const std::string& key) {
        auto json = readJson(tools.home() / ".config" / "varnel" / "defaults.json");
        if (!json || !json->contains(key)) return "";
        const auto& entry = (*json)[key];
        if (entry.contains("text")) return entry["text"].get<std::string>();
        if (entry.contains("bool")) return entry["bool"].get<bool>() ? "true" : "false";
        return entry.dump();
    }
    int countOf(const std::string& event) {
        auto text = readWholeFile(tools.home() / ".varnel" / "analytics.jsonl", 1 << 20);
        int count = 0;
        for (auto at = text ? text->find("\"" + event + "\"") : std::string::npos; at != std::string::npos;
             at = text->find("\"" + event + "\"", at + 1))
            ++count;
        return count;
    }
    // Keys typed into Varnel's window, as a user would.
    void keys(std::vector<std::string> names) {
        tessik::ProcessRequest request;
        request.arguments = {"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--name", "^Varnel$",
                             "windowfocus", "--sync", "key", "--delay", "100"};
        request.arguments.insert(request.arguments.end(), names.begin(), names.end());
        request.timeout = 20s;
        auto result = tessik::runProcess(request);
        ASSERT_TRUE(result && result->succeeded()) << (result ? result->standardError : result.error().message);
    }
    void type(const std::string& text) {
        tessik::ProcessRequest request;
        request.arguments = {"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--name", "^Varnel$",
                             "windowfocus", "--sync", "type", "--delay", "30", text};
        request.timeout = 20s;
        auto result = tessik::runProcess(request);
        ASSERT_TRUE(result && result->succeeded()) << (result ? result->standardError : result.error().message);
    }

    ToolHome tools;
    int port = 0;
    std::optional<std::string> udid;
    testing::PrintedLines printedLines;
    std::unique_ptr<tessik::ChildProcess> varnel;
};

TEST_F(OnboardingEndToEndTest, ANewUserWithClaudeCodeGetsAPreparedMachineChoosesDevicesAndARestartKeepsThem) {
    bootSimulatorWithSampleShop();
    installGooglePlayEmulator();
    auto claude = tools.installFakeAgent();
    ASSERT_TRUE(writeFileAtomically(tools.home() / ".cursor" / "mcp.json",
                                    R"({"mcpServers": {"figma": {"command": "figma-mcp", "args": []}}})"));
    startVarnel();

    // Page 1: Claude Code found (and stored); the background setup prepares the machine.
    ASSERT_TRUE(eventually([&] { return setting("claudeCLIPath") == claude.string(); })) << output();
    ASSERT_TRUE(eventually([&] {
        auto cursor = readJson(tools.home() / ".cursor" / "mcp.json");
        return cursor && (*cursor)["mcpServers"].contains("TessikMCP");
    })) << output();
    auto cursor = *readJson(tools.home() / ".cursor" / "mcp.json");
    EXPECT_TRUE(cursor["mcpServers"].contains("figma"));
    EXPECT_TRUE(eventually([&] { return fs::exists(tools.home() / ".cursor" / "rules" / "varnel.mdc"); }));
    EXPECT_TRUE(eventually([&] { return fs::exists(tools.home() / ".claude" / "skills" / "varnel" / "SKILL.md"); }));
    EXPECT_TRUE(eventually([&] { return fs::is_directory(tools.home() / ".varnel" / "bin") &&
                                        fs::is_directory(tools.home() / ".varnel" / "run"); }));
    if (!sim::probeLibrary().empty()) {
        fs::path staged;
        {
            ScopedEnvironment here(tools.environment());
            staged = AppLaunch::stagedProbePath();
        }
        ASSERT_TRUE(eventually([&] { return fs::exists(staged); })) << staged;
        // What TessikMCP's staging accepts: our own regular file that nobody else may write.
        struct stat info {};
        ASSERT_EQ(::lstat(staged.c_str(), &info), 0);
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_uid, ::geteuid());
        EXPECT_EQ(info.st_mode & (S_IWGRP | S_IWOTH), 0u);
        EXPECT_EQ(fs::file_size(staged), fs::file_size(sim::probeLibrary()));
    }

    // Continue: the device page picks the booted simulator and the emulator.
    keys({"Return"});
    ASSERT_TRUE(eventually([&] { return setting("selectedSimulatorUDID") == *udid; })) << output();
    ASSERT_TRUE(eventually([&] { return setting("androidEmulatorSerial") == kEmulator; })) << output();
    // Start Testing: the canvas. The usage signals started with the window, so the
    // onboarding's own signal is recorded too.
    keys({"Return"});
    ASSERT_TRUE(eventually([&] { return setting("hasCompletedOnboarding") == "true" && countOf("app.launched") == 1; }))
        << output();
    EXPECT_TRUE(eventually([&] { return countOf("app.onboarding.completed") == 1; }, 5s)) << output();
    EXPECT_EQ(setting("selectedAIProvider"), "claudeCLI");
    EXPECT_EQ(setting("selectedToolName"), "Claude Code");
    quitVarnel();

    // A restart keeps every choice and opens on the canvas.
    startVarnel();
    ASSERT_TRUE(eventually([&] { return countOf("app.launched") == 2; })) << output();
    EXPECT_EQ(setting("selectedSimulatorUDID"), *udid);
    EXPECT_EQ(setting("androidEmulatorSerial"), kEmulator);
    EXPECT_EQ(setting("claudeCLIPath"), claude.string());
    EXPECT_EQ(setting("selectedAIProvider"), "claudeCLI");
}

TEST_F(OnboardingEndToEndTest, WithoutAnAgentATypedKeyOpensContinue) {
    startVarnel();
    // Tab reaches the key field first; a key without the prefix keeps Continue shut.
    keys({"Tab"});
    type("ant-123");
    keys({"Return"});
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(setting("androidEmulatorSerial"), "");
    keys({"ctrl+a", "BackSpace"});
    type("sk-ant-api03-e2e");
    // Return in the field does nothing (the walk test holds that); past the field, Return is
    // the green button: Continue, then Start Testing.
    keys({"Tab", "Return", "Return"});
    ASSERT_TRUE(eventually([&] { return setting("hasCompletedOnboarding") == "true"; })) << output();
    EXPECT_EQ(setting("selectedAIProvider"), "anthropicAPI");
    // The key is a secret: never in the settings file.
    auto defaults = readWholeFile(tools.home() / ".config" / "varnel" / "defaults.json", 1 << 20);
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->find("sk-ant-api03-e2e"), std::string::npos);
}

TEST_F(OnboardingEndToEndTest, InstallClaudeCodeWithAStubNpmSwitchesTheCard) {
    auto installed = tools.localBin() / "claude";
    tools.installStub("npm", {{{"install", "-g", "@anthropic-ai/claude-code"}, false, "added 1 package\n", "", 0,
                               0ms, {{".local/bin/claude", "#!/bin/sh\necho 2.0.0\n"}}}});
    startVarnel();
    // The installer's section: Tab past the key field to its header, open it, Tab to the button.
    keys({"Tab", "Tab", "space", "Tab", "space"});
    ASSERT_TRUE(eventually([&] { return setting("claudeCLIPath") == installed.string(); })) << output();
    // The Claude Code card now: Continue is open.
    keys({"Return", "Return"});
    ASSERT_TRUE(eventually([&] { return setting("hasCompletedOnboarding") == "true"; })) << output();
    EXPECT_EQ(setting("selectedAIProvider"), "claudeCLI");
}

}  // namespace
}  // namespace varnel
