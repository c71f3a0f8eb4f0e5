#pragma once

// Runners for varnel-headless: every provider replays the same transcript. The Claude Code
// one also writes the session log as the real runner does (configuration, prompt, the
// agent's text, tool calls and results, errors).

#include "core/agent/FakeRunner.h"
#include "core/platform/SessionLogger.h"

namespace varnel {

class ReplayRunnerFactory final : public RunnerFactory {
public:
    ReplayRunnerFactory(RunScript script, SessionLogger& logger) : script_(std::move(script)), logger_(logger) {}

    std::shared_ptr<AgentRunner> claudeCodeRunner() override;
    std::shared_ptr<AgentRunner> directAPIRunner(const std::string&, const std::string&) override { return replay(); }
    std::shared_ptr<AgentRunner> codexRunner() override { return replay(); }
    std::shared_ptr<AgentRunner> httpObserverRunner(const std::string&) override { return replay(); }
    std::shared_ptr<FollowUpService> followUpService() override { return std::make_shared<FakeRunner>(script_); }

private:
    std::shared_ptr<AgentRunner> replay() { return std::make_shared<FakeRunner>(script_); }

    RunScript script_;
    SessionLogger& logger_;
};

}  // namespace varnel
