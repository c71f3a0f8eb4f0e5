#include "core/agent/LiveRunnerFactory.h"

#include "core/agent/CodexRunner.h"
#include "core/agent/DirectAPIRunner.h"
#include "core/agent/HTTPObserverRunner.h"

namespace varnel {

namespace {

// FIXME: stands in for the Claude Code runner until it joins this factory.
class UnavailableRunner final : public AgentRunner, public FollowUpService {
public:
    void run(const TestConfig&, const ItemCallback&) override { fail(); }
    void runFollowUp(const Request&, const ItemCallback&) override { fail(); }
    void cancel() override {}

private:
    [[noreturn]] static void fail() {
        throw AgentRunnerError(AgentRunnerError::Kind::apiError, "This agent is not available in this build.");
    }
};

}  // namespace

std::shared_ptr<AgentRunner> LiveRunnerFactory::claudeCodeRunner() { return std::make_shared<UnavailableRunner>(); }

std::shared_ptr<AgentRunner> LiveRunnerFactory::directAPIRunner(const std::string& apiKey, const std::string& tessikURL) {
    return std::make_shared<DirectAPIRunner>(
        apiKey, tessikURL, DirectAPIRunner::Services{services_.http, services_.serviceSettings.messagesAPIURL()});
}

std::shared_ptr<AgentRunner> LiveRunnerFactory::codexRunner() { return std::make_shared<CodexRunner>(); }

std::shared_ptr<AgentRunner> LiveRunnerFactory::httpObserverRunner(const std::string& baseURL) {
    return std::make_shared<HTTPObserverRunner>(baseURL, HTTPObserverRunner::Services{services_.http, services_.sleeper});
}

std::shared_ptr<FollowUpService> LiveRunnerFactory::followUpService() { return std::make_shared<UnavailableRunner>(); }

}  // namespace varnel
