// A new user's setup repaired for real: Claude Code (the fake agent) plans a fix, the
// approved commands run, an auto-approved run is stopped midway, the Claude Code installer
// runs without the CLI, and feedback reaches the stand-in backend.

#include "core/backend/DeviceIdentity.h"
#include "core/backend/ServerService.h"
#include "core/fix/FixRunner.h"
#include "core/platform/DefaultsStore.h"
#include "core/setup/ClaudeInstaller.h"
#include "core/setup/SetupService.h"

#include "../FixTestSupport.h"
#include "varnel/testing/FakeBackend.h"
#include "varnel/testing/ToolHome.h"
#include "varnel/testing/ManualExecutor.h"

#include "common/JsonCoding.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <thread>

namespace varnel {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnvironment;
using testing::ToolHome;
using testing::Lines;
using tessik::json::Json;
namespace fs = std::filesystem;

// Each test gets a fixture of its own: a ToolHome that holds the stubs, a ScopedEnvironment built
// from it, and a console recording what a fix writes. The tests drive the real FixRunner,
// ClaudeInstaller and ServerService and compare the recorded lines exactly, order included. Taking
// the lines empties the console, so every comparison covers only what was written since the one
// before. Files in the tool home serve as signals between a test and the fake agent: one lets it
// go on, others report its process ids.
Json assistantText(const std::string& text) { return testing::assistant({testing::textBlock(text)}); }

class SetupRepairEndToEndTest : public ::testing::Test {
protected:
    // A single command gets 500 ms, while planning and fixing keep 60 s, so a slow command can be
    // cut off without hurrying the agent.
    static FixRunnerOptions options() { return testing::shortLimits(500ms); }
    FixOutput collect() { return console.output(); }
    Lines taken() { return console.take(); }
    // Stays 0 when the file is missing or holds no number, so callers must check for a positive id
    // before probing it.
    pid_t readPid(const std::string& name) {
        pid_t pid = 0;
        std::ifstream(tools.home() / ".fake-claude" / name) >> pid;
        return pid;
    }
    // True once nothing answers signals sent to `target` (a process, or a group as -id).
    static bool isGone(pid_t target) {
        // 400 rounds of 5 ms give about two seconds, since a killed process still answers until it
        // has been reaped.
        for (int i = 0; i < 400; ++i) {
            // Signal 0 delivers nothing and only asks whether the target exists. Only ESRCH means
            // it is gone; a refusal such as EPERM would mean it still runs.
            if (::kill(target, 0) != 0 && errno == ESRCH) return true;
            std::this_thread::sleep_for(5ms);
        }
        return false;
    }

    // Must stay above the environment, which is initialised from it and is destroyed before it.
    ToolHome tools;
    ScopedEnvironment environment{tools.environment()};
    testing::RecordedConsole console;
};

TEST_F(SetupRepairEndToEndTest, APlannedFixIsRelayedLiveThenItsCommandsRun) {
    auto claude = tools.installFakeAgent().string();
    // The answer only comes once the test has seen the first line: lines must arrive while
    // Claude Code is still running.
    tools.setAgentTranscript(Json{
        {"events",
         {{{"line", {{"type", "system"}, {"subtype", "init"}}}},
          {{"line", assistantText("Checking which package managers exist.")}},
          {{"waitForFile", "seen-first-line"},
           {"line", {{"type", "assistant"},
                     {"message", {{"content", Json::array({{{"type", "tool_use"}, {"name", "Bash"},
                                                            {"input", {{"command", "which brew"}}}}})}}}}}},
          {{"line", {{"type", "result"},
                     {"result", "Here you go:\n```json\n"
                                "[{\"command\": \"echo fixed\", \"description\": \"Say it is fixed\"},\n"
                                " {\"command\": \"false\", \"description\": \"Fails\"},\n"
                                " {\"command\": \"sleep 20\", \"description\": \"Too slow\"},\n"
                                " {\"command\": \"touch " + (tools.home() / "unapproved").string() + "\"}]\n```"}}}}}},
        {"exitStatus", 0}}.dump());

    FixRunner runner(options());
    auto proposals = runner.planFix(claude, "Node.js is missing", [this](const std::string& line) {
        collect()(line);
        // Creates the file the transcript waits for. The prefix test matters because the "[plan]"
        // line arrives earlier and does not come from the agent.
        if (line.rfind("[claude] ", 0) == 0) std::ofstream(tools.home() / "seen-first-line") << "yes";
    });
    EXPECT_EQ(taken(), (Lines{"[plan] Asking Claude to analyze the issue...",
                              "[claude] Checking which package managers exist.", "[tool] Bash"}));
    ASSERT_EQ(proposals.size(), 4u);
    EXPECT_EQ(proposals[0].description, "Say it is fixed");
    // The fourth command came without a description, so its own text stands in.
    EXPECT_EQ(proposals[3].description, proposals[3].command);

    proposals[3].approved = false;  // the user switched it off
    auto started = std::chrono::steady_clock::now();
    // False because two of the three approved commands fail: one exits with an error, the other
    // outlasts its 500 ms.
    EXPECT_FALSE(runner.executeCommands(proposals, collect()));
    // The bound lies below the 20 s sleep, so meeting it shows the command was cut short, with
    // ample room for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 15s);
    // The total is 3, not 4, as the unapproved command is not counted. The third still runs after
    // the second failed, so one failure does not end the sequence.
    EXPECT_EQ(taken(), (Lines{"[run 1/3] echo fixed", "[output] fixed", "[ok] Say it is fixed", "[run 2/3] false",
                              "[fail] false", "[run 3/3] sleep 20", "[fail] sleep 20", "[done] Some commands failed"}));
    EXPECT_FALSE(fs::exists(tools.home() / "unapproved"));
}

TEST_F(SetupRepairEndToEndTest, StoppingAnAutoApprovedFixLeavesNothingOfItsGroup) {
    auto claude = tools.installFakeAgent().string();
    // No one creates the file "never", so the agent cannot finish by itself and only the cancel
    // can end the run.
    tools.setAgentTranscript(Json{{"events",
                                   {{{"line", assistantText("Installing Node.js now.")}},
                                    {{"waitForFile", "never"}, {"line", {{"type", "result"}, {"result", "done"}}}}}},
                                  {"leaveChild", true}}
                                 .dump());
    FixRunner runner(options());
    bool fixed = runner.runAutoApprove(claude, FixRunner::buildFixAllPrompt({"Node.js is missing"}, "https://l/mcp"),
                                       [&](const std::string& line) {
                                           collect()(line);
                                           // Called from inside the line callback while
                                           // runAutoApprove is still on the stack, so cancel has
                                           // to work without waiting for that call to return.
                                           runner.cancel();  // the user presses Stop on the first line
                                       });
    EXPECT_FALSE(fixed);
    EXPECT_EQ(taken(), (Lines{"Installing Node.js now.", FixRunner::kStoppedLine}));
    pid_t agent = readPid("agent.pid");
    pid_t child = readPid("child.pid");
    // An id of 0 would make kill address the test's own process group, which never disappears, so
    // both ids are checked first.
    ASSERT_GT(agent, 0);
    ASSERT_GT(child, 0);
    EXPECT_TRUE(isGone(child)) << "the child the agent left running was ended with its group";
    // A negative id addresses a whole group, here the one numbered after the agent, so this relies
    // on the agent leading its own group.
    EXPECT_TRUE(isGone(-agent)) << "no process of the agent's group is left";
}

TEST_F(SetupRepairEndToEndTest, ANewUserGetsClaudeCodeInstalled) {
    // Without this, a CLI already found on the machine would make the install below prove nothing.
    ASSERT_EQ(SetupService::findClaudeBinary(), std::nullopt);
    tools.installStub("npm", {{.arguments = {"install", "-g", "@anthropic-ai/claude-code"},
                               .standardOutput = "added 3 packages in 2s\n",
                               .createsExecutables = {{".local/bin/claude", "#!/bin/sh\necho '2.1.0 (Claude Code)'\n"}}}});
    ManualExecutor mainThread;
    std::vector<ClaudeInstaller::InstallState> states;
    std::optional<std::string> path;
    std::thread worker([&] {
        path = ClaudeInstaller::autoInstall(mainThread, [&](ClaudeInstaller::InstallState state) { states.push_back(state); });
    });
    // Joined before the pending callbacks run, so autoInstall must finish without waiting for
    // their delivery. The join also makes it safe to read the path here.
    worker.join();
    mainThread.runPending();
    using Kind = ClaudeInstaller::InstallState::Kind;
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states[0].kind, Kind::checking);
    EXPECT_EQ(states[1].kind, Kind::installingClaude);
    EXPECT_EQ(states[2], ClaudeInstaller::InstallState::done((tools.localBin() / "claude").string()));
    EXPECT_EQ(path, states[2].text);
    // The stub npm put the executable in .local/bin, and the ordinary lookup now has to find that
    // same path.
    EXPECT_EQ(SetupService::findClaudeBinary(), path);
}

TEST_F(SetupRepairEndToEndTest, FeedbackReachesTheBackend) {
    testing::FakeBackend backend;
    MemoryDefaultsStore defaults;
    CurlHttpClient http;
    ServerService service({backend.baseURL(), "anon-key", ServerService::buildVersion()}, http,
                          DeviceIdentity::resolve(defaults));
    EXPECT_TRUE(service.submitFeedback("bug", "The run stopped early"));
    // Exactly one request means the feedback was not sent twice, and it guards the index below.
    ASSERT_EQ(backend.requests().size(), 1u);
    auto body = Json::parse(backend.requests()[0].body);
    EXPECT_EQ(body["p_device_id"], service.deviceID());
    EXPECT_EQ(body["p_message"], "The run stopped early");
}

}  // namespace
}  // namespace varnel
