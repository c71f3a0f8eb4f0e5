#pragma once

// The runners a real run uses, one new object per run, wired with the application's HTTP
// client, its wait and its service settings.

#include "core/agent/AgentRunner.h"
#include "core/agent/AgentService.h"
#include "core/devices/Consent.h"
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
        // Asked on the run's thread before anything is downloaded or installed (the window
        // asks the user; none refuses).
        Devices::Consent consent;
    };

    explicit LiveRunnerFactory(Services services) : services_(std::move(services)) {}

    std::shared_ptr<AgentRunner> claudeCodeRunner() override;
    std::shared_ptr<AgentRunner> directAPIRunner(const std::string& apiKey, const std::string& tessikURL) override;
    std::shared_ptr<AgentRunner> codexRunner() override;
    std::shared_ptr<AgentRunner> httpObserverRunner(const std::string& baseURL) override;
    std::shared_ptr<FollowUpService> followUpService() override;

private:
    AgentService::Services agentServices() const;

    Services services_;
};

// The live runners with an HTTP client, wait and service settings of their own, kept for the
// process: what the application and the headless command run plans with.
class LiveRunners final : public RunnerFactory {
public:
    explicit LiveRunners(DefaultsStore& defaults, Devices::Consent consent = {})
        : service_(defaults), factory_({http_, sleeper_, service_, std::move(consent)}) {}

    std::shared_ptr<AgentRunner> claudeCodeRunner() override { return factory_.claudeCodeRunner(); }
    std::shared_ptr<AgentRunner> directAPIRunner(const std::string& apiKey, const std::string& tessikURL) override {
        return factory_.directAPIRunner(apiKey, tessikURL);
    }
    std::shared_ptr<AgentRunner> codexRunner() override { return factory_.codexRunner(); }
    std::shared_ptr<AgentRunner> httpObserverRunner(const std::string& baseURL) override {
        return factory_.httpObserverRunner(baseURL);
    }
    std::shared_ptr<FollowUpService> followUpService() override { return factory_.followUpService(); }

private:
    CurlHttpClient http_;
    RealSleeper sleeper_;
    ServiceSettings service_;
    LiveRunnerFactory factory_;
};

}  // namespace varnel
