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

// Runs real processes through the common process runner. A tool's output is bounded: past
// kMaxToolOutputBytes (far above a screenshot or a listing) the tool is ended.
class SystemCommandRunner final : public CommandRunner {
public:
    static constexpr std::size_t kMaxToolOutputBytes = 64 * 1024 * 1024;

    Result<ProcessResult> run(const ProcessRequest& request) override {
        if (request.maxOutputBytes) return runProcess(request);
        ProcessRequest bounded = request;
        bounded.maxOutputBytes = kMaxToolOutputBytes;
        return runProcess(bounded);
    }
};

}  // namespace tessik::bridges
