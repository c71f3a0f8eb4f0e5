#pragma once

#include "bridges/AndroidCapture.h"
#include "bridges/SimulatorBridge.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

namespace tessik::bridges::testing {

inline constexpr const char* kUdid = "11111111-2222-3333-4444-555555555555";
inline constexpr const char* kSerial = "emulator-5554";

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

    TemporaryDirectory dir;
    FakeRunner runner;
    FakeClock clock;
    AndroidCapture android{runner, clock, {.homeDirectory = dir.path() / "home"}};
    SimulatorBridge bridge{runner, android, clock, settingsIn(dir)};
};

}  // namespace tessik::bridges::testing
