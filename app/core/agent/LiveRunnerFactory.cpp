#include "core/agent/LiveRunnerFactory.h"

#include "core/agent/CodexRunner.h"
#include "core/platform/AppPaths.h"
#include "core/agent/DirectAPIRunner.h"
#include "core/agent/HTTPObserverRunner.h"

namespace varnel {

namespace {

// FIXME: stands in for the device preparation by testing mode until it joins this factory.
class NoDevicePreparation final : public DevicePreparation {
public:
    void prepare(const TestConfig&, PreparedRun&, const ItemCallback&) override {}
};

}  // namespace

AgentService::Services LiveRunnerFactory::agentServices() const {
    return {[](std::function<bool()>) { return std::make_unique<NoDevicePreparation>(); },
            SessionLogger::shared(),
            MCPService::healTessikMCPRegistration,
            UserPromptBuilder::Locators::system(),
            AppPaths::tmpDir()};
}

std::shared_ptr<AgentRunner> LiveRunnerFactory::claudeCodeRunner() { return std::make_shared<AgentService>(agentServices()); }

std::shared_ptr<AgentRunner> LiveRunnerFactory::directAPIRunner(const std::string& apiKey, const std::string& tessikURL) {
    return std::make_shared<DirectAPIRunner>(
        apiKey, tessikURL, DirectAPIRunner::Services{services_.http, services_.serviceSettings.messagesAPIURL()});
}

std::shared_ptr<AgentRunner> LiveRunnerFactory::codexRunner() { return std::make_shared<CodexRunner>(); }

std::shared_ptr<AgentRunner> LiveRunnerFactory::httpObserverRunner(const std::string& baseURL) {
    return std::make_shared<HTTPObserverRunner>(baseURL, HTTPObserverRunner::Services{services_.http, services_.sleeper});
}

std::shared_ptr<FollowUpService> LiveRunnerFactory::followUpService() {
    return std::make_shared<AgentService>(agentServices());
}

}  // namespace varnel
