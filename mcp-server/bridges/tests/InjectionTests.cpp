// Hostile values against the real process runner and recording stub executables: no
// value may change what runs. The adb stub plays the device's shell, so a text that
// reached it unquoted would run there.

#include "support/BridgeFixture.h"

#include <cstdlib>
#include <sstream>

namespace tessik::bridges::testing {
namespace {

// Appends one record per run: each argument ended by a unit separator, the run by a
// record separator (arguments may hold line breaks).
constexpr const char* kRecord = R"(for a in "$@"; do printf '%s\037' "$a"; done >> "$STUB_DIR/$(basename "$0").log"; printf '\036' >> "$STUB_DIR/$(basename "$0").log"
)";

std::vector<std::vector<std::string>> recordedRuns(const std::filesystem::path& log) {
    std::vector<std::vector<std::string>> runs;
    std::istringstream lines(readFile(log));
    std::string line;
    while (std::getline(lines, line, '\x1e')) {
        std::vector<std::string> arguments;
        std::string::size_type start = 0;
        for (auto end = line.find('\x1f'); end != std::string::npos; end = line.find('\x1f', start)) {
            arguments.push_back(line.substr(start, end - start));
            start = end + 1;
        }
        runs.push_back(arguments);
    }
    return runs;
}

class InjectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto stubs = dir.path() / "stubs";
        writeExecutable(stubs / "xcrun", std::string("#!/bin/sh\n") + kRecord + R"(case "$2" in
  list) echo '{"devices":{"iOS-17":[{"udid":"11111111-2222-3333-4444-555555555555","state":"Booted"}]}}' ;;
  launch) echo "$4: 4242" ;;
esac
)");
        writeExecutable(stubs / "codesign", std::string("#!/bin/sh\n") + kRecord);
        writeExecutable(dir.path() / "bin/Bundled/axe", std::string("#!/bin/sh\n") + kRecord);
        // adb: after "-s <serial> shell" the device's shell reads the words joined by blanks;
        // its `input` only records what it was given.
        writeExecutable(dir.path() / "home/Library/Android/sdk/platform-tools/adb", std::string("#!/bin/sh\n") + kRecord +
                                                                                       R"([ "$1" = "-s" ] && shift 2
if [ "$1" = "shell" ]; then
  shift
  input() { for a in "$@"; do printf '%s\037' "$a"; done >> "$STUB_DIR/input.log"; printf '\036' >> "$STUB_DIR/input.log"; }
  eval "$*"
fi
)");
        writeFile(dir.path() / "bin/Bundled/TessikProbe.dylib", "probe");

        savedPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", (stubs.string() + ":" + savedPath_).c_str(), 1);
        ::setenv("STUB_DIR", dir.path().c_str(), 1);
        sim.emplace(runner, android, clock,
                    SimulatorBridgeSettings{.executableDirectory = dir.path() / "bin",
                                            .homeDirectory = dir.path() / "home",
                                            .temporaryDirectory = dir.path(),
                                            .codesignPath = "codesign"});
    }
    void TearDown() override { ::setenv("PATH", savedPath_.c_str(), 1); }

    std::filesystem::path canary() const { return dir.path() / "canary"; }

    TemporaryDirectory dir;
    SystemCommandRunner runner;
    FakeClock clock;
    AndroidCapture android{runner, clock, {.homeDirectory = dir.path() / "home"}};
    std::optional<SimulatorBridge> sim;  // made once the stubs are in place

private:
    std::string savedPath_;
};

TEST_F(InjectionTest, HostileValuesNeverRunAnything) {
    const std::string c = canary().string();
    const std::vector<std::string> kHostile = {
        "; touch " + c,
        ";touch${IFS}" + c,
        "' ; touch " + c + " ; '",
        "'\\''; touch " + c + "; '",
        "\" ; touch " + c + " ; \"",
        "$(touch " + c + ")",
        "$(touch${IFS}" + c + ")",
        "`touch " + c + "`",
        "| touch " + c,
        "&& touch " + c,
        "--help",
        "-- touch " + c,
        "a b",
        "line\ntouch " + c,
    };
    for (const auto& value : kHostile) {
        SCOPED_TRACE(value);
        auto single = [&value](const char* key) { return json::Json{{key, value}}; };

        // Identifiers are refused before anything runs.
        EXPECT_EQ(sim->setDefaults(single("bundleId")), "Error: invalid bundleId");
        EXPECT_EQ(sim->setDefaults(single("simulatorId")), "Error: invalid simulatorId");
        EXPECT_EQ(sim->setDefaults(single("androidSerial")), "Error: invalid androidSerial");
        EXPECT_EQ(sim->launchApp(value, {}, ProbeInjection::With).text, "Error: invalid bundleId");
        EXPECT_EQ(sim->launchApp("com.example.shop", value, ProbeInjection::With).text, "Error: invalid simulatorId");
        EXPECT_EQ(sim->stopApp(value, {}), "Error: invalid bundleId");
        EXPECT_EQ(sim->bootSimulator(value), "Error: invalid simulatorId");
        EXPECT_EQ(android.screenHTML(value), "Error: invalid androidSerial");

        // Free text reaches AXe as one argument, untouched; one that starts with "-" where
        // AXe can only read it as a value.
        std::filesystem::remove(dir.path() / "axe.log");
        EXPECT_EQ(sim->tap({}, {}, value, {}, {}), "OK");
        EXPECT_EQ(sim->typeText(value), "OK");
        auto axeRuns = recordedRuns(dir.path() / "axe.log");
        ASSERT_EQ(axeRuns.size(), 2u);
        using Words = std::vector<std::string>;
        bool dash = value.starts_with("-");
        Words tap = dash ? Words{"tap", "--udid", kUdid, "--label=" + value} : Words{"tap", "--udid", kUdid, "--label", value};
        Words type = dash ? Words{"type", "--udid", kUdid, "--", value} : Words{"type", value, "--udid", kUdid};
        EXPECT_EQ(axeRuns[0], tap);
        EXPECT_EQ(axeRuns[1], type);

        // On Android the device's shell gets the text as one literal word.
        sim->setDefaults(json::Json{{"androidSerial", kSerial}});
        std::filesystem::remove(dir.path() / "input.log");
        EXPECT_EQ(sim->adbType(value), "Typed: " + value);
        std::string typed = value;
        for (auto at = typed.find(' '); at != std::string::npos; at = typed.find(' ', at + 2)) typed.replace(at, 1, "%s");
        EXPECT_EQ(recordedRuns(dir.path() / "input.log"), (std::vector<std::vector<std::string>>{{"text", typed}}));
        EXPECT_EQ(sim->adbButton(value), "Error: invalid buttonType");
        sim->setDefaults(json::Json{{"androidSerial", nullptr}});

        EXPECT_FALSE(std::filesystem::exists(canary()));
    }
}

TEST(SystemCommandRunnerTest, ARunawayToolIsEndedAtTheOutputBound) {
    SystemCommandRunner runner;
    auto result = runner.run({.arguments = {"/usr/bin/yes"}, .timeout = std::chrono::minutes(5)});
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->outputTooLarge);
    EXPECT_FALSE(result->timedOut);
}

TEST_F(InjectionTest, ALaunchInsertsTheStagedProbeThroughTheEnvironment) {
    writeExecutable(dir.path() / "stubs/xcrun", "#!/bin/sh\necho \"$4: $SIMCTL_CHILD_DYLD_INSERT_LIBRARIES\"\n");
    EXPECT_EQ(sim->launchApp("com.example.shop", {}, ProbeInjection::With).text,
              "com.example.shop: " + (dir.path() / "TessikProbe.dylib").string());
    EXPECT_EQ(recordedRuns(dir.path() / "codesign.log"),
              (std::vector<std::vector<std::string>>{{"--force", "--sign", "-", (dir.path() / "TessikProbe.dylib").string()}}));
}

// A running app is ended first only when the launch inserts the probe: without the probe to
// insert, a relaunch would only lose the app's state.
TEST_F(InjectionTest, ARelaunchEndsTheRunningAppOnlyToInsertTheProbe) {
    EXPECT_TRUE(sim->launchApp("com.example.shop", {}, ProbeInjection::With, RunningApp::Relaunch).withProbe);
    EXPECT_FALSE(sim->launchApp("com.example.shop", {}, ProbeInjection::Without, RunningApp::Relaunch).withProbe);
    std::filesystem::remove(dir.path() / "bin/Bundled/TessikProbe.dylib");
    std::filesystem::remove(dir.path() / "TessikProbe.dylib");
    sim->launchApp("com.example.shop", {}, ProbeInjection::With, RunningApp::Relaunch);
    auto runs = recordedRuns(dir.path() / "xcrun.log");
    using Words = std::vector<std::string>;
    EXPECT_EQ(runs, (std::vector<Words>{{"simctl", "launch", "--terminate-running-process", "booted", "com.example.shop"},
                                        {"simctl", "launch", "booted", "com.example.shop"},
                                        {"simctl", "launch", "booted", "com.example.shop"}}));
}

}  // namespace
}  // namespace tessik::bridges::testing
