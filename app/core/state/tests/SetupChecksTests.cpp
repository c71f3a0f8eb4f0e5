/*
 * Checks the setup rows for Xcode, the simulator and Claude Code against stubbed command line
 * tools, then the whole status that SystemSetupChecker puts together. An MCPTestHome holds the
 * stubs, and a tool that was not installed there counts as missing. What a stub prints, or its
 * failure, decides the state, message and instructions of the row. The last test also reads the
 * recorded calls, to see which commands a testing mode leaves out.
 */
#include "core/state/SetupChecks.h"

#include "varnel/testing/MCPTestHome.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using State = StepStatus::State;
using testing::MCPTestHome;
using testing::StubRule;

// The arguments the stubs are set up to answer, so these tests also fix how the checks call each
// tool.
const std::vector<std::string> kXcodeSelect = {"-p"};
const std::vector<std::string> kXcodeBuild = {"-version"};
const std::vector<std::string> kSimctl = {"simctl", "list", "devices", "available", "-j"};

// Wraps runtime entries in the shape of a simctl listing. An empty argument gives {"devices":{}},
// a valid listing without runtimes.
std::string devices(const std::string& runtimes) { return R"({"devices":{)" + runtimes + "}}"; }

TEST(SetupChecks, XcodeRows) {
    struct Case {
        const char* name;
        std::optional<StubRule> select;
        std::optional<StubRule> build;
        State state;
        std::string message;
        std::vector<std::string> instructions;
    };
    const std::vector<std::string> notConfigured = {"Xcode must be installed (for simulator access)",
                                                    "Xcode does NOT need to be running",
                                                    "CLI tools install: xcode-select --install"};
    // The check has two steps, the developer path and then the version. A lone newline counts as
    // no path, so output is trimmed before it is judged. When the second step fails, the path from
    // the first still appears in the instructions. The ready row shows only the first line,
    // trimmed: "  Xcode 16.2 \nBuild 1\n" becomes "Xcode 16.2".
    const Case cases[] = {
        {"no xcode-select", std::nullopt, std::nullopt, State::error, "CLI tools not configured", notConfigured},
        {"a lone newline", StubRule{kXcodeSelect, false, "\n"}, std::nullopt, State::error, "CLI tools not configured",
         notConfigured},
        {"xcodebuild fails", StubRule{kXcodeSelect, false, "/Dev\n"}, StubRule{kXcodeBuild, false, "", "", 69},
         State::error, "Xcode not responding",
         {"xcode-select: /Dev", "May need: sudo xcodebuild -license accept"}},
        {"ready", StubRule{kXcodeSelect, false, "/Dev\n"}, StubRule{kXcodeBuild, false, "  Xcode 16.2 \nBuild 1\n"},
         State::ready, "Xcode 16.2", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each row, so that a stub from one row cannot answer in the next.
        MCPTestHome home;
        if (c.select) home.tools.installStub("xcode-select", {*c.select});
        if (c.build) home.tools.installStub("xcodebuild", {*c.build});
        auto row = SetupChecks::checkXcode();
        EXPECT_EQ(row.state, c.state);
        EXPECT_EQ(row.message, c.message);
        EXPECT_EQ(row.instructions, c.instructions);
    }
}

TEST(SetupChecks, SimulatorRows) {
    const std::string booted = R"({"name":"iPhone 16","state":"Booted"})";
    const std::string idle = R"({"name":"iPhone","state":"Shutdown"})";
    struct Case {
        const char* name;
        std::optional<std::string> listing;
        State state;
        std::string message;
        std::size_t instructions;
    };
    // Only iOS runtimes count: two devices under iOS-18 and one under iOS-17 give 3, while the two
    // watchOS devices are left out, and a booted watch does not help either. A booted device
    // without a name still counts as available but not as booted, hence "2 available". A listing
    // of the wrong shape ends in the same error as a missing xcrun.
    const Case cases[] = {
        {"no xcrun", std::nullopt, State::error, "Cannot access simulators", 1},
        {"not JSON", "oops", State::error, "Cannot access simulators", 1},
        {"devices not an object", R"({"devices":[]})", State::error, "Cannot access simulators", 1},
        {"a runtime not a list", devices(R"("iOS-18":{})"), State::error, "Cannot access simulators", 1},
        {"watchOS only", devices(R"("watchOS-11":[)" + booted + "]"), State::error, "No iOS simulator runtimes", 1},
        {"3 iOS and 2 watchOS none booted",
         devices(R"("iOS-18":[)" + idle + "," + idle + "],\"watchOS-11\":[" + idle + "," + idle + R"(],"iOS-17":[)" +
                 idle + "]"),
         State::warning, "3 available — none booted", 2},
        {"booted", devices(R"("iOS-18":[)" + idle + "," + booted + "]"), State::ready, "iPhone 16 (booted)", 0},
        {"booted without a name", devices(R"("iOS-18":[{"state":"Booted"},)" + idle + "]"), State::warning,
         "2 available — none booted", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MCPTestHome home;
        if (c.listing) home.tools.installStub("xcrun", {StubRule{kSimctl, false, *c.listing}});
        auto row = SetupChecks::checkSimulator();
        EXPECT_EQ(row.state, c.state);
        EXPECT_EQ(row.message, c.message);
        EXPECT_EQ(row.instructions.size(), c.instructions);
    }
}

// One snapshot is taken through four paths: none, a file that cannot be executed, a working agent,
// and an agent that prints nothing useful.
TEST(SetupChecks, ClaudeRows) {
    MCPTestHome home;
    SettingsSnapshot settings;
    auto missing = SetupChecks::checkClaude(settings);
    EXPECT_EQ(missing.state, State::error);
    EXPECT_EQ(missing.message, "Not installed");
    EXPECT_EQ(missing.instructions.size(), 3u);

    auto plainFile = home.tools.home() / "claude-not-executable";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before the check. It gets no execute permission, which shows that existing is not enough.
    std::ofstream(plainFile) << "#!/bin/sh\n";
    settings.resolvedClaudePath = plainFile.string();
    EXPECT_EQ(SetupChecks::checkClaude(settings).message, "Not installed");

    settings.resolvedClaudePath = home.tools.installFakeAgent().string();
    auto ready = SetupChecks::checkClaude(settings);
    EXPECT_EQ(ready.state, State::ready);
    EXPECT_EQ(ready.message, "2.1.0 (Claude Code)");

    // Blank output is no version. The binary was found, though, so the row is a warning and not
    // the error of a missing one.
    settings.resolvedClaudePath = home.tools.installStub("silent-claude", {StubRule{{"--version"}, false, " \n"}}).string();
    auto silent = SetupChecks::checkClaude(settings);
    EXPECT_EQ(silent.state, State::warning);
    EXPECT_EQ(silent.message, "Found but cannot get version");
    EXPECT_EQ(silent.instructions, std::vector<std::string>{"May need: claude login"});
}

TEST(SetupChecks, RealDeviceModeRunsNoXcodeOrSimulatorCommand) {
    MCPTestHome home;
    // Both tools are installed so that the empty call lists below mean they were not asked, rather
    // than that they could not be found.
    home.tools.installStub("xcode-select", {StubRule{kXcodeSelect, false, "/Dev\n"}});
    home.tools.installStub("xcrun", {StubRule{kSimctl, false, devices("")}});
    SettingsSnapshot settings;
    settings.testingMode = TestingMode::realDevice;
    settings.resolvedClaudePath = home.tools.installFakeAgent().string();
    SystemSetupChecker checker("https://linear.test/mcp");
    auto status = checker.check(settings);
    EXPECT_EQ(status.xcode.message, "Not needed for real device testing");
    EXPECT_EQ(status.simulator.message, "Not needed — testing on real device");
    EXPECT_EQ(status.xcode.state, State::ready);
    EXPECT_EQ(status.claudeCLI.state, State::ready);
    EXPECT_EQ(status.tessikMCP.message, "Binary not found");
    EXPECT_TRUE(home.tools.calls("xcode-select").empty());
    EXPECT_TRUE(home.tools.calls("xcrun").empty());

    // Only the mode changes, and the same checker now runs the commands. The path is found but
    // xcodebuild was never installed, so Xcode does not respond; the listing is valid but empty,
    // so there are no iOS runtimes.
    settings.testingMode = TestingMode::android;
    status = checker.check(settings);
    EXPECT_EQ(status.xcode.message, "Xcode not responding");
    EXPECT_EQ(status.simulator.message, "No iOS simulator runtimes");
    EXPECT_EQ(home.tools.calls("xcrun").size(), 1u);
}

}  // namespace
}  // namespace varnel
