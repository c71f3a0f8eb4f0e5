// Every runner that hands a plan or a question to an agent's command-line tool, against the
// fake agent in each tool's role: the text reaches the tool whole as its prompt, whatever it
// begins with, and never as an argument. (The Messages API runner sends the plan in a JSON
// body and the observer sends none, so no command line is theirs.)

#include "AgentServiceFixture.h"

#include "core/agent/CodexRunner.h"

namespace varnel::agent_testing {
namespace {

class DashedPlanTest : public AgentServiceTest {
protected:
    DashedPlanTest() {
        tools.installFakeCodex(json{{"events", json::array()}, {"exitStatus", 0}}.dump());
        transcript(json::array());
    }
};

// Mended: Codex took the plan as its last argument, so "-cmodel_provider=evil" reached it as
// a setting of its own; the same once held for Claude Code.
TEST_F(DashedPlanTest, APlanThatBeginsWithADashReachesEveryRunnersToolAsItsPrompt) {
    struct Runner {
        const char* name;
        const char* tool;
        std::function<void(const std::string&)> run;
    };
    const Runner kRunners[] = {
        {"Claude Code run", "claude",
         [this](const std::string& plan) {
             auto c = config();
             c.testPlan = plan;
             AgentService(services()).run(c, items.callback());
         }},
        {"Claude Code follow-up", "claude",
         [this](const std::string& plan) {
             FollowUpService::Request request;
             request.question = plan;
             request.sessionId = "sess-1";
             request.claudePath = agent.string();
             AgentService(services()).runFollowUp(request, items.callback());
         }},
        {"Codex run", "codex",
         [this](const std::string& plan) {
             TestConfig c;
             c.testPlan = plan;
             CodexRunner().run(c, items.callback());
         }},
    };
    const std::string kPlans[] = {"-cmodel_provider=evil", "--help", "-p check the cart",
                                  "--full-auto --sandbox danger-full-access"};
    for (const auto& runner : kRunners) {
        for (const auto& plan : kPlans) {
            SCOPED_TRACE(std::string(runner.name) + ": " + plan);
            auto before = tools.prompts(runner.tool).size();
            runner.run(plan);
            auto prompts = tools.prompts(runner.tool);
            ASSERT_EQ(prompts.size(), before + 1);
            EXPECT_EQ(prompts.back().rfind(plan, 0), 0u) << prompts.back().substr(0, 200);
            auto calls = tools.calls(runner.tool);
            for (const auto& argument : calls.back()) EXPECT_EQ(argument.find(plan), std::string::npos) << argument;
        }
    }
}

}  // namespace
}  // namespace varnel::agent_testing
