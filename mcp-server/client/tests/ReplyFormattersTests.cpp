/*
 * Checks the functions that turn a probe's JSON reply into readable text, together with the screen
 * name and image data a FormattedReply can carry. Two tables cover the same nine formatters: one
 * holds payloads that decode and compares the whole text, the other holds payloads that do not and
 * expects a fixed failure message. Two single tests add what the tables leave out, the image data
 * and the cut of a long console message. Payloads go straight to the formatters as strings, so no
 * client or connection takes part.
 */
#include "ReplyFormatters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace tessik::client {
namespace {

using Formatter = FormattedReply (*)(std::string_view);

// One row of the golden table. All formatters share the Formatter signature, so a single loop can
// run every row through its function pointer.
struct FormatCase {
    const char* name;
    Formatter format;
    std::string payload;
    // Compared as a whole, so spacing, line order and the absence of a final newline are all part
    // of the expectation.
    std::string text;
    // std::nullopt means the reply must report no screen, even when the payload has one: the
    // snapshot row carries "Login" in its JSON and its text, yet expects nothing here.
    std::optional<std::string> screen;
};

TEST(ReplyFormatters, GoldenTexts) {
    // Console times are shown in the local zone; pin it.
    setenv("TZ", "UTC", 1);
    // Makes the C library read TZ again after the change. With UTC in force, 1700000000.25 prints
    // as 22:13:20.250 on any machine; the setting then stays for the rest of the process.
    tzset();
    // The prefix is 20 characters and the filler 60. The console row expects url80.substr(20), so
    // of these 80 characters only the last 60 are shown, with no mark where the text was cut.
    const std::string url80 = "https://example.com/" + std::string(60, 'p');  // 80 characters
    // Several rows pin choices that are easy to change by accident. The screenshot size counts
    // base64 characters (12), not decoded bytes. Performance figures have one decimal, and 58.25,
    // a tie that binary stores exactly, gives 58.2 rather than 58.3. An issue of severity "info"
    // prints as [WARN] but is left out of the warning count, so the header says 3 issues with 1
    // error and 1 warning. The console header sets the entries received against totalCount, 2 of
    // 7.
    const FormatCase kCases[] = {
        {"snapshot with label, identifier and neither", formatSnapshotResponse,
         R"({"screen":"Login","elements":[
             {"label":"Sign in","identifier":"signIn","type":"Button","x":10,"y":20,"width":100,"height":44,"interactive":true},
             {"identifier":"logo","type":"Image","x":0,"y":0,"width":50,"height":50,"interactive":false},
             {"label":null,"type":"View","x":1,"y":2,"width":3,"height":4,"interactive":false}]})",
         "Screen: Login\nElements (3):\n"
         "  Button \"Sign in\" at (10,20) 100x44 [tappable]\n"
         "  Image \"logo\" at (0,0) 50x50\n"
         "  View \"\" at (1,2) 3x4",
         std::nullopt},
        {"screenshot", formatScreenshotResponse, R"({"screen":"Home","base64PNG":"iVBORw0KGgo="})",
         "Screen: Home\nScreenshot captured (12 bytes base64)", "Home"},
        {"find with results", formatFindResponse,
         R"({"screen":"Home","query":"Save","results":[
             {"label":"Save","type":"Button","x":5,"y":6,"width":70,"height":30,"centerX":40,"centerY":21,"isButton":true},
             {"label":"Save draft","type":"Label","x":5,"y":60,"width":90,"height":20,"centerX":50.0,"centerY":70,"isButton":false}]})",
         "Screen: Home\nFound 2 match(es) for \"Save\":\n"
         "  Button \"Save\" at (5,6) 70x30 center=(40,21) [BUTTON]\n"
         "  Label \"Save draft\" at (5,60) 90x20 center=(50,70)",
         "Home"},
        {"find without results", formatFindResponse, R"({"screen":"Home","query":"Gone","results":[]})",
         "Screen: Home\nNo elements found matching \"Gone\"", "Home"},
        {"screen text", formatScreenTextResponse, R"({"screen":"Settings","lines":["Wi-Fi","Bluetooth"]})",
         "Screen: Settings\nVisible text (2 items):\n  Wi-Fi\n  Bluetooth", "Settings"},
        {"screen text without lines", formatScreenTextResponse, R"({"screen":"Blank","lines":[]})",
         "Screen: Blank\nVisible text (0 items):", "Blank"},
        {"performance", formatPerfSnapshotResponse,
         R"({"fps":59.94,"memoryMB":120,"avgFPS":58.25,"peakMemoryMB":150.06,"screen":"Feed"})",
         "Screen: Feed\nCurrent FPS: 59.9\nAverage FPS: 58.2\nMemory: 120.0 MB\nPeak Memory: 150.1 MB", "Feed"},
        {"audit passing", formatAccessibilityAuditResponse, R"({"screen":"Home","issues":[],"issueCount":0})",
         "Screen: Home\nAccessibility Audit: PASS — No issues found", "Home"},
        {"audit with an info issue counted as neither", formatAccessibilityAuditResponse,
         R"({"screen":"Form","issueCount":3,"issues":[
             {"element":"Button","issue":"No label","severity":"error","x":1,"y":2,"width":3,"height":4},
             {"element":"Text","issue":"Low contrast","severity":"warning","x":5,"y":6,"width":7,"height":8},
             {"element":"Image","issue":"Decorative","severity":"info","x":0,"y":0,"width":9,"height":9}]})",
         "Screen: Form\nAccessibility Audit: 3 issue(s) — 1 error(s), 1 warning(s)\n"
         "  [ERROR] Button: No label at (1,2) 3x4\n"
         "  [WARN] Text: Low contrast at (5,6) 7x8\n"
         "  [WARN] Image: Decorative at (0,0) 9x9",
         "Form"},
        {"console empty", formatWebViewConsoleResponse, R"({"entries":[],"totalCount":0})",
         "No WebView console entries captured.\nNote: Console capture requires WKWebView instances in the app.",
         std::nullopt},
        {"console entries: level upper-cased, long URL cut to its end, integral time", formatWebViewConsoleResponse,
         R"({"totalCount":7,"entries":[
             {"timestamp":1700000000.25,"level":"log","message":"hello","url":")" + url80 + R"("},
             {"timestamp":1700000001,"level":"error","message":"boom","url":null}]})",
         "WebView Console (2 of 7 entries):\n"
         "  [22:13:20.250] [LOG] hello (" + url80.substr(20) + ")\n"
         "  [22:13:21.000] [ERROR] boom",
         std::nullopt},
        {"input succeeded", formatInputResponse, R"({"success":true,"message":"Typed 5 characters"})",
         "OK: Typed 5 characters", std::nullopt},
        {"input failed", formatInputResponse, R"({"success":false,"message":"No focused field"})",
         "FAILED: No focused field", std::nullopt},
        {"screen HTML kept as it came", formatScreenHTMLResponse,
         R"({"screen":"Web","html":"<div>\n  <p>Hi</p>\n</div>","elementCount":2})", "<div>\n  <p>Hi</p>\n</div>", "Web"},
    };
    for (const auto& c : kCases) {
        // Adds the row's name to a failure message, since every row fails at the same source
        // lines.
        SCOPED_TRACE(c.name);
        auto reply = c.format(c.payload);
        EXPECT_EQ(reply.text, c.text);
        EXPECT_EQ(reply.screen, c.screen);
    }
}

// The golden loop compares only text and screen, so the image needs its own check: the base64 text
// is handed on unchanged, while the readable text mentions only its length.
TEST(ReplyFormatters, ScreenshotCarriesItsImage) {
    auto reply = formatScreenshotResponse(R"({"screen":"Home","base64PNG":"iVBORw0KGgo="})");
    EXPECT_EQ(reply.imageBase64, "iVBORw0KGgo=");
}

// Shows that the limit counts characters as a reader sees them. The message has 301 of them, 903
// bytes, and the first 300, 900 bytes, must remain. A limit of 300 bytes would keep 100 of them,
// and one of 300 code points would keep 150.
TEST(ReplyFormatters, ConsoleMessageKeepsItsFirst300Characters) {
    // "é" as e + combining accent: one character of three bytes, never split.
    std::string accented = "e\u0301";
    std::string message;
    for (int i = 0; i < 301; ++i) message += accented;
    auto reply = formatWebViewConsoleResponse(
        R"({"totalCount":1,"entries":[{"timestamp":0,"level":"warn","message":")" + message + R"("}]})");
    std::string expected;
    for (int i = 0; i < 300; ++i) expected += accented;
    // Only the end is compared, because the time printed at the start depends on the local zone,
    // which this test does not set. The entry has no url, so nothing follows the message.
    EXPECT_TRUE(reply.text.ends_with("[WARN] " + expected)) << reply.text;
}

// Every reply that does not decode answers its own failure text and names no screen.
TEST(ReplyFormatters, UndecodableRepliesGiveTheirFailureText) {
    // Has no field for a screen, because the expectation is the same for every row: neither a
    // screen nor an image.
    struct Case {
        const char* name;
        Formatter format;
        std::string payload;
        std::string text;
    };
    // Each row breaks one formatter's input in one way: a missing field, a wrong type, an empty
    // payload or text that is not JSON. Numbers are not taken for booleans, so 1 fails for
    // interactive and isButton, and an x of 10.5 fails the whole reply instead of being rounded.
    const Case kCases[] = {
        {"snapshot with interactive as 1", formatSnapshotResponse,
         R"({"screen":"S","elements":[{"type":"V","x":0,"y":0,"width":1,"height":1,"interactive":1}]})",
         "Failed to decode snapshot"},
        {"screenshot without image", formatScreenshotResponse, R"({"screen":"S"})", "Screenshot decode failed"},
        {"find with a fractional x", formatFindResponse,
         R"({"screen":"S","query":"q","results":[{"label":"l","type":"t","x":10.5,"y":0,"width":1,"height":1,"centerX":0,"centerY":0,"isButton":false}]})",
         "Find decode failed"},
        {"find with isButton as 1", formatFindResponse,
         R"({"screen":"S","query":"q","results":[{"label":"l","type":"t","x":1,"y":0,"width":1,"height":1,"centerX":0,"centerY":0,"isButton":1}]})",
         "Find decode failed"},
        {"screen text empty payload", formatScreenTextResponse, "", "Screen text decode failed"},
        {"performance not JSON", formatPerfSnapshotResponse, "fps=60", "Perf snapshot decode failed"},
        {"audit without count", formatAccessibilityAuditResponse, R"({"screen":"S","issues":[]})",
         "Accessibility audit decode failed"},
        {"console time as text", formatWebViewConsoleResponse,
         R"({"totalCount":1,"entries":[{"timestamp":"now","level":"log","message":"m"}]})",
         "WebView console decode failed"},
        {"input without message", formatInputResponse, R"({"success":true})", "Input response decode failed"},
        {"screen HTML without count", formatScreenHTMLResponse, R"({"screen":"S","html":""})", "Screen HTML decode failed"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto reply = c.format(c.payload);
        EXPECT_EQ(reply.text, c.text);
        // Holds even where the broken payload does contain a "screen", as most rows do: nothing is
        // salvaged from a reply that fails.
        EXPECT_EQ(reply.screen, std::nullopt);
        EXPECT_EQ(reply.imageBase64, std::nullopt);
    }
}

}  // namespace
}  // namespace tessik::client
