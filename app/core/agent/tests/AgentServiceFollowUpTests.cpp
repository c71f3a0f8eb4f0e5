// The follow-up to a Claude Code run against the fake agent: the session it resumes with the
// run's prompt, tool lists and key, its closing items, and the API key kept out of everything
// but the tool's environment.

#include "AgentServiceFixture.h"

#include <csignal>
#include <future>

namespace varnel::agent_testing {
namespace {

class FollowUpServiceTest : public AgentServiceTest {
protected:
    FollowUpService::Request request() const {
        FollowUpService::Request r;
        r.question = "Why did TC1 fail?";
        r.sessionId = "sess-1";
        r.claudePath = agent.string();
        r.model = AgentModel::opus;
        return r;
    }
    std::string trace() const { return tessik::testing::readFile(tmp.path() / "varnel-followup.log"); }
};

TEST_F(FollowUpServiceTest, ResumesTheSessionWithTheRunsPromptToolListsAndKey) {
    auto r = request();
    r.sessionSetup = SessionSetup{"You test apps.\nReport.", {"Write", "Bash"}, {"mcp__TessikMCP__tap", "mcp__TessikMCP__tessik_screen_text"}};
    r.anthropicAPIKey = "sk-ant-follow";
    r.projectPath = (tools.home() / "missing-project").string();
    transcript(json::array({line({{"type", "result"}, {"result", "Because the button moved."}})}));
    AgentService service(services());
    service.runFollowUp(r, items.callback());

    EXPECT_EQ(items.taken(), (std::vector<Item>{{FeedItemType::agentText, "Varnel", "Because the button moved."}}));
    auto recorded = runs();
    ASSERT_EQ(recorded.size(), 1u);
    auto arguments = recorded[0]["arguments"].get<std::vector<std::string>>();
    ASSERT_EQ(arguments.size(), 15u);
    EXPECT_EQ(arguments, (std::vector<std::string>{"-p", "--verbose", "--output-format", "stream-json",
                                                   "--dangerously-skip-permissions", "--resume", "sess-1", "--model",
                                                   "opus", "--system-prompt-file", arguments[10], "--disallowed-tools",
                                                   "Write,Bash", "--allowed-tools",
                                                   "mcp__TessikMCP__tap,mcp__TessikMCP__tessik_screen_text"}));
    EXPECT_EQ(recorded[0]["prompt"], "Why did TC1 fail?");
    EXPECT_EQ(recorded[0]["systemPrompt"], "You test apps.\nReport.");
    EXPECT_EQ(recorded[0]["environment"]["ANTHROPIC_API_KEY"], "sk-ant-follow");
    EXPECT_EQ(recorded[0]["folder"], (tmp.path() / "varnel").string());
    auto text = trace();
    for (const char* expected :
         {"] === FOLLOW-UP START ===\n", "] question: Why did TC1 fail?\n", "] sessionId: sess-1\n", "] model: opus\n",
          "] cancelled: false\n", "] workingDir: ", " (fallback)\n", "] args: [\"-p\", \"--verbose\", ",
          "\"--system-prompt-file\"", "] event #1: type=result\n",
          "] stdout loop ended. lineCount=1, gotResponse=true, cancelled=false\n", "] process exited with code 0\n",
          "] === FOLLOW-UP END ===\n"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    }
}

TEST_F(FollowUpServiceTest, ClosingItemsOfSilentFailedAndStoppedFollowUps) {
    transcript(json::array());
    {
        Items seen;
        AgentService service(services());
        service.runFollowUp(request(), seen.callback());
        EXPECT_EQ(seen.taken(), (std::vector<Item>{{FeedItemType::error, "No response",
                                                    "The agent didn't produce a response. Try asking again or start a "
                                                    "new test."}}));
    }
    transcript(json::array(), 1, {{"stderr", "HTTP 429 Too Many Requests"}});
    {
        Items seen;
        AgentService service(services());
        service.runFollowUp(request(), seen.callback());
        EXPECT_EQ(seen.taken(), (std::vector<Item>{{FeedItemType::error, "Follow-up failed (exit 1)",
                                                    "Claude API rate limit hit. Wait a moment and try again."}}));
        EXPECT_NE(trace().find("] stderr: HTTP 429 Too Many Requests\n"), std::string::npos);
    }
    // Stopped before any output, the agent ignoring interrupt and terminate: no closing item.
    transcript(json::array({{{"waitForFile", "never"}, {"line", {{"type", "result"}, {"result", "late"}}}}}), 0,
               {{"ignoreSignals", true}});
    Items seen;
    AgentService service(services());
    auto done = std::async(std::launch::async, [&] { service.runFollowUp(request(), seen.callback()); });
    ASSERT_GT(agentPid(), 0);
    service.cancel();
    ASSERT_EQ(done.wait_for(30s), std::future_status::ready);
    done.get();
    EXPECT_TRUE(seen.taken().empty());
    EXPECT_EQ(service.process()->terminatingSignal(), SIGKILL);
}

TEST_F(FollowUpServiceTest, WithoutAToolItThrowsAndStartsNothing) {
    auto r = request();
    r.claudePath.reset();
    AgentService service(services());
    try {
        service.runFollowUp(r, items.callback());
        FAIL() << "no error";
    } catch (const AgentError& error) {
        EXPECT_EQ(error.kind(), AgentError::Kind::claudeNotFound);
    }
    EXPECT_TRUE(runs().empty());
    EXPECT_NE(trace().find("] ERROR: Claude CLI not found\n"), std::string::npos);
}

// The key reaches the tool's environment only: never its arguments, the traces, the feed,
// or the session log beyond its length.
TEST_F(FollowUpServiceTest, TheAPIKeyStaysInTheToolsEnvironment) {
    const std::string key = "sk-ant-api03-SECRET-0123456789";
    auto c = config();
    c.anthropicAPIKey = key;
    transcript(json::array({line({{"type", "system"}, {"session_id", "sess-9"}}),
                            line({{"type", "result"}, {"result", "done"}})}),
               1, {{"stderr", "something failed"}});
    AgentService service(services());
    service.run(c, items.callback());
    auto r = request();
    r.anthropicAPIKey = key;
    r.sessionSetup = service.sessionSetup();
    AgentService followUp(services());
    followUp.runFollowUp(r, items.callback());

    auto recorded = runs();
    ASSERT_EQ(recorded.size(), 2u);
    for (const auto& run : recorded) {
        EXPECT_EQ(run["environment"]["ANTHROPIC_API_KEY"], key);
        for (const auto& argument : run["arguments"]) EXPECT_EQ(argument.get<std::string>().find(key), std::string::npos);
    }
    for (const auto& item : items.taken()) {
        EXPECT_EQ(item.title.find(key), std::string::npos);
        EXPECT_EQ(item.detail.value_or("").find(key), std::string::npos);
    }
    EXPECT_EQ(trace().find(key), std::string::npos);
    auto log = sessionLog();
    EXPECT_EQ(log.find(key), std::string::npos);
    EXPECT_EQ(log.find("SECRET"), std::string::npos);
    EXPECT_NE(log.find(maskedAPIKey(key)), std::string::npos);
    EXPECT_EQ(console.str().find(key), std::string::npos);
}

}  // namespace
}  // namespace varnel::agent_testing
