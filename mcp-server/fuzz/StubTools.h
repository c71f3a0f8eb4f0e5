#pragma once

// The tools the bridges start (simctl, AXe, adb, codesign), stubbed for the fuzz targets:
// every command succeeds and writes the given text, as one of those tools could.

#include "bridges/CommandRunner.h"

#include <string>

namespace tessik::mcp::fuzz {

class StubTools final : public bridges::CommandRunner {
public:
    std::string output;

    Result<ProcessResult> run(const ProcessRequest&) override {
        ProcessResult result;
        result.exitStatus = 0;
        result.standardOutput = output;
        return result;
    }
};

}  // namespace tessik::mcp::fuzz
