#pragma once

// The runners a real run uses, one new object per run, wired with the application's HTTP
// client, its wait and its service settings.

#include "core/agent/AgentRunner.h"
#include "core/agent/AgentService.h"
#include "core/platform/HttpClient.h"
#include "core/platform/Sleeper.h"
#include "core/settings/ServiceSettings.h"

namespace varnel {

class LiveRunnerFactory final : public RunnerFactory {
public:
    struct Services {
        HttpClient& http;
        Sleeper& sleeper;
        // Read on the main thread when a runner is made.
        const ServiceSettings& serviceSettings;
    };

    explicit LiveRunnerFactory(Services services) : services_(services) {}

    std::shared_ptr<AgentRunner> claudeCodeRunner() override;
    std::shared_ptr<AgentRunner> directAPIRunner(const std::string& apiKey, const std::string& tessikURL) override;
    std::shared_ptr<AgentRunner> codexRunner() override;
    std::shared_ptr<AgentRunner> httpObserverRunner(const std::string& baseURL) override;
    std::shared_ptr<FollowUpService> followUpService() override;

private:
    AgentService::Services agentServices() const;

    Services services_;
};

}  // namespace varnel
