/*
 * Covers the way from a uiautomator XML dump to the short HTML-like text that describes an Android
 * screen. The converter is tested on its own first, then through screenHTML(), which has adb write
 * the dump on the device and print it, and keeps a good result for three seconds.
 * invalidateScreenCache() drops the kept screen. The fake runner supplies what adb prints and
 * records the requests, so two new requests mean a fresh dump and none means that the kept screen
 * was used.
 */
#include "AndroidScreenHtml.h"
#include "bridges/AndroidCapture.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

namespace tessik::bridges::testing {
namespace {

using namespace std::chrono_literals;

// Builds the expected text around the given node lines. With no lines it gives just the opening
// and closing tags on two lines, which is also what an empty dump converts to.
std::string screen(std::initializer_list<const char*> lines) {
    std::string text = "<screen platform=\"android\">";
    for (const char* line : lines) text += std::string("\n") + line;
    return text + "\n</screen>";
}

// A node gives a line when it has a label: its text, or its content description if the text is
// empty. The tag is the part of the class after the last dot, and the centre is the middle of the
// bounds.
TEST(AndroidScreenHtml, ConvertsEachLabelledNodeToOneLine) {
    struct Case {
        const char* name;
        std::string xml;
        std::string html;
    };
    // For the first button, (480 + 600) / 2 and (1150 + 1250) / 2 give 540,1200. Labels are copied
    // with their entities still escaped, so "&lt;3" does not turn into the start of a tag. A node
    // that is left out does not take its children with it, as the "Hi" inside the unlabelled view
    // shows.
    const Case kCases[] = {
        {"empty dump", "", screen({})},
        {"a clickable button",
         R"(<?xml version='1.0' encoding='UTF-8'?><hierarchy rotation="0"><node index="0" text="OK" class="android.widget.Button" clickable="true" selected="false" bounds="[480,1150][600,1250]" /></hierarchy>)",
         screen({R"(  <Button clickable center="540,1200">OK</Button>)"})},
        {"content description when the text is empty",
         R"(<node text="" content-desc="Back" class="android.widget.ImageButton" bounds="[0,0][1080,2400]"/>)",
         screen({R"(  <ImageButton center="540,1200">Back</ImageButton>)"})},
        {"text wins over the description", R"(<node text="OK" content-desc="Confirm" class="Button" bounds="[0,0][3,5]"/>)",
         screen({R"(  <Button center="1,2">OK</Button>)"})},
        {"a node without a label is left out, clickable or not",
         R"(<node text="" content-desc="" clickable="true" class="android.view.View" bounds="[0,0][10,10]"><node text="Hi" class="android.widget.TextView" bounds="[0,0][10,10]"/></node>)",
         screen({R"(  <TextView center="5,5">Hi</TextView>)"})},
        {"clickable before selected", R"(<node text="Tab" selected="true" clickable="true" class="a.b.Tab" bounds="[0,0][2,2]"/>)",
         screen({R"(  <Tab clickable selected center="1,1">Tab</Tab>)"})},
        {"only exactly true counts", R"(<node text="T" clickable="TRUE" selected="yes" class="T" bounds="[0,0][2,2]"/>)",
         screen({R"(  <T center="1,1">T</T>)"})},
        {"entities stay as written", R"(<node text="Fish &amp; Chips &lt;3" class="android.widget.TextView" bounds="[0,0][2,2]"/>)",
         screen({R"(  <TextView center="1,1">Fish &amp; Chips &lt;3</TextView>)"})},
        {"no class gives an empty name", R"(<node text="X" bounds="[0,0][2,2]"/>)", screen({R"(  < center="1,1">X</>)"})},
        {"parents before children, no nesting",
         R"(<node text="A" class="L" bounds="[0,0][4,4]"><node text="B" class="L" bounds="[0,0][2,2]"/></node><node text="C" class="L" bounds="[2,2][4,4]"/>)",
         screen({R"(  <L center="2,2">A</L>)", R"(  <L center="1,1">B</L>)", R"(  <L center="3,3">C</L>)"})},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(convertUIXMLToHTML(c.xml), c.html);
    }
}

// Bounds that do not give exactly two numbers in each of two closed brackets yield 0,0; the node
// itself still gets its line.
TEST(AndroidScreenHtml, CentresFromBounds) {
    struct Case {
        const char* bounds;
        const char* centre;
    };
    // Halves are cut toward zero: 5 / 2 gives 2 and -5 / 2 gives -2. Empty pieces between commas
    // are skipped, so "[,0,,0,]" reads as 0,0. With both x values at the largest 64-bit number, a
    // plain sum would overflow before it is halved, yet the centre must come out exact. Twenty
    // nines do not fit in 64 bits and count as malformed.
    const Case kCases[] = {
        {"[0,0][1080,2400]", "540,1200"},
        {"[0,0][3,5]", "1,2"},
        {"[-5,-5][0,0]", "-2,-2"},
        {"[+2,2][4,4]", "3,3"},
        {"[,0,,0,][2,2]", "1,1"},
        {"", "0,0"},
        {"[0,0,0][2,2]", "0,0"},
        {"[0,0][2]", "0,0"},
        {"[0,x][2,2]", "0,0"},
        {"[0,0][2,2", "0,0"},
        {"[9223372036854775807,0][9223372036854775807,0]", "9223372036854775807,0"},
        {"[99999999999999999999,0][1,1]", "0,0"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.bounds);
        auto xml = std::string(R"(<node text="N" class="N" bounds=")") + c.bounds + R"("/>)";
        // The pointer from c_str() belongs to a temporary string that lives until the end of the
        // full expression, long enough for screen() to copy it.
        EXPECT_EQ(convertUIXMLToHTML(xml), screen({(std::string("  <N center=\"") + c.centre + "\">N</N>").c_str()}));
    }
}

class AndroidScreenTest : public ::testing::Test {
protected:
    // The screen text comes from the `cat` command, so that is the one given a reply. The key
    // holds just the start of the command, without the path.
    void SetUp() override { runner.on("adb -s emulator-5554 shell cat", {.output = kDump}); }

    static constexpr const char* kDump = R"(<node text="OK" class="android.widget.Button" bounds="[0,0][2,2]"/>)";
    TemporaryDirectory dir;
    FakeRunner runner;
    FakeClock clock;
    AndroidCapture android{runner, clock, {.homeDirectory = dir.path()}};
};

// Checks the two commands and their order, since `cat` reads the file that `dump` has just
// written, and then how the process is set up.
TEST_F(AndroidScreenTest, DumpsThroughAdbWithoutAShell) {
    EXPECT_EQ(android.screenHTML("emulator-5554"), screen({R"(  <Button center="1,1">OK</Button>)"}));
    EXPECT_EQ(runner.commands(), (std::vector<std::string>{"adb -s emulator-5554 shell uiautomator dump /sdcard/tessik_ui.xml",
                                                           "adb -s emulator-5554 shell cat /sdcard/tessik_ui.xml"}));
    // Refers to an element of runner.requests, so it must not be used after the clear() below.
    const auto& request = runner.requests.back();
    EXPECT_EQ(request.arguments[0], (dir.path() / "Library/Android/sdk/platform-tools/adb").string());
    EXPECT_EQ(request.errorStream, ErrorStream::Separate);
    EXPECT_TRUE(request.timeout.has_value());
    // Only the front of PATH is compared: the platform-tools of the SDK in the home folder, then
    // the other usual folders in this order.
    auto path = request.environment.at("PATH").value_or("");
    EXPECT_TRUE(path.starts_with(dir.path().string() + "/Library/Android/sdk/platform-tools:" + dir.path().string() +
                                 "/.local/bin:/opt/homebrew/bin:/usr/local/bin:"))
        << path;

    // The clock has not moved, so without this the next call would be answered from the kept
    // screen and run no command at all.
    android.invalidateScreenCache();
    runner.requests.clear();
    // Without a serial the "-s" option is left out and adb picks the device. No reply is set up
    // for that form, so just the commands are checked.
    android.screenHTML(std::nullopt);
    EXPECT_EQ(runner.commands(), (std::vector<std::string>{"adb shell uiautomator dump /sdcard/tessik_ui.xml",
                                                           "adb shell cat /sdcard/tessik_ui.xml"}));
}

// There is one kept screen, not one for each serial: after 2.9 seconds another serial still gets
// the first device's screen. At exactly 3.0 seconds it has expired.
TEST_F(AndroidScreenTest, KeepsTheScreenForThreeSecondsWhateverTheSerial) {
    struct Case {
        const char* name;
        std::chrono::milliseconds after;
        const char* serial;
        bool dumps;
    };
    const Case kCases[] = {
        {"2.9 seconds later", 2'900ms, "emulator-5554", false},
        {"another serial", 2'900ms, "emulator-5556", false},
        {"3.0 seconds later", 3'000ms, "emulator-5554", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Time adds up over the cases, so each starts with a dump of its own and measures its wait
        // from there.
        android.invalidateScreenCache();
        auto first = android.screenHTML("emulator-5554");
        clock.advance(c.after);
        runner.requests.clear();
        EXPECT_EQ(android.screenHTML(c.serial), first);
        // A fresh screen costs two requests, the dump and the `cat`. The text is the same either
        // way because the reply is, so the count is what tells them apart.
        EXPECT_EQ(runner.requests.size(), c.dumps ? 2u : 0u);
    }
}

TEST_F(AndroidScreenTest, FailedDumpsAreNotKept) {
    struct Case {
        const char* name;
        Reply reply;
    };
    // The hung case carries a complete dump to show that a time-out counts as a failure whatever
    // was printed before it.
    const Case kCases[] = {
        {"adb failed", {.exitStatus = 1, .error = "error: no devices/emulators found"}},
        {"adb hung", {.output = kDump, .timedOut = true}},
        {"not UTF-8", {.output = "\xc3\x28"}},
        {"adb missing", {.failsToStart = true}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        android.invalidateScreenCache();
        runner.on("adb -s emulator-5554 shell cat", c.reply);
        EXPECT_EQ(android.screenHTML("emulator-5554"), "Failed to dump UI hierarchy");
        // adb works again, with no invalidation and no time passed. If the failure had been kept,
        // the next call would repeat it and run nothing.
        runner.on("adb -s emulator-5554 shell cat", {.output = kDump});
        runner.requests.clear();
        android.screenHTML("emulator-5554");
        EXPECT_EQ(runner.requests.size(), 2u);
    }
}

// The serial is checked before any process starts, so the refusal leaves no request behind, not
// even the dump.
TEST_F(AndroidScreenTest, AMalformedSerialRunsNothing) {
    EXPECT_EQ(android.screenHTML("emulator-5554;reboot"), "Error: invalid androidSerial");
    EXPECT_TRUE(runner.requests.empty());
}

TEST_F(AndroidScreenTest, AScreenDumpedAcrossATapIsNotKept) {
    // The tap lands while the dump runs: its answer is already stale.
    runner.on("adb -s emulator-5554 shell cat", {.output = kDump, .effect = [this](const ProcessRequest&) {
                                                     // Runs during the `cat`, before screenHTML() has its
                                                     // answer to keep. Emptying the cache is therefore
                                                     // not enough: the call must also notice that an
                                                     // invalidation came after it began.
                                                     android.invalidateScreenCache();
                                                 }});
    android.screenHTML("emulator-5554");
    // Replaces the reply with one that has no effect. The clock stands still, so a screen kept
    // from the first call would show as 0 requests below.
    runner.on("adb -s emulator-5554 shell cat", {.output = kDump});
    runner.requests.clear();
    android.screenHTML("emulator-5554");
    EXPECT_EQ(runner.requests.size(), 2u);
}

}  // namespace
}  // namespace tessik::bridges::testing
