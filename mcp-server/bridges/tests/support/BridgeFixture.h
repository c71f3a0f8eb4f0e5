#pragma once

#include "bridges/AndroidCapture.h"
#include "bridges/SimulatorBridge.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace tessik::bridges::testing {

inline constexpr const char* kUdid = "11111111-2222-3333-4444-555555555555";
inline constexpr const char* kSerial = "emulator-5554";

// One bridge call, the arguments it must run (after the program) and the answer it gives.
struct CommandCase {
    const char* name;
    std::function<std::string(SimulatorBridge&)> call;
    std::vector<std::string> expected;  // empty: nothing may run
    std::string answer;
};

// A bridge over a recording runner, with its folders in a fresh temporary folder:
// bin/ (the server's folder, with Bundled/axe), home/ and tmp/.
class BridgeTest : public ::testing::Test {
protected:
    static SimulatorBridgeSettings settingsIn(const TemporaryDirectory& dir, bool withAxe = true) {
        if (withAxe) writeExecutable(dir.path() / "bin/Bundled/axe", "#!/bin/sh\n");
        std::filesystem::create_directories(dir.path() / "home");
        std::filesystem::create_directories(dir.path() / "tmp");
        return {.executableDirectory = dir.path() / "bin",
                .homeDirectory = dir.path() / "home",
                .temporaryDirectory = dir.path() / "tmp",
                .codesignPath = "codesign"};
    }

    std::filesystem::path home() const { return dir.path() / "home"; }
    std::filesystem::path tmp() const { return dir.path() / "tmp"; }

    void setDefaults(const char* json) { bridge.setDefaults(json::Json::parse(json)); }
    void useSimulator() { setDefaults(R"({"simulatorId":"11111111-2222-3333-4444-555555555555"})"); }
    void useAndroid() { setDefaults(R"({"androidSerial":"emulator-5554"})"); }

    // The arguments of the last command run, without the program.
    std::vector<std::string> lastArguments() const {
        if (runner.requests.empty()) return {};
        const auto& arguments = runner.requests.back().arguments;
        return {arguments.begin() + 1, arguments.end()};
    }

    // Runs every case: each answers as given and runs `program` once with `leading`
    // followed by its arguments, always with a time-out; a case without arguments runs nothing.
    void expectCommands(const std::vector<CommandCase>& cases, const std::filesystem::path& program,
                        const std::vector<std::string>& leading = {}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            runner.requests.clear();
            EXPECT_EQ(c.call(bridge), c.answer);
            if (c.expected.empty()) {
                EXPECT_TRUE(runner.requests.empty());
                continue;
            }
            ASSERT_EQ(runner.requests.size(), 1u);
            EXPECT_EQ(runner.requests[0].arguments[0], program.string());
            auto expected = leading;
            expected.insert(expected.end(), c.expected.begin(), c.expected.end());
            EXPECT_EQ(lastArguments(), expected);
            EXPECT_TRUE(runner.requests[0].timeout.has_value()) << "nothing runs without a time-out";
        }
    }

    TemporaryDirectory dir;
    FakeRunner runner;
    FakeClock clock;
    AndroidCapture android{runner, clock, {.homeDirectory = dir.path() / "home"}};
    SimulatorBridge bridge{runner, android, clock, settingsIn(dir)};
};

}  // namespace tessik::bridges::testing
