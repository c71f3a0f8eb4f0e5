/*
 * Builds the runners and the follow-up service, passing on the shared HTTP client, sleeper and
 * settings. Both AgentService makers go through agentServices, so plan runs and follow-ups get the
 * same wiring in separate objects. The settings are read while a runner is being made.
 */
#include "core/agent/LiveRunnerFactory.h"

#include "core/agent/CodexRunner.h"
#include "core/agent/DevicePreparation.h"
#include "core/agent/DirectAPIRunner.h"
#include "core/agent/HTTPObserverRunner.h"
#include "core/platform/AppPaths.h"

namespace varnel {

AgentService::Services LiveRunnerFactory::agentServices() const {
    // Settings and consent are captured by value and the factory itself is not captured, so later
    // settings changes do not reach this runner. The sleeper is held by pointer and must outlive
    // the function.
    auto makePreparation = [fridaHost = services_.serviceSettings.fridaDownloadHost(),
                            fridaSums = Devices::parseFridaServerSums(services_.serviceSettings.fridaServerSums()),
                            sleeper = &services_.sleeper,
                            consent = services_.consent](const TestConfig& config, std::function<bool()> cancelled) {
        DevicePreparationOptions options;
        options.fridaDownloadHost = fridaHost;
        options.fridaServerSums = fridaSums;
        options.consent = consent;
        options.cancelled = std::move(cancelled);
        options.sleeper = sleeper;
        // Taken from the run's own config when the preparation is made, unlike the captured
        // settings.
        options.tessikMCPURL = config.tessikMCPURL;
        return std::make_unique<ModeDevicePreparation>(std::move(options));
    };
    return {std::move(makePreparation),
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
    // The runner keeps references to the client and the sleeper, so both must outlive it.
    return std::make_shared<HTTPObserverRunner>(baseURL, HTTPObserverRunner::Services{services_.http, services_.sleeper});
}

std::shared_ptr<FollowUpService> LiveRunnerFactory::followUpService() {
    return std::make_shared<AgentService>(agentServices());
}

}  // namespace varnel
