#pragma once

// What the setup fix flow asks of a fix runner, so tests can script one. The operations
// block (the flow calls them on a worker); `cancel` comes from the main thread.

#include "core/fix/FixRunner.h"

#include <memory>
#include <string>
#include <vector>

namespace varnel {

class FixEngine {
public:
    virtual ~FixEngine() = default;
    virtual std::vector<ProposedCommand> planFix(const std::string& claudePath, const std::string& issue,
                                                 const FixOutput& onOutput) = 0;
    virtual bool executeCommands(const std::vector<ProposedCommand>& commands, const FixOutput& onOutput) = 0;
    virtual bool runAutoApprove(const std::string& claudePath, const std::string& prompt,
                                const FixOutput& onOutput) = 0;
    virtual void cancel() = 0;
};

// The real runner behind the port.
class FixRunnerEngine final : public FixEngine {
public:
    explicit FixRunnerEngine(FixRunnerOptions options) : runner_(std::move(options)) {}
    std::vector<ProposedCommand> planFix(const std::string& claudePath, const std::string& issue,
                                         const FixOutput& onOutput) override {
        return runner_.planFix(claudePath, issue, onOutput);
    }
    bool executeCommands(const std::vector<ProposedCommand>& commands, const FixOutput& onOutput) override {
        return runner_.executeCommands(commands, onOutput);
    }
    bool runAutoApprove(const std::string& claudePath, const std::string& prompt, const FixOutput& onOutput) override {
        return runner_.runAutoApprove(claudePath, prompt, onOutput);
    }
    void cancel() override { runner_.cancel(); }

private:
    FixRunner runner_;
};

}  // namespace varnel
