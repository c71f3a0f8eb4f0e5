#pragma once

#include "common/Process.h"
#include "common/Result.h"

namespace tessik::bridges {

// How the bridges start external tools (simctl, AXe, adb, codesign). Injected, so tests
// record the argument vectors and replay canned output.
class CommandRunner {
public:
    virtual ~CommandRunner() = default;
    // Runs the command to its end or its time-out; an Error when it could not start.
    virtual Result<ProcessResult> run(const ProcessRequest& request) = 0;
};

// Runs real processes through the common process runner.
class SystemCommandRunner final : public CommandRunner {
public:
    Result<ProcessResult> run(const ProcessRequest& request) override { return runProcess(request); }
};

}  // namespace tessik::bridges
