/*
 * Checks how SimulatorBridge turns taps, swipes, buttons, text and touches into AXe command lines,
 * and AXe's exit status and streams into one answer. The fake runner stands in for the processes,
 * so the argument lists and replies are compared without a simulator. The other tests settle what
 * must hold before AXe runs: an executable has to be found, and a booted simulator has to be
 * there. In Android mode the same calls become adb commands instead.
 */
#include "support/BridgeFixture.h"

namespace tessik::bridges::testing {
namespace {

using AxeTest = BridgeTest;

// A case names a call, the arguments expected after the executable, and the answer. An empty list
// goes with a call that is refused before AXe would run.
TEST_F(AxeTest, EachInputRunsItsArgumentList) {
    const std::string u = kUdid;
    // A tap uses the point if both coordinates are there, else the label, else the identifier;
    // with x alone the label is used. Seconds are written with one decimal, and since 1.25 and
    // 0.25 lie exactly halfway they go to the even digit, 1.2 and 0.2. Text that starts with a
    // dash follows "--", while a label or an identifier is joined to its option with "=".
    const std::vector<CommandCase> kCases = {
        {"tap at a point", [](auto& b) { return b.tap(10, 20, {}, {}, {}); }, {"tap", "--udid", u, "-x", "10", "-y", "20"}, "OK"},
        {"a point wins over a label", [](auto& b) { return b.tap(10, 20, "Sign In", "login", {}); },
         {"tap", "--udid", u, "-x", "10", "-y", "20"}, "OK"},
        {"tap by label with a post-delay", [](auto& b) { return b.tap({}, {}, "Sign In", {}, 0.5); },
         {"tap", "--udid", u, "--label", "Sign In", "--post-delay", "0.5"}, "OK"},
        {"a label wins over an identifier when a coordinate is missing",
         [](auto& b) { return b.tap(10, {}, "Sign In", "login", {}); }, {"tap", "--udid", u, "--label", "Sign In"}, "OK"},
        {"tap by identifier", [](auto& b) { return b.tap({}, {}, {}, "login", 2.0); },
         {"tap", "--udid", u, "--id", "login", "--post-delay", "2.0"}, "OK"},
        {"tap without a target", [](auto& b) { return b.tap(10, {}, {}, {}, {}); }, {},
         "Error: provide x+y coordinates or label or id"},
        {"swipe with a duration", [](auto& b) { return b.swipe(1, 2, 3, 4, 2.0); },
         {"swipe", "--udid", u, "--start-x", "1", "--start-y", "2", "--end-x", "3", "--end-y", "4", "--duration", "2.0"}, "OK"},
        {"swipe without a duration", [](auto& b) { return b.swipe(-1, 0, 300, 9000, {}); },
         {"swipe", "--udid", u, "--start-x", "-1", "--start-y", "0", "--end-x", "300", "--end-y", "9000"}, "OK"},
        {"hardware button", [](auto& b) { return b.button("side-button", 1.25); },
         {"button", "side-button", "--udid", u, "--duration", "1.2"}, "OK"},
        {"a button name that reads as an option", [](auto& b) { return b.button("--udid", {}); }, {},
         "Error: invalid buttonType"},
        {"typing", [](auto& b) { return b.typeText("hello world"); }, {"type", "hello world", "--udid", u}, "OK"},
        // Values that start with "-" go where AXe can only read them as values.
        {"typing text that reads as an option", [](auto& b) { return b.typeText("--help"); },
         {"type", "--udid", u, "--", "--help"}, "OK"},
        {"typing a negative number", [](auto& b) { return b.typeText("-5"); }, {"type", "--udid", u, "--", "-5"}, "OK"},
        {"tap by a label that reads as an option", [](auto& b) { return b.tap({}, {}, "--udid", {}, {}); },
         {"tap", "--udid", u, "--label=--udid"}, "OK"},
        {"tap by an identifier that starts with a dash", [](auto& b) { return b.tap({}, {}, {}, "-x", {}); },
         {"tap", "--udid", u, "--id=-x"}, "OK"},
        {"raw touch down and up", [](auto& b) { return b.touch(0, 0, true, true, {}); },
         {"touch", "-x", "0", "-y", "0", "--udid", u, "--down", "--up"}, "OK"},
        {"raw touch up with a delay", [](auto& b) { return b.touch(5, 6, false, true, 0.25); },
         {"touch", "-x", "5", "-y", "6", "--udid", u, "--up", "--delay", "0.2"}, "OK"},
        {"UI description", [](auto& b) { return b.describeUI(); }, {"describe-ui", "--udid", u}, "OK"},
    };
    // Needed first, because without a simulator these calls stop before they build a command.
    useSimulator();
    expectCommands(kCases, dir.path() / "bin/Bundled/axe");
}

// AXe loads its frameworks when it starts, and DYLD_FRAMEWORK_PATH tells the macOS loader where to
// look first. The variable is a list separated by colons, and the folder beside AXe must lead it.
TEST_F(AxeTest, AxeFindsItsFrameworksBesideIt) {
    useSimulator();
    bridge.describeUI();
    // An ASSERT, because the next line reads the first request and must not run without one.
    ASSERT_EQ(runner.requests.size(), 1u);
    auto frameworks = runner.requests[0].environment.at("DYLD_FRAMEWORK_PATH");
    ASSERT_TRUE(frameworks);
    EXPECT_EQ(frameworks->substr(0, frameworks->find(':')), (dir.path() / "bin/Bundled/Frameworks").string());
}

// On success the answer is the trimmed output, or "OK" if there is none. On failure it is the
// error stream, then the output, then a sentence with the exit status, whichever is the first to
// have text.
TEST_F(AxeTest, AnswersFollowAxesExitStatusAndStreams) {
    struct Case {
        const char* name;
        Reply reply;
        std::string answer;
    };
    const Case kCases[] = {
        {"success without output", {}, "OK"},
        {"success with output, trimmed", {.output = "  {\"elements\":[]}\n"}, "{\"elements\":[]}"},
        {"failure with a message", {.exitStatus = 1, .output = "ignored", .error = "No element with label\n"},
         "Error: No element with label"},
        {"failure with output only", {.exitStatus = 2, .output = "usage: axe tap\n"}, "Error: usage: axe tap"},
        // AXe's own "Error: " prefix is not doubled (once "Error: Error: ..."), and a failure
        // without any text says how AXe ended.
        {"AXe's own prefix kept once", {.exitStatus = 1, .error = "Error: No element with label\n"},
         "Error: No element with label"},
        {"failure without any text", {.exitStatus = 1}, "Error: AXe failed with exit status 1"},
        {"output that is not UTF-8 counts as empty", {.output = "\xff\xfe"}, "OK"},
        {"time-out", {.timedOut = true}, "Error: AXe timed out"},
        {"cannot start", {.failsToStart = true}, "Error: No such file or directory"},
    };
    useSimulator();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Takes the place of the reply set by the case before, so the table can run through one
        // bridge.
        runner.on("axe", c.reply);
        EXPECT_EQ(bridge.runAxe({"describe-ui"}), c.answer);
    }
}

TEST_F(AxeTest, WithoutAxeNothingRunsNotEvenAnAxeInTheWorkingFolder) {
    TemporaryDirectory bare;
    writeExecutable(bare.path() / "axe", "#!/bin/sh\ntouch ran\n");
    auto previous = std::filesystem::current_path();
    // The working folder belongs to the whole process. It is changed just while the bridge is
    // built and put back before the checks, so that a failing check cannot leave later tests in a
    // folder that is about to be deleted.
    std::filesystem::current_path(bare.path());
    SimulatorBridge withoutAxe(runner, android, clock, settingsIn(bare, /*withAxe=*/false));
    std::filesystem::current_path(previous);
    EXPECT_TRUE(withoutAxe.axePath().empty());
    EXPECT_FALSE(withoutAxe.isAxeAvailable());
    EXPECT_EQ(withoutAxe.runAxe({"describe-ui"}), "Error: AXe not found");
    EXPECT_TRUE(runner.requests.empty());
}

// An override that names a missing file gives an empty path, with no fallback to the usual
// folders. Once the file exists, a newly built bridge returns exactly that path.
TEST_F(AxeTest, TheAxeOverrideIsTheOnlyPlaceLookedAt) {
    auto settings = settingsIn(dir);
    settings.axeOverride = dir.path() / "elsewhere/axe";
    EXPECT_TRUE(SimulatorBridge(runner, android, clock, settings).axePath().empty());
    writeExecutable(*settings.axeOverride, "#!/bin/sh\n");
    EXPECT_EQ(SimulatorBridge(runner, android, clock, settings).axePath(), *settings.axeOverride);
}

// Where the server looks for AXe when no override is set: Bundled/axe beside the path it was
// started by, or one folder up; an entry that is not an executable file does not count.
TEST_F(AxeTest, AxeIsFoundInTheBundledFolderBesideOrAboveTheServersFolder) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        const char* axe;         // written under the temporary folder, or nothing
        bool executable;
        const char* startedBy;   // the server's path as started, under the temporary folder
        const char* found;       // expected AXe, under the temporary folder, or "" for none
    };
    // The path found one folder up keeps its "..", because paths are compared as written and not
    // resolved. A trailing slash in `axe` asks for a folder of that name. In the last case the
    // link's own folder and the one above it are searched, and AXe is in neither.
    const Case kCases[] = {
        {"nothing anywhere", nullptr, true, "bin/TessikMCP", ""},
        {"beside the executable", "bin/Bundled/axe", true, "bin/TessikMCP", "bin/Bundled/axe"},
        {"one folder up", "Bundled/axe", true, "bin/TessikMCP", "bin/../Bundled/axe"},
        {"beside but not executable", "bin/Bundled/axe", false, "bin/TessikMCP", ""},
        {"a folder named axe", "bin/Bundled/axe/", true, "bin/TessikMCP", ""},
        // The folder is the one the server was started by: a link's, not its target's.
        {"beside a link to the executable", "linked/Bundled/axe", true, "linked/TessikMCP", "linked/Bundled/axe"},
        {"only beside the link's target", "real/Bundled/axe", true, "linked/TessikMCP", ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, so that an AXe written for one cannot be found by the next.
        TemporaryDirectory folder;
        const auto& root = folder.path();
        if (c.axe && std::string_view(c.axe).ends_with('/')) {
            fs::create_directories(root / c.axe);
        } else if (c.axe) {
            writeExecutable(root / c.axe, "#!/bin/sh\n");
            // Takes away the execute permission that writeExecutable() gave; the file is still
            // there and readable, so its mere existence must not be enough.
            if (!c.executable) fs::permissions(root / c.axe, fs::perms::owner_read | fs::perms::owner_write);
        }
        writeExecutable(root / "real/TessikMCP", "#!/bin/sh\n");
        fs::create_directories(root / "linked");
        fs::create_symlink(root / "real/TessikMCP", root / "linked/TessikMCP");
        // The cases under "linked/" start from the symbolic link made above; those under "bin/"
        // need a server file of their own.
        if (std::string_view(c.startedBy).starts_with("bin/")) writeExecutable(root / c.startedBy, "#!/bin/sh\n");

        auto settings = SimulatorBridgeSettings::fromEnvironment((root / c.startedBy).c_str());
        // The environment of the test run may set an override, and that would then be the one
        // place looked at.
        settings.axeOverride.reset();
        SimulatorBridge found(runner, android, clock, settings);
        // `root / ""` would be the root with a slash at its end, not an empty path, so "none"
        // needs its own branch.
        EXPECT_EQ(found.axePath(), *c.found ? root / c.found : fs::path());
    }
}

// Even the arguments that are valid elsewhere lead to the same error when no device is booted.
TEST_F(AxeTest, WithoutASimulatorNothingRuns) {
    runner.on("xcrun simctl list", {.output = R"({"devices":{}})"});
    // The list makes all six calls before the loop compares the first answer.
    for (auto answer : {bridge.tap(1, 2, {}, {}, {}), bridge.swipe(1, 2, 3, 4, {}), bridge.button("home", {}),
                        bridge.typeText("x"), bridge.touch(1, 2, true, true, {}), bridge.describeUI()})
        EXPECT_EQ(answer, "Error: no simulator configured");
    // Looking for a simulator is allowed, however often it happens; any other command would mean
    // that an input went out without one.
    for (const auto& command : runner.commands()) EXPECT_EQ(command, "xcrun simctl list devices booted -j");
}

// Android needs a point, so a label alone is an error, and a label or delay given along with a
// point is dropped.
TEST_F(AxeTest, InAndroidModeTapSwipeAndButtonGoToTheDevice) {
    useAndroid();
    EXPECT_EQ(bridge.tap(10, 20, "ignored", {}, 1.0), "Tapped (10, 20)");
    EXPECT_EQ(bridge.tap({}, {}, "Sign In", {}, {}), "Error: Android tap requires x,y coordinates");
    EXPECT_EQ(bridge.swipe(1, 2, 3, 4, {}), "Swiped (1,2) → (3,4)");
    EXPECT_EQ(bridge.button("home", 2.0), "Pressed: home");
    // Four calls and three commands: the tap without a point sent nothing. A swipe without a
    // duration gets 300 ms, and "home" becomes Android key code 3, with its duration of 2.0 left
    // out.
    EXPECT_EQ(runner.commands(), (std::vector<std::string>{"adb -s emulator-5554 shell input tap 10 20",
                                                           "adb -s emulator-5554 shell input swipe 1 2 3 4 300",
                                                           "adb -s emulator-5554 shell input keyevent 3"}));
}

}  // namespace
}  // namespace tessik::bridges::testing
