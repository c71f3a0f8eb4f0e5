#pragma once

// The result of one environment check: six rows in a fixed order.

#include <string>
#include <vector>

namespace varnel {

struct StepStatus {
    enum class State { ready, warning, error };

    State state = State::ready;
    std::string message;                    // one line for the user
    std::vector<std::string> instructions;  // steps that fix the row, possibly none

    bool operator==(const StepStatus&) const = default;
};

struct SetupStatus {
    StepStatus claudeCLI;
    StepStatus xcode;
    StepStatus simulator;
    StepStatus tessikMCP;
    StepStatus figmaMCP;
    StepStatus linearMCP;

    // One fixed text per row in state error, in row order; the setup view starts its fix
    // flow with these.
    std::vector<std::string> fixableIssues() const;
};

}  // namespace varnel
