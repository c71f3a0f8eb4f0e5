#pragma once

// A fix runner that plays a script instead of starting Claude Code or commands: the lines
// each operation says, the plan, the results, and what it was asked. Shared by every
// runner a flow makes, so a test sees all of them.

#include "core/drawers/FixEngine.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace varnel::testing {

struct FixScript {
    std::vector<std::string> planLines{"[plan] Asking Claude to analyze the issue...", "[claude] Looking around."};
    std::vector<ProposedCommand> plan;
    std::vector<std::string> autoLines{"Installing.", "[tool] Bash"};
    bool autoResult = true;
    // Called when command i (among the approved ones) starts; a test may stop the flow here.
    std::function<void(std::size_t)> onCommandStarted;
    // Called on the runner's thread before each operation returns (a window test holds it here).
    std::function<void(const std::atomic<bool>& stopped)> hold;
    std::function<bool(const std::string&)> commandSucceeds = [](const std::string&) { return true; };

    // What the runners were asked.
    std::vector<std::string> issues;
    std::vector<std::string> prompts;
    std::vector<std::string> claudePaths;
    std::vector<std::string> started;  // commands, in the order they started
    int engines = 0;
    int cancels = 0;
};

class ScriptedFixEngine final : public FixEngine {
public:
    explicit ScriptedFixEngine(FixScript& script) : script_(script) { ++script_.engines; }

    std::vector<ProposedCommand> planFix(const std::string& claudePath, const std::string& issue,
                                         const FixOutput& onOutput) override {
        script_.claudePaths.push_back(claudePath);
        script_.issues.push_back(issue);
        for (const auto& line : script_.planLines) {
            if (stopped_) return stoppedWith(std::vector<ProposedCommand>{}, onOutput);
            onOutput(line);
        }
        if (script_.hold) script_.hold(stopped_);
        return stopped_ ? stoppedWith(std::vector<ProposedCommand>{}, onOutput) : script_.plan;
    }
    bool executeCommands(const std::vector<ProposedCommand>& commands, const FixOutput& onOutput) override {
        std::vector<ProposedCommand> approved;
        for (const auto& command : commands) {
            if (command.approved) approved.push_back(command);
            else onOutput("[skip] " + command.command);
        }
        bool ok = true;
        for (std::size_t i = 0; i < approved.size(); ++i) {
            if (stopped_) return stoppedWith(false, onOutput);
            script_.started.push_back(approved[i].command);
            onOutput("[run " + std::to_string(i + 1) + "/" + std::to_string(approved.size()) + "] " + approved[i].command);
            if (script_.onCommandStarted) script_.onCommandStarted(i);
            if (script_.hold) script_.hold(stopped_);
            if (stopped_) return stoppedWith(false, onOutput);
            bool succeeded = script_.commandSucceeds(approved[i].command);
            ok = ok && succeeded;
            onOutput((succeeded ? "[ok] " : "[fail] ") + approved[i].description);
        }
        onOutput(ok ? "[done] All commands succeeded" : "[done] Some commands failed");
        return ok;
    }
    bool runAutoApprove(const std::string& claudePath, const std::string& prompt, const FixOutput& onOutput) override {
        script_.claudePaths.push_back(claudePath);
        script_.prompts.push_back(prompt);
        for (const auto& line : script_.autoLines) {
            if (stopped_) return stoppedWith(false, onOutput);
            onOutput(line);
        }
        if (script_.hold) script_.hold(stopped_);
        return stopped_ ? stoppedWith(false, onOutput) : script_.autoResult;
    }
    void cancel() override {
        ++script_.cancels;
        stopped_ = true;
    }

private:
    template <typename T>
    T stoppedWith(T value, const FixOutput& onOutput) {
        onOutput(FixRunner::kStoppedLine);
        return value;
    }

    FixScript& script_;
    std::atomic<bool> stopped_{false};
};

inline std::function<std::unique_ptr<FixEngine>()> scriptedEngines(FixScript& script) {
    return [&script] { return std::make_unique<ScriptedFixEngine>(script); };
}

inline ProposedCommand proposal(std::string command, std::string description, bool approved = true) {
    ProposedCommand result;
    result.command = std::move(command);
    result.description = std::move(description);
    result.approved = approved;
    return result;
}

}  // namespace varnel::testing
