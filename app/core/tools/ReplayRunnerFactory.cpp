/*
 * Replays a transcript through a FakeRunner and, for the Claude Code runner, writes each item to
 * the session log on its way to the caller. The session and prompt are logged before the replay
 * begins, so the log opens with them.
 */
#include "core/tools/ReplayRunnerFactory.h"

#include "core/agent/AgentService.h"

namespace varnel {

namespace {

class LoggedReplay final : public AgentRunner {
public:
    // The logger is held by reference and must outlive the runner.
    LoggedReplay(RunScript script, SessionLogger& logger) : runner_(std::move(script)), logger_(logger) {}

    void run(const TestConfig& config, const ItemCallback& onItem) override {
        logger_.startSession(config.testPlan, sessionConfigOf(config, false));
        std::string userPrompt = config.testPlan;
        if (config.knowledgeBase) userPrompt += "\n\nKnowledge base:\n" + *config.knowledgeBase;
        logger_.logPrompt("Replaying a recorded transcript.", userPrompt, config.knowledgeBase.value_or(""));
        runner_.run(config, [&](FeedItem item) {
            // A reference into `item`, so logging has to finish before the item is moved to the
            // callback.
            const auto& detail = item.detail();
            switch (item.type()) {
            case FeedItemType::agentText: logger_.logAgentText(detail.value_or("")); break;
            case FeedItemType::toolCall: logger_.logToolCall(item.title(), detail); break;
            case FeedItemType::toolResult: logger_.logToolResult(item.title(), 0, detail); break;
            case FeedItemType::error: logger_.logError(item.title(), detail); break;
            default: break;
            }
            onItem(std::move(item));
        });
    }
    void cancel() override { runner_.cancel(); }

private:
    FakeRunner runner_;
    SessionLogger& logger_;
};

}  // namespace

// Each call copies the script, so every runner replays it from the start.
std::shared_ptr<AgentRunner> ReplayRunnerFactory::claudeCodeRunner() {
    return std::make_shared<LoggedReplay>(script_, logger_);
}

}  // namespace varnel
