/*
 * Tests the translation of Codex's JSON lines into feed items, and the runner that starts the
 * command-line tool and streams those lines. The two table tests call codexItems directly, one
 * line at a time, without a process. The fixture tests write a shell script named codex into a
 * temporary home, let CodexRunner find and run it, then compare the items given to the callback
 * with files the script left behind. Those files are how a script reports its arguments, input,
 * folder and process ids back to the test. The last test puts a real CodexRunner behind AppState
 * to follow a thread id from the script into the session.
 */
#include "core/agent/CodexRunner.h"

#include "varnel/testing/FeedItemFields.h"
#include "varnel/testing/RunSession.h"
#include "varnel/testing/ToolHome.h"

#include "testing/Files.h"
#include "testing/ProcessWatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sys/stat.h>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::fieldsOf;
using testing::Item;

using T = FeedItemType;

// An empty item list means the line is passed over silently, which is what must happen to text
// that is not JSON, to an array at the top level and to an event whose type is missing or not a
// string.
TEST(CodexEvents, EventTable) {
    struct Case {
        const char* line;
        std::vector<Item> items;
    };
    // Token counts are added, so 1200 and 34 show 1234. A count that is no integer adds 0, and a
    // sum past the largest 64-bit value stays at 9223372036854775807 instead of wrapping. Without
    // a usage object there is no item at all. A failed turn accepts its error only as a string,
    // while an error event tries message first, then error, then falls back to "Unknown error".
    const Case cases[] = {
        {R"({"type":"thread.started","thread_id":"th-1"})", {{T::setup, "session_id", "th-1"}}},
        {R"({"type":"thread.started"})", {{T::setup, "session_id", ""}}},
        {R"({"type":"thread.started","thread_id":42})", {{T::setup, "session_id", ""}}},
        {R"({"type":"turn.started"})", {}},
        {R"({"type":"turn.completed","usage":{"input_tokens":1200,"output_tokens":34}})",
         {{T::complete, "Turn Complete", "Tokens: 1234"}}},
        {R"({"type":"turn.completed","usage":{"input_tokens":1.5,"output_tokens":"7"}})",
         {{T::complete, "Turn Complete", "Tokens: 0"}}},
        {R"({"type":"turn.completed","usage":{"input_tokens":9223372036854775807,"output_tokens":9}})",
         {{T::complete, "Turn Complete", "Tokens: 9223372036854775807"}}},
        {R"({"type":"turn.completed"})", {}},
        {R"({"type":"turn.completed","usage":[1,2]})", {}},
        {R"({"type":"turn.failed","error":"quota"})", {{T::error, "Turn Failed", "quota"}}},
        {R"({"type":"turn.failed","error":{"message":"quota"}})", {{T::error, "Turn Failed", "Unknown error"}}},
        {R"({"type":"error","message":"m","error":"e"})", {{T::error, "Error", "m"}}},
        {R"({"type":"error","message":3,"error":"e"})", {{T::error, "Error", "e"}}},
        {R"({"type":"error"})", {{T::error, "Error", "Unknown error"}}},
        {R"({"type":"item.started","item":{"type":"agent_message","text":"x"}})", {}},
        {R"({"type":"item.completed","item":"agent_message"})", {}},
        {R"({"type":3})", {}},
        {R"({"thread_id":"x"})", {}},
        {R"(["type","error"])", {}},
        {"plain text", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        // The rows share one expectation, so the trace is what names the failing row.
        SCOPED_TRACE(c.line);
        EXPECT_EQ(fieldsOf(codexItems(c.line)), c.items);
    }
}

// Each row holds only the inner item; the loop wraps it in the item.completed event before
// translating it.
TEST(CodexEvents, CompletedItemTable) {
    std::string longOutput(1000, 'o');
    std::string longResult;
    // Two-byte characters tell a cut by characters from a cut by bytes: the tool result expected
    // below is 400 bytes, which is 200 whole characters.
    for (int i = 0; i < 300; ++i) longResult += "\xC3\xA9";  // 300 characters, 600 bytes
    struct Case {
        std::string item;
        std::vector<Item> items;
    };
    // Command output is cut to 300 characters and gives a second item only when it is a string.
    // For tool items name wins over tool_name, and result wins over text. Reasoning shows that
    // thinking took place but carries no detail, so its text must not reach the feed.
    const Case cases[] = {
        {R"({"type":"agent_message","text":"All good"})", {{T::agentText, "Codex", "All good"}}},
        {R"({"type":"agent_message","text":""})", {}},
        {R"({"type":"agent_message"})", {}},
        {R"({"type":"command_execution","command":"ls -la"})", {{T::toolCall, "Command", "ls -la"}}},
        {R"({"type":"command_execution","command":"cat x","output":")" + longOutput + "\"}",
         {{T::toolCall, "Command", "cat x"}, {T::toolResult, "Output", std::string(300, 'o')}}},
        {R"({"type":"command_execution","output":7})", {{T::toolCall, "Command", ""}}},
        {R"({"type":"mcp_tool_call","name":"mcp__TessikMCP__tap","tool_name":"other"})",
         {{T::toolCall, "Tapping... \xF0\x9F\x91\x86", "@@mcp__TessikMCP__tap@@"}}},
        {R"({"type":"mcp_tool_call","tool_name":"my_tool"})", {{T::toolCall, "my_tool", "@@my_tool@@"}}},
        {R"({"type":"mcp_tool_call"})", {{T::toolCall, "", "@@@@"}}},
        {R"({"type":"mcp_tool_result","name":"my_tool","text":")" + longResult + "\"}",
         {{T::toolResult, "my_tool", longResult.substr(0, 400)}}},
        {R"({"type":"mcp_tool_result","name":"my_tool","result":"r","text":"t"})", {{T::toolResult, "my_tool", "r"}}},
        {R"({"type":"mcp_tool_result"})", {{T::toolResult, "", ""}}},
        {R"({"type":"file_change","path":"a/b.kt"})", {{T::toolCall, "File Change", "a/b.kt"}}},
        {R"({"type":"reasoning","text":"secret thoughts"})", {{T::thinking, "Thinking", std::nullopt}}},
        {R"({"type":"reasoning","text":{}})", {}},
        {R"({"type":"web_search","query":"x"})", {}},
        {R"({"text":"no type"})", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(fieldsOf(codexItems(R"({"type":"item.completed","item":)" + c.item + "}")), c.items);
    }
}

// A codex stand-in (a shell script) in a temporary HOME, and a runner that finds it there.
class CodexRunnerTest : public ::testing::Test {
protected:
    // Members are built in the order they are declared, so tools has to stay ahead of environment
    // and codex, which both read from it.
    testing::ToolHome tools{withCommands({"pwd", "stat"})};
    testing::ScopedEnvironment environment{tools.environment()};
    fs::path codex = tools.localBin() / "codex";

    // Static because it runs while the first member is still being initialised. It extends a copy,
    // so the shared list of basic commands stays as it was.
    static std::vector<std::string> withCommands(std::initializer_list<std::string> more) {
        auto commands = testing::kBasicCommands;
        commands.insert(commands.end(), more);
        return commands;
    }
    // Creates the folder too, so a test that never calls this has no codex to find. The temporary
    // stream closes at the end of its statement; a script still open for writing could be refused
    // when it is executed.
    void writeCodex(const std::string& body) {
        fs::create_directories(codex.parent_path());
        std::ofstream(codex) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(codex, fs::perms::owner_all);
    }
    fs::path home(const std::string& name) const { return tools.home() / name; }

    // Blocks until the run returns. The lock allows the callback to come from other threads, but
    // the final read takes none, so it relies on no item arriving after run has returned.
    std::vector<Item> runPlan(CodexRunner& runner, const std::string& plan = "Check sign in") {
        TestConfig config;
        config.testPlan = plan;
        std::vector<Item> items;
        std::mutex mutex;
        runner.run(config, [&](FeedItem item) {
            std::lock_guard lock(mutex);
            items.push_back(fieldsOf(item));
        });
        return items;
    }
};

TEST_F(CodexRunnerTest, FindsTheCliInLocalBinElseNowhere) {
    EXPECT_EQ(CodexRunner::findCodex(), std::nullopt);
    writeCodex("exit 0");
    EXPECT_EQ(CodexRunner::findCodex(), codex.string());
}

TEST_F(CodexRunnerTest, NoCliGivesOneItemAndItsOwnError) {
    // The lookup is passed in, so this result does not depend on what the home contains.
    CodexRunner runner([] { return std::optional<std::string>(); });
    std::vector<Item> items;
    try {
        runner.run(TestConfig{}, [&](FeedItem item) { items.push_back(fieldsOf(item)); });
        // Reached only when run does not throw. FAIL leaves the test at once, so the item check at
        // the end is then skipped.
        FAIL() << "no error";
    } catch (const AgentRunnerError& error) {
        EXPECT_EQ(error.kind(), AgentRunnerError::Kind::noCodexCLI);
        EXPECT_STREQ(error.what(), "Codex CLI not found. Install it (npm install -g @openai/codex) or set the path in Settings.");
    }
    EXPECT_EQ(items, (std::vector<Item>{{T::error, "Codex CLI not found", "Install: npm install -g @openai/codex"}}));
}

TEST_F(CodexRunnerTest, ThePlanGoesAloneOnStandardInputAndLinesStreamIntoItems) {
    // The cat ends only when standard input is closed, so the runner must close it after the plan.
    // The 3,000,000 bytes on standard error exceed what a pipe holds, so a runner that left them
    // unread would block the script before its first event. The plain line and the blank one must
    // give no items.
    writeCodex("printf '%s\\n' \"$@\" > '" + home("arguments").string() + "'\n"
               "cat > '" + home("input").string() + "'\n"
               "pwd > '" + home("cwd").string() + "'\n"
               "echo \"$PATH\" > '" + home("path").string() + "'\n"
               "head -c 3000000 /dev/zero >&2\n"
               "echo '{\"type\":\"thread.started\",\"thread_id\":\"th-9\"}'\n"
               "echo 'Reading prompt from stdin...'\n"
               "echo\n"
               "echo '{\"type\":\"item.completed\",\"item\":{\"type\":\"agent_message\",\"text\":\"TC1: PASS\"}}'\n"
               "echo '{\"type\":\"turn.completed\",\"usage\":{\"input_tokens\":5,\"output_tokens\":6}}'\n"
               "exit 1");
    CodexRunner runner;
    // Quotes, an apostrophe, a line break and leading spaces would be changed by shell quoting or
    // trimming. The exact comparison below also shows that no newline is added at the end.
    std::string plan = "Log in as \"ann\" and\n  check the cart's total";
    auto items = runPlan(runner, plan);
    // The token counts 5 and 6 give 11. The exit item comes last, even though the turn itself was
    // reported complete.
    EXPECT_EQ(items, (std::vector<Item>{{T::setup, "Starting Codex", "Using: " + codex.string()},
                                        {T::setup, "session_id", "th-9"},
                                        {T::agentText, "Codex", "TC1: PASS"},
                                        {T::complete, "Turn Complete", "Tokens: 11"},
                                        {T::error, "Codex exited with code 1", std::nullopt}}));
    // The script prints one argument per line, so this pins their order and number: the lone dash
    // is last and the plan is not among them.
    EXPECT_EQ(tessik::testing::readFile(home("arguments")), "exec\n--json\n--full-auto\n-\n");
    EXPECT_EQ(tessik::testing::readFile(home("input")), plan);
    auto folder = tools.home() / ".varnel" / "run";
    EXPECT_EQ(tessik::testing::readFile(home("cwd")), folder.string() + "\n");
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);  // made private, as it was missing
    // This local hides the fixture's home() function from here on, which is why the next check
    // builds its path from tools.home().
    auto home = tools.home().string();
    // Only the front of PATH is fixed, since the order of these folders decides which tool is
    // found first.
    EXPECT_TRUE(tessik::testing::readFile(tools.home() / "path")
                    .starts_with(home + "/.local/bin:" + home + "/.nvm/versions/node/v22.16.0/bin:/opt/homebrew/bin:/usr/local/bin:"));
}

// Changed on purpose: a working folder an earlier version left open to others is narrowed
// to the user, as every folder of the application's is.
TEST_F(CodexRunnerTest, AnExistingWorkingFolderOpenToOthersIsNarrowed) {
    auto folder = tools.home() / ".varnel" / "run";
    fs::create_directories(folder);
    // This is mode 0750, so the run has to take away the group's read and search rights to reach
    // 0700.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    writeCodex("exit 0");
    CodexRunner runner;
    auto items = runPlan(runner);
    EXPECT_EQ(items.size(), 1u);  // exit 0: only "Starting Codex"
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(CodexRunnerTest, ACancelDuringTheRunEndsTheWholeGroupWithoutAnExitItem) {
    // The script puts sleep in the background and waits for it. Ending only the shell would leave
    // sleep running, so its process id is written down for the check at the end.
    writeCodex("sleep 60 & echo $! > '" + home("grandchild.pid").string() + "'\n"
               "echo '{\"type\":\"thread.started\",\"thread_id\":\"th-1\"}'\n"
               "wait");
    CodexRunner runner;
    // The run blocks, so it needs a thread of its own for cancel to be called meanwhile. The
    // future is declared after runner and its destructor waits for the task, so runner outlives
    // the run even when an assertion leaves early.
    auto running = std::async(std::launch::async, [&] { return runPlan(runner); });
    auto grandchild = tessik::testing::readPid(home("grandchild.pid"), 10s);
    ASSERT_GT(grandchild, 0);
    runner.cancel();
    // The limit of 20 seconds is well below the script's 60, so finishing in time shows that the
    // cancel ended the run and not the sleep.
    ASSERT_EQ(running.wait_for(20s), std::future_status::ready);
    auto items = running.get();
    ASSERT_FALSE(items.empty());
    EXPECT_NE(items.back().title, "Codex exited with code 130");
    for (const auto& item : items) EXPECT_FALSE(item.title.starts_with("Codex exited")) << item;
    EXPECT_TRUE(tessik::testing::processEnds(grandchild));
    runner.cancel();  // harmless again
}

// Mended: a stop that comes before the start means nothing starts (also when it lands while
// the CLI is being looked for).
TEST_F(CodexRunnerTest, ACancelBeforeTheStartMeansNoStart) {
    // The file is written by the script itself, so its absence after both cases proves that
    // neither run started it.
    writeCodex("touch '" + home("started").string() + "'");
    {
        // The runner has to remember a cancel made before run. Not even the "Starting Codex" item
        // may appear.
        CodexRunner runner;
        runner.cancel();
        EXPECT_TRUE(runPlan(runner).empty());
    }
    {
        // The lookup needs the runner that is being constructed around it, so it goes through a
        // pointer set afterwards. This works only while the constructor does not call the lookup.
        // The path returned is valid, so only the cancel can prevent the start.
        CodexRunner* self = nullptr;
        CodexRunner runner([&] {
            self->cancel();
            return std::optional<std::string>(codex.string());
        });
        self = &runner;
        EXPECT_TRUE(runPlan(runner).empty());
    }
    EXPECT_FALSE(fs::exists(home("started")));
}

// A Codex thread id becomes the run's session, but never one that Claude Code resumes.
TEST_F(CodexRunnerTest, ACodexThreadIsNeverResumedByClaudeCode) {
    writeCodex("echo '{\"type\":\"thread.started\",\"thread_id\":\"codex-thread-7\"}'");
    // Only the Codex runner is real; every other request goes to the fakes, so the run and the
    // refused follow-up can be checked through what those were asked to make.
    struct CodexFactory final : RunnerFactory {
        std::shared_ptr<AgentRunner> claudeCodeRunner() override { return fakes.claudeCodeRunner(); }
        std::shared_ptr<AgentRunner> directAPIRunner(const std::string& key, const std::string& url) override {
            return fakes.directAPIRunner(key, url);
        }
        std::shared_ptr<AgentRunner> codexRunner() override { return std::make_shared<CodexRunner>(); }
        std::shared_ptr<AgentRunner> httpObserverRunner(const std::string& url) override {
            return fakes.httpObserverRunner(url);
        }
        std::shared_ptr<FollowUpService> followUpService() override { return fakes.followUpService(); }
        FakeRunnerFactory fakes;
    } factory;
    testing::RunSession session;
    AppState state({session.executor, session.worker, session.defaults, session.library, session.history,
                    session.sounds, factory, session.checker, session.logger, session.analytics, session.varnelDir(),
                    session.varnelDir() / "nav-paths", session.dir.path() / "varnel-followup.log"});
    // The observer provider together with the tool name "Codex" is what leads this run to
    // codexRunner, as the session id below shows.
    session.settings.setSelectedAIProvider(AIProvider::httpObserver);
    session.settings.setSelectedToolName("Codex");
    state.setTestPlan("Check sign in");
    ASSERT_TRUE(state.runTest(session.settings));
    session.settle();
    EXPECT_EQ(state.sessionId(), "codex-thread-7");
    // The provider is the run's own: switching to Claude Code afterwards changes nothing.
    session.settings.setSelectedAIProvider(AIProvider::claudeCLI);
    EXPECT_FALSE(state.canFollowUp());
    state.setFollowUpText("Why did it fail?");
    EXPECT_FALSE(state.sendFollowUp(session.settings));
    session.settle();
    // Nothing was requested from the fakes, neither for the run nor for the follow-up after the
    // provider was switched.
    EXPECT_TRUE(factory.fakes.made.empty());
}

}  // namespace
}  // namespace varnel
