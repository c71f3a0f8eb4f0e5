/*
 * Checks that network request and log entry records survive JSON decoding and encoding, and that
 * the texts and flags computed from a request come out right. Each sample constant is a complete
 * valid record. checkVariants round-trips it unchanged, then applies one row's edit to a fresh
 * copy and expects either an error at the named key or the same values written back. Tests of
 * computed values bypass JSON and build their request in memory through requestWith.
 */
#include "RecordTesting.h"

#include "companion/models/ByteCountText.h"
#include "companion/models/NetworkRecords.h"

#include <cmath>
#include <limits>

namespace tessik::companion {
namespace {

using namespace testing;

// Optional members are all present here because a drop row asserts that its member exists before
// removing it. The members follow the order in which the record writes them.
constexpr std::string_view kRequest = R"({
  "id": "6F9619FF-8B86-D011-B42D-00C04FC964FF", "timestamp": 700000000.25,
  "url": "https://api.example.com/v1/items?page=2", "host": "api.example.com", "path": "/v1/items",
  "method": "POST", "requestHeaders": {"Accept": "application/json"}, "requestBody": "aGVsbG8=",
  "statusCode": 201, "responseHeaders": {}, "responseBody": "e30=", "duration": 0.125,
  "errorDescription": "timed out", "mimeType": "application/json", "isMocked": false,
  "isIntercepted": true, "isEnvironmentRewritten": false, "originalURL": "https://old.example.com/v1/items",
  "screenName": "Items", "source": "URLSession"})";

TEST(NetworkRequestRecord, DecodesAndRejectsMembers) {
    // An empty last column means the edited record must decode. The status rows separate value
    // from spelling: 200.0 is a whole number and passes, 200.5 is refused rather than rounded, and
    // 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds. Flags take only
    // JSON booleans, so 1 does not count as true.
    const Variant kCases[] = {
        {"extra member is ignored", set("/unknown", R"({"a":1})"), ""},
        {"keys are case-sensitive", drop("/method"), "method"},
        {"no request headers", drop("/requestHeaders"), "requestHeaders"},
        {"no response headers", drop("/responseHeaders"), "responseHeaders"},
        {"header value not text", set("/requestHeaders/Accept", "1"), "requestHeaders.Accept"},
        {"no request body", drop("/requestBody"), ""},
        {"request body null", set("/requestBody", "null"), ""},
        {"request body not Base64", set("/requestBody", R"("a?b=")"), "requestBody"},
        {"no status", drop("/statusCode"), ""},
        {"status null", set("/statusCode", "null"), ""},
        {"status with a fraction", set("/statusCode", "200.5"), "statusCode"},
        {"status written as 200.0", set("/statusCode", "200.0"), ""},
        {"status as text", set("/statusCode", R"("200")"), "statusCode"},
        {"negative status", set("/statusCode", "-1"), ""},
        {"status beyond 64 bits", set("/statusCode", "9223372036854775808"), "statusCode"},
        {"no response body", drop("/responseBody"), ""},
        {"duration as integer", set("/duration", "3"), ""},
        {"duration as text", set("/duration", R"("3")"), "duration"},
        {"no duration", drop("/duration"), "duration"},
        {"no error description", drop("/errorDescription"), ""},
        {"no MIME type", drop("/mimeType"), ""},
        {"isMocked as number", set("/isMocked", "1"), "isMocked"},
        {"no isIntercepted", drop("/isIntercepted"), "isIntercepted"},
        {"isEnvironmentRewritten null", set("/isEnvironmentRewritten", "null"), "isEnvironmentRewritten"},
        {"no original URL", drop("/originalURL"), ""},
        {"no screen name", drop("/screenName"), ""},
        {"no source", drop("/source"), ""},
        {"source as number", set("/source", "3"), "source"},
        {"UUID without hyphens", set("/id", R"("6F9619FF8B86D011B42D00C04FC964FF")"), "id"},
        {"timestamp as text", set("/timestamp", R"("2023-03-07T12:00:00Z")"), "timestamp"},
        {"empty URL is still text", set("/url", R"("")"), ""},
    };
    // The record type is spelled out because neither argument lets the compiler deduce it.
    checkVariants<TransferableNetworkRequest>(kRequest, kCases);
}

TEST(NetworkRequestRecord, ReadsUuidsInEitherCaseAndWritesUpperCase) {
    auto json = parseOrFail(kRequest);
    // This cannot be a row in the table above: checkVariants expects an edited member back exactly
    // as given, while a lower-case id is meant to come back in upper case.
    json["id"] = "6f9619ff-8b86-d011-b42d-00c04fc964ff";
    auto written = reencode<TransferableNetworkRequest>(json::dumpCompact(json));
    ASSERT_TRUE(written);
    EXPECT_EQ((*written)["id"], "6F9619FF-8B86-D011-B42D-00C04FC964FF");
}

TEST(NetworkRequestRecord, RejectsWhatIsNoObject) {
    // The empty text and the lone brace are not complete JSON, while the other three parse but are
    // not objects. Only the failure is checked, since there is no member for an error to name.
    const std::string_view kTexts[] = {"", "[]", "null", "\"x\"", "{"};
    for (auto text : kTexts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(json::decodeText<TransferableNetworkRequest>(text).ok());
    }
}

TEST(NetworkRequestRecord, ReadsTheFirstFailingFieldInOrder) {
    // Both `url` and `isMocked` are wrong; the earlier field is the one named.
    auto json = parseOrFail(kRequest);
    json["url"] = 5;
    json["isMocked"] = "yes";
    expectFailsAt<TransferableNetworkRequest>(json::dumpCompact(json), "url");
}

TEST(NetworkRequestRecord, ADurationThatIsNotFiniteIsWrittenAsZero) {
    auto request = json::decodeText<TransferableNetworkRequest>(kRequest);
    ASSERT_TRUE(request.ok());
    // JSON has no spelling for NaN, so the value has to be planted after decoding. The encoder
    // must still write some number, because a record without its duration does not decode.
    request->duration = std::numeric_limits<double>::quiet_NaN();
    auto text = json::encodeText(*request);
    ASSERT_TRUE(text.ok());
    EXPECT_EQ(json::decodeText<TransferableNetworkRequest>(*text)->duration, 0.0);
}

// Builds a request from just the fields the computed values below are tested on, leaving the rest
// at their defaults. Passing {} for an optional argument means absent, which differs from a
// present but empty body.
TransferableNetworkRequest requestWith(std::optional<std::int64_t> status, double duration,
                                       std::optional<Bytes> body, std::optional<std::string> source) {
    TransferableNetworkRequest request;
    request.statusCode = status;
    request.duration = duration;
    request.responseBody = std::move(body);
    request.source = std::move(source);
    return request;
}

TEST(NetworkRequestRecord, IsSuccessOnlyFor2xx) {
    struct Case {
        std::optional<std::int64_t> status;
        bool success;
    };
    // Tests both edges of the range from each side: 199 and 300 fail, 200 and 299 pass. The row
    // with -200 catches a check that ignores the sign, and an absent status is not a success.
    const Case kCases[] = {{199, false}, {200, true}, {299, true}, {300, false}, {-200, false}, {std::nullopt, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.status ? std::to_string(*c.status) : "absent");
        EXPECT_EQ(requestWith(c.status, 0, {}, {}).isSuccess(), c.success);
    }
}

TEST(NetworkRequestRecord, DurationText) {
    struct Case {
        double seconds;
        std::string_view text;
    };
    // Values under one second print as whole milliseconds, others as seconds with one decimal.
    // 0.9996 is below 1, so it stays in milliseconds even though 999.6 rounds to 1000. Negative
    // values also fall below the threshold. NaN compares false with everything and ends up in the
    // seconds form, as "nan" plus "s".
    const Case kCases[] = {
        {0, "0ms"},        {0.05, "50ms"},     {0.9996, "1000ms"},  // threshold tested before rounding
        {1.0, "1.0s"},     {12.34, "12.3s"},   {125, "125.0s"},
        {-0.5, "-500ms"},  {std::nan(""), "nans"},  {1e20, "100000000000000000000.0s"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(requestWith({}, c.seconds, {}, {}).durationText(), c.text);
    }
}

TEST(NetworkRequestRecord, ResponseSizeText) {
    struct Case {
        std::string_view name;
        std::optional<Bytes> body;
        std::string_view text;
    };
    // An absent body and an empty one give different texts on purpose, so the optional must not be
    // collapsed into an empty value. The parentheses in Bytes(1023, 'a') mean a count and a fill
    // value; braces would list elements instead. 1536 * 1024 bytes is 1.5 times 1024 * 1024.
    const Case kCases[] = {
        {"absent body", std::nullopt, "0 B"},
        {"present but empty body", Bytes{}, "Zero KB"},
        {"one byte", Bytes(1, 'a'), "1 byte"},
        {"under a kilobyte", Bytes(1023, 'a'), "1023 bytes"},
        {"one and a half megabytes", Bytes(1536 * 1024, 'a'), "1.5 MB"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.name));
        EXPECT_EQ(requestWith({}, 0, c.body, {}).responseSizeText(), c.text);
    }
}

TEST(NetworkRequestRecord, IsWebViewOnlyForTheExactSource) {
    struct Case {
        std::optional<std::string> source;
        bool webView;
    };
    // The match is on the whole text: another letter case or a trailing space is enough to fail
    // it.
    const Case kCases[] = {{"WebView", true}, {"webview", false}, {"WebView ", false}, {"URLSession", false},
                           {std::nullopt, false}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.source.value_or("absent"));
        EXPECT_EQ(requestWith({}, 0, {}, c.source).isWebView(), c.webView);
    }
}

TEST(ByteCountText, MemoryCountStyle) {
    // Units are powers of 1024. GB is 2^30, so GB * GB is 2^60, which still fits in a signed
    // 64-bit integer.
    constexpr std::int64_t KB = 1024, MB = KB * KB, GB = MB * KB, EB = GB * GB;
    struct Case {
        std::int64_t bytes;
        std::string_view text;
    };
    // Precision grows with the unit: none for kilobytes, one decimal for megabytes, two for
    // gigabytes, with trailing zeros dropped, so 3 GB has no ".00". The smallest 64-bit value is
    // exactly -8 EB and has no positive counterpart in the type, so a plain negation would
    // overflow. The largest is one byte short of 8 EB and rounds up to it.
    const Case kCases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {512, "512 bytes"},
        {1023, "1023 bytes"},
        {KB, "1 KB"},
        {KB + KB / 2, "2 KB"},  // kilobytes are whole
        {10 * KB + 100, "10 KB"},
        {MB - 1, "1 MB"},  // rounds up into the next unit, never "1024 KB"
        {MB, "1 MB"},
        {MB + MB / 2, "1.5 MB"},
        {MB + MB / 10, "1.1 MB"},
        {MB + MB / 20 - 1, "1 MB"},  // just under 1.05: one decimal for megabytes
        {GB + GB / 4, "1.25 GB"},
        {3 * GB, "3 GB"},
        {EB, "1 EB"},
        {std::numeric_limits<std::int64_t>::max(), "8 EB"},
        {-2048, "-2 KB"},
        {std::numeric_limits<std::int64_t>::min(), "-8 EB"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(memoryByteCountText(c.bytes), c.text);
    }
}

// The empty file and zero line are deliberate: both must be written back as present values, not
// left out as if they were absent.
constexpr std::string_view kLogEntry = R"({
  "id": "0E9A2C5A-3B1F-4C55-9F7E-2E6C8D1B4A90", "timestamp": 1.5, "level": "WARN",
  "category": "network", "message": "slow response", "file": "", "line": 0, "screenName": "Home"})";

TEST(LogEntryRecord, DecodesAndRejectsMembers) {
    // The line number is unsigned: -1 fails, while 18446744073709551615, which is 2^64 - 1,
    // passes. The file may be empty, as in the sample, but not null. The level is free text, so an
    // unfamiliar word decodes.
    const Variant kCases[] = {
        {"extra member is ignored", set("/thread", R"("main")"), ""},
        {"no screen name", drop("/screenName"), ""},
        {"screen name null", set("/screenName", "null"), ""},
        {"negative line", set("/line", "-1"), "line"},
        {"largest unsigned line", set("/line", "18446744073709551615"), ""},
        {"line with a fraction", set("/line", "3.5"), "line"},
        {"any level text", set("/level", R"("verbose")"), ""},
        {"no level", drop("/level"), "level"},
        {"file null", set("/file", "null"), "file"},
        {"message as number", set("/message", "1"), "message"},
        {"timestamp without fraction", set("/timestamp", "0"), ""},
        {"no category", drop("/category"), "category"},
    };
    checkVariants<TransferableLogEntry>(kLogEntry, kCases);
}

}  // namespace
}  // namespace tessik::companion
