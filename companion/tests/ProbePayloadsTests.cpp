/*
 * Checks the JSON form of the probe's command and response payloads. Each block pairs one valid
 * text with a table of single-member edits and hands both to checkVariants, so the blocks are
 * independent of one another. Errors inside lists are expected to carry the element's index, as in
 * results[0].x. The remaining tests cover what the tables cannot: empty payloads, the exact text
 * written for empty lists and absent members, and numbers that JSON cannot express.
 */
#include "RecordTesting.h"

#include "companion/models/ProbeCommands.h"
#include "companion/models/ProbeResponses.h"

#include <limits>

namespace tessik::companion {
namespace {

using namespace testing;

// The inner braces limit each SCOPED_TRACE to its own record and let every block reuse the name
// kCases. A fatal assertion inside checkVariants returns only from that helper, so later blocks
// still run.
TEST(ProbeCommandRecords, DecodeAndRejectMembers) {
    {
        SCOPED_TRACE("FindCommand");
        // Missing and null mean the same for an optional member: both decode, and the member is
        // left out when written.
        const Variant kCases[] = {
            {"no exact", drop("/exact"), ""},
            {"exact null", set("/exact", "null"), ""},
            {"exact as number", set("/exact", "1"), "exact"},
            {"no text", drop("/text"), "text"},
            {"extra member", set("/source", R"("agent")"), ""},
        };
        checkVariants<FindCommand>(R"({"text":"Save","exact":true})", kCases);
    }
    {
        SCOPED_TRACE("AddMockCmd");
        // The id may be absent, but when given it must be a UUID. A bad header value is reported
        // under its own header name, so the path is responseHeaders.X-Retry and not just the
        // member.
        const Variant kCases[] = {
            {"status as text", set("/statusCode", R"("404")"), "statusCode"},
            {"status with a fraction", set("/statusCode", "404.5"), "statusCode"},
            {"header value not text", set("/responseHeaders/X-Retry", "3"), "responseHeaders.X-Retry"},
            {"no url pattern", drop("/urlPattern"), "urlPattern"},
            {"no id", drop("/id"), ""},
            {"id not a UUID", set("/id", R"("rule-1")"), "id"},
            {"no name", drop("/name"), ""},
            {"no headers", drop("/responseHeaders"), ""},
            {"no body", drop("/responseBody"), ""},
            {"no mode", drop("/matchMode"), ""},
            {"no method", drop("/httpMethod"), ""},
        };
        // The adjacent raw literals join into one JSON text, so each piece must end where the next
        // continues. The backslashes in responseBody belong to JSON: the decoded body is plain
        // text containing quotes, not Base64.
        checkVariants<AddMockCmd>(
            R"({"urlPattern":"/api/users","matchMode":"regex","httpMethod":"GET","statusCode":503,)"
            R"("responseBody":"{\"error\":true}","responseHeaders":{"X-Retry":"1"},"name":"Users down",)"
            R"("id":"C2A9D4F3-7B5E-4A2C-8D3F-8E9B6C4A2F71"})",
            kCases);
    }
    {
        SCOPED_TRACE("AddInterceptCmd");
        const Variant kCases[] = {
            {"only the pattern", drop("/name"), ""},
            {"method as number", set("/httpMethod", "1"), "httpMethod"},
        };
        checkVariants<AddInterceptCmd>(
            R"({"urlPattern":"/pay","matchMode":"contains","httpMethod":"POST","name":"Hold",)"
            R"("id":"D3BAE504-8C6F-4B3D-9E40-9FAC7D5B3082"})",
            kCases);
    }
    {
        SCOPED_TRACE("RemoveCmd");
        // Unlike the id of AddMockCmd, ruleId is read as plain text, so "abc" decodes here and any
        // check that it names a rule has to happen elsewhere.
        const Variant kCases[] = {
            {"rule id as number", set("/ruleId", "5"), "ruleId"},
            {"rule id that is no UUID is still text", set("/ruleId", R"("abc")"), ""},
        };
        checkVariants<RemoveCmd>(R"({"ruleId":"C2A9D4F3-7B5E-4A2C-8D3F-8E9B6C4A2F71"})", kCases);
    }
    {
        SCOPED_TRACE("GetConsoleCmd");
        // Each member may be missing, and a later test shows that an object with neither also
        // decodes.
        const Variant kCases[] = {
            {"no level", drop("/level"), ""},
            {"no limit", drop("/limit"), ""},
            {"limit with a fraction", set("/limit", "2.5"), "limit"},
        };
        checkVariants<GetConsoleCmd>(R"({"level":"error","limit":20})", kCases);
    }
    {
        SCOPED_TRACE("TapCommand");
        // Coordinates are whole numbers judged by value: 20.0 is accepted as 20, but 20.5 is an
        // error rather than being rounded. There is no lower bound at this stage, so -4 decodes.
        const Variant kCases[] = {
            {"y with a fraction", set("/y", "20.5"), "y"},
            {"y written as 20.0", set("/y", "20.0"), ""},
            {"no x", drop("/x"), "x"},
            {"negative", set("/x", "-4"), ""},
        };
        checkVariants<TapCommand>(R"({"x":10,"y":20})", kCases);
    }
    {
        SCOPED_TRACE("SwipeCommand");
        // Duration, unlike the coordinates, may have a fraction or be left out. A text such as
        // "1s" is not parsed as a number.
        const Variant kCases[] = {
            {"whole duration", set("/duration", "1"), ""},
            {"no duration", drop("/duration"), ""},
            {"duration as text", set("/duration", R"("1s")"), "duration"},
            {"no end", drop("/y2"), "y2"},
        };
        checkVariants<SwipeCommand>(R"({"x1":1,"y1":2,"x2":3,"y2":400,"duration":0.3})", kCases);
    }
    {
        SCOPED_TRACE("TypeTextCommand");
        const Variant kCases[] = {{"text null", set("/text", "null"), "text"}};
        // The non-ASCII letter makes the round trip cover UTF-8 text as well.
        checkVariants<TypeTextCommand>(R"({"text":"hello wörld"})", kCases);
    }
    {
        SCOPED_TRACE("OverlayCommand");
        // The passed member has three states: true, false and absent. Absence must not turn into
        // false on writing, and 0 is not accepted in place of false.
        const Variant kCases[] = {
            {"no detail", drop("/detail"), ""},
            {"no passed", drop("/passed"), ""},
            {"no category", drop("/category"), "category"},
            {"passed as 0", set("/passed", "0"), "passed"},
        };
        checkVariants<OverlayCommand>(R"({"category":"verify","detail":"Cart total","passed":false})", kCases);
    }
}

TEST(ProbeCommandRecords, AnEmptyPayloadIsNoCommand) {
    EXPECT_FALSE(json::decodeText<TapCommand>("").ok());
    // Even a command whose members are all optional needs an object: the empty text is not JSON,
    // whereas "{}" is the smallest payload that decodes.
    EXPECT_FALSE(json::decodeText<GetConsoleCmd>("").ok());
    EXPECT_TRUE(json::decodeText<GetConsoleCmd>("{}").ok());
}

TEST(ProbeCommandRecords, SwipeDurationReadsAsFloat) {
    // The duration is written without a decimal point to show that an integer token fills a
    // floating-point field. The assertion reads the field itself, which the table checks do not
    // do.
    auto swipe = json::decodeText<SwipeCommand>(R"({"x1":1,"y1":2,"x2":3,"y2":4,"duration":1})");
    ASSERT_TRUE(swipe.ok());
    EXPECT_EQ(swipe->duration, 1.0);
}

TEST(ProbeResponseRecords, DecodeAndRejectMembers) {
    {
        SCOPED_TRACE("FindResponse");
        // The edit addresses the element as /results/0/x, but the error spells the same place
        // results[0].x. An empty list is a valid answer and must be written back as [].
        const Variant kCases[] = {
            {"no matches", set("/results", "[]"), ""},
            {"x with a fraction", set("/results/0/x", "10.5"), "results[0].x"},
            {"x written as 10.0", set("/results/0/x", "10.0"), ""},
            {"isButton as 1", set("/results/0/isButton", "1"), "results[0].isButton"},
            {"no query", drop("/query"), "query"},
        };
        // The sample's center agrees with its frame: 10 + 300 / 2 is 160 and 700 + 44 / 2 is 722.
        // Nothing in this block tests that relation.
        checkVariants<FindResponse>(
            R"({"screen":"Cart","query":"pay","results":[{"label":"Pay now","type":"Button","x":10,"y":700,)"
            R"("width":300,"height":44,"centerX":160,"centerY":722,"isButton":true}]})",
            kCases);
    }
    {
        SCOPED_TRACE("ScreenTextResponse");
        const Variant kCases[] = {{"no lines", set("/lines", "[]"), ""}, {"no screen", drop("/screen"), "screen"}};
        checkVariants<ScreenTextResponse>(R"({"screen":"Home","lines":["Welcome","Balance: 10"]})", kCases);
    }
    {
        SCOPED_TRACE("ScreenHTMLResponse");
        const Variant kCases[] = {{"count as text", set("/elementCount", R"("2")"), "elementCount"}};
        // In this raw literal, \n and \/ are JSON escapes for a newline and a slash. The round
        // trip compares parsed values, so the encoder is free to write the slash unescaped. A
        // count of 0 beside non-empty HTML shows that decoding does not derive one from the other.
        checkVariants<ScreenHTMLResponse>(R"({"screen":"Home","html":"<html>\n<\/html>","elementCount":0})", kCases);
    }
    {
        SCOPED_TRACE("ScreenshotResponse");
        const Variant kCases[] = {{"no image", drop("/base64PNG"), "base64PNG"}};
        checkVariants<ScreenshotResponse>(R"({"screen":"Home","base64PNG":"iVBORw0KGgo="})", kCases);
    }
    {
        SCOPED_TRACE("SnapshotResponse");
        // An element may lack both its label and its identifier, but the elements list itself is
        // required.
        const Variant kCases[] = {
            {"no label", drop("/elements/0/label"), ""},
            {"no identifier", drop("/elements/0/identifier"), ""},
            {"interactive as 1", set("/elements/0/interactive", "1"), "elements[0].interactive"},
            {"no elements", drop("/elements"), "elements"},
        };
        checkVariants<SnapshotResponse>(
            R"({"screen":"Home","elements":[{"label":"Save","identifier":"save","type":"Button","x":1,"y":2,)"
            R"("width":3,"height":4,"interactive":true}]})",
            kCases);
    }
    {
        SCOPED_TRACE("PerfSnapshotResponse");
        const Variant kCases[] = {
            {"whole numbers", set("/fps", "60"), ""},
            {"no peak", drop("/peakMemoryMB"), "peakMemoryMB"},
        };
        checkVariants<PerfSnapshotResponse>(
            R"({"fps":59.5,"memoryMB":112.25,"avgFPS":58.1,"peakMemoryMB":130.0,"screen":"Feed"})", kCases);
    }
    {
        SCOPED_TRACE("AccessibilityAuditResponse");
        // Emptying the issues leaves issueCount at 1 and the record still decodes, so the count is
        // carried as sent and not compared with the list.
        const Variant kCases[] = {
            {"no issues", set("/issues", "[]"), ""},
            {"issue without severity", drop("/issues/0/severity"), "issues[0].severity"},
            {"issue height as text", set("/issues/0/height", R"("4")"), "issues[0].height"},
        };
        checkVariants<AccessibilityAuditResponse>(
            R"({"screen":"Home","issues":[{"element":"Button","issue":"Missing label","severity":"error",)"
            R"("x":0,"y":0,"width":20,"height":20}],"issueCount":1})",
            kCases);
    }
    {
        SCOPED_TRACE("WebViewConsoleResponse");
        // A null entry url is treated as absent and is not written back as null. The sample's
        // totalCount of 7 beside a single entry is valid, so the total must not be recomputed from
        // the list size.
        const Variant kCases[] = {
            {"entry without url", drop("/entries/0/url"), ""},
            {"entry url null", set("/entries/0/url", "null"), ""},
            {"whole-second timestamp", set("/entries/0/timestamp", "1700000000"), ""},
            {"no total", drop("/totalCount"), "totalCount"},
            {"entry without message", drop("/entries/0/message"), "entries[0].message"},
        };
        checkVariants<WebViewConsoleResponse>(
            R"({"entries":[{"timestamp":1700000000.123,"level":"error","message":"boom","url":"https://a.example/"}],)"
            R"("totalCount":7})",
            kCases);
    }
    {
        SCOPED_TRACE("InputResult");
        const Variant kCases[] = {
            {"no message", drop("/message"), "message"},
            {"success as number", set("/success", "1"), "success"},
        };
        checkVariants<InputResult>(R"({"success":true,"message":"Tapped control: UIButton"})", kCases);
    }
}

TEST(ProbeResponseRecords, WriteEmptyListsAndLeaveOutAbsentFields) {
    struct Case {
        std::string_view name;
        // Encoding happens while the table is being built, so the result is stored with any error
        // and examined in the loop, where the row's name is in the trace.
        Result<std::string> written;
        std::string_view text;
    };
    // The expected texts are compared character for character, which fixes key order, spacing and
    // number form. An empty list appears as [], while an absent optional loses its key altogether.
    // The values are positional, so reordering a record's fields changes what these rows mean.
    const Case kCases[] = {
        {"find without matches", json::encodeText(FindResponse{"Home", "x", {}}),
         R"({"screen":"Home","query":"x","results":[]})"},
        {"snapshot element without label and identifier",
         json::encodeText(SnapshotElement{std::nullopt, std::nullopt, "Image", 1, 2, 3, 4, false}),
         R"({"type":"Image","x":1,"y":2,"width":3,"height":4,"interactive":false})"},
        {"console entry without address", json::encodeText(ConsoleEntryResponse{1.5, "log", "hi", std::nullopt}),
         R"({"timestamp":1.5,"level":"log","message":"hi"})"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.name));
        ASSERT_TRUE(c.written.ok()) << c.written.error().message;
        EXPECT_EQ(*c.written, c.text);
    }
}

TEST(ProbeResponseRecords, AFrameRateThatIsNotANumberIsWrittenAsZero) {
    const double kBad[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    for (double value : kBad) {
        SCOPED_TRACE(value);
        // The bad value goes into the first and fourth members, fps and peakMemoryMB, with
        // ordinary numbers between them to show that only the unusable ones become zero.
        auto written = json::encodeText(PerfSnapshotResponse{value, 1, 1, value, "Home"});
        ASSERT_TRUE(written.ok());
        auto back = json::decodeText<PerfSnapshotResponse>(*written);
        ASSERT_TRUE(back.ok());
        // Comparing the encoded forms covers all five members without needing an equality operator
        // on the record.
        EXPECT_EQ(json::encode(*back), json::encode(PerfSnapshotResponse{0, 1, 1, 0, "Home"}));
    }
}

}  // namespace
}  // namespace tessik::companion
