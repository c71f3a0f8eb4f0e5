/*
 * Tests the adb side of SimulatorBridge: which command each input runs, how adb's failures are
 * reported, what counts as a screenshot, and which inputs drop the cached screen. A fake runner
 * records the requests and returns prepared replies, so no device is needed. useAndroid() puts the
 * bridge into Android mode and has to come before the inputs; the test without it expects that
 * nothing runs at all. Where a test looks at the recorded requests round by round, it clears them
 * first.
 */
#include "support/BridgeFixture.h"

#include "common/Base64.h"

#include <cmath>
#include <limits>

namespace tessik::bridges::testing {
namespace {

using AndroidInputTest = BridgeTest;

// Cases with an empty argument list are refused before adb runs. Durations are given in seconds:
// 0.25 becomes 250, 1.9999 is cut to 1999, and none at all gives 300. Typed text is put in single
// quotes because adb shell hands its arguments to a shell on the device, so the apostrophe in it's
// has to be closed, escaped and opened again.
TEST_F(AndroidInputTest, EachInputRunsItsAdbCommand) {
    // NaN needs its own case: every comparison with it is false, so a check for negative values
    // alone would let it through.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Arguments after "adb -s <serial>".
    const std::vector<CommandCase> kCases = {
        {"tap", [](auto& b) { return b.adbTap(10, 20); }, {"shell", "input", "tap", "10", "20"}, "Tapped (10, 20)"},
        {"tap without y", [](auto& b) { return b.adbTap(10, {}); }, {}, "Error: Android tap requires x,y coordinates"},
        {"swipe without a duration", [](auto& b) { return b.adbSwipe(1, 2, 3, 4, {}); },
         {"shell", "input", "swipe", "1", "2", "3", "4", "300"}, "Swiped (1,2) → (3,4)"},
        {"swipe of a quarter second", [](auto& b) { return b.adbSwipe(1, 2, 3, 4, 0.25); },
         {"shell", "input", "swipe", "1", "2", "3", "4", "250"}, "Swiped (1,2) → (3,4)"},
        {"swipe milliseconds are cut, not rounded", [](auto& b) { return b.adbSwipe(1, 2, 3, 4, 1.9999); },
         {"shell", "input", "swipe", "1", "2", "3", "4", "1999"}, "Swiped (1,2) → (3,4)"},
        {"swipe of no real length", [nan](auto& b) { return b.adbSwipe(1, 2, 3, 4, nan); }, {}, "Error: invalid duration"},
        {"swipe of negative length", [](auto& b) { return b.adbSwipe(1, 2, 3, 4, -1); }, {}, "Error: invalid duration"},
        {"swipe too long for milliseconds", [](auto& b) { return b.adbSwipe(1, 2, 3, 4, 1e300); }, {},
         "Error: invalid duration"},
        {"typing turns blanks into %s", [](auto& b) { return b.adbType("hello world"); },
         {"shell", "input", "text", "'hello%sworld'"}, "Typed: hello world"},
        {"typing an apostrophe", [](auto& b) { return b.adbType("it's"); },
         {"shell", "input", "text", "'it'\\''s'"}, "Typed: it's"},
        {"home by name in any case", [](auto& b) { return b.adbButton("HOME"); }, {"shell", "input", "keyevent", "3"},
         "Pressed: HOME"},
        {"return is enter", [](auto& b) { return b.adbButton("Return"); }, {"shell", "input", "keyevent", "66"},
         "Pressed: Return"},
        {"lock is power", [](auto& b) { return b.adbButton("lock"); }, {"shell", "input", "keyevent", "26"}, "Pressed: lock"},
        {"a key name of the device passes unchanged", [](auto& b) { return b.adbButton("KEYCODE_CAMERA"); },
         {"shell", "input", "keyevent", "KEYCODE_CAMERA"}, "Pressed: KEYCODE_CAMERA"},
        {"a key code number passes unchanged", [](auto& b) { return b.adbButton("187"); },
         {"shell", "input", "keyevent", "187"}, "Pressed: 187"},
        {"a key that is no key name", [](auto& b) { return b.adbButton("3;reboot"); }, {}, "Error: invalid buttonType"},
    };
    useAndroid();
    // The path and the serial are the same for all cases and are checked here once, which keeps
    // the table to the part that differs.
    expectCommands(kCases, home() / "Library/Android/sdk/platform-tools/adb", {"-s", kSerial});
}

// Each method has to check for the serial itself, since these calls go straight to the adb methods
// and not through the mode switch in tap or swipe.
TEST_F(AndroidInputTest, WithoutASerialNothingRuns) {
    EXPECT_EQ(bridge.adbTap(1, 2), "Error: no Android device");
    EXPECT_EQ(bridge.adbSwipe(1, 2, 3, 4, {}), "Error: no Android device");
    EXPECT_EQ(bridge.adbType("x"), "Error: no Android device");
    EXPECT_EQ(bridge.adbButton("home"), "Error: no Android device");
    EXPECT_EQ(bridge.adbScreenshot().text, "Error: no Android device");
    EXPECT_TRUE(runner.requests.empty());
}

// The four replies stand for the ways a run can fail: an exit status with a message, one without,
// a timeout and a program that does not start. The message loses its line break before it goes
// into the answer.
TEST_F(AndroidInputTest, AdbFailuresAreNotReportedAsSuccess) {
    struct Case {
        const char* name;
        Reply reply;
        std::string answer;
    };
    const Case kCases[] = {
        {"device gone", {.exitStatus = 1, .error = "adb: device 'emulator-5554' not found\n"},
         "Error: adb failed: adb: device 'emulator-5554' not found"},
        {"failed without a word", {.exitStatus = 255}, "Error: adb failed"},
        {"hung", {.timedOut = true}, "Error: adb timed out"},
        {"adb not installed", {.failsToStart = true}, "Error: adb could not run: No such file or directory"},
    };
    useAndroid();
    // Every failure goes through all four inputs, so an input that reported success without
    // looking at the result would fail here.
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        runner.on("adb", c.reply);
        EXPECT_EQ(bridge.adbTap(1, 2), c.answer);
        EXPECT_EQ(bridge.adbSwipe(1, 2, 3, 4, {}), c.answer);
        EXPECT_EQ(bridge.adbType("hi"), c.answer);
        EXPECT_EQ(bridge.adbButton("back"), c.answer);
    }
}

// Fixes the rule for a usable image: more than 100 bytes, PNG data, and a run that ended well. The
// 200 bytes of plain text show that size alone is not enough, and the last two cases that good
// data does not make up for a failed run.
TEST_F(AndroidInputTest, ScreenshotComesStraightFromAdbAndMustBeAPng) {
    struct Case {
        const char* name;
        Reply reply;
        bool captured;
    };
    const Case kCases[] = {
        {"101 bytes of PNG", {.output = pngBytes(101)}, true},
        {"100 bytes are too few", {.output = pngBytes(100)}, false},
        {"an error text instead of an image", {.output = std::string(200, 'e')}, false},
        {"adb failed after writing", {.exitStatus = 1, .output = pngBytes(500)}, false},
        {"adb hung", {.output = pngBytes(500), .timedOut = true}, false},
    };
    useAndroid();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Makes requests[0] below the request of this case and not that of the first one.
        runner.requests.clear();
        runner.on("adb", c.reply);
        // Calls screenshot() and not adbScreenshot(), so the switch to Android is tested along
        // with the capture.
        auto shot = bridge.screenshot();
        if (c.captured) {
            EXPECT_EQ(shot.text, "Screenshot captured (" + std::to_string(c.reply.output.size()) + " bytes)");
            EXPECT_EQ(shot.pngBase64, base64Encode(c.reply.output));
        } else {
            EXPECT_EQ(shot.text, "Android screenshot failed");
            EXPECT_FALSE(shot.pngBase64);
        }
        // exec-out passes the bytes through unchanged; a terminal in between could alter line
        // breaks and damage the image.
        EXPECT_EQ(lastArguments(), (std::vector<std::string>{"-s", kSerial, "exec-out", "screencap", "-p"}));
        EXPECT_EQ(runner.requests[0].errorStream, ErrorStream::Separate) << "warnings must not mix into the image";
    }
}

// A tap or swipe can change what is on the screen, so the next screenHTML must ask the device
// again. After typing or a key press the cached screen is still used.
TEST_F(AndroidInputTest, TapAndSwipeForgetTheScreenTypingAndKeysDoNot) {
    struct Case {
        const char* name;
        std::function<void(SimulatorBridge&)> input;
        bool dumpsAgain;
    };
    const Case kCases[] = {
        {"tap", [](auto& b) { b.adbTap(1, 2); }, true},
        {"swipe", [](auto& b) { b.adbSwipe(1, 2, 3, 4, {}); }, true},
        {"typing", [](auto& b) { b.adbType("x"); }, false},
        {"key press", [](auto& b) { b.adbButton("back"); }, false},
    };
    useAndroid();
    runner.on("adb -s emulator-5554 shell cat", {.output = R"(<node text="OK" bounds="[0,0][2,2]" />)"});
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The order matters: empty the cache, fill it with one screenHTML, do the input, and clear
        // the requests so that only the second screenHTML is counted.
        android.invalidateScreenCache();
        android.screenHTML(kSerial);
        c.input(bridge);
        runner.requests.clear();
        android.screenHTML(kSerial);
        // A new dump takes two adb runs, one of them the cat answered above; zero runs mean the
        // answer came from the cache.
        EXPECT_EQ(runner.requests.size(), c.dumpsAgain ? 2u : 0u);
    }
}

}  // namespace
}  // namespace tessik::bridges::testing
