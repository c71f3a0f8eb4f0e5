/*
 * Checks how C++ values are turned into JSON and back. A type takes part by giving toJson, which
 * names its fields to an ObjectWriter, and a static fromJson, which pulls them from an
 * ObjectReader. The tests go through decodeText and encodeText, which return a result holding a
 * value or an error, and through decode and encode, which work on a Json tree, where a bad value
 * throws DecodeError. Most start from the valid text kValid, change one thing in it or in the
 * decoded Sample, and compare the message or the exact text written.
 */
#include "common/JsonCoding.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tessik::json {
namespace {

// Gives Sample a nested type, so that lists of objects and error paths through them, such as
// items[1].count, are covered.
struct Inner {
    std::int64_t count;
    void toJson(ObjectWriter& writer) const { writer.field("count", count); }
    static Inner fromJson(const ObjectReader& reader) { return {reader.required<std::int64_t>("count")}; }
};

// A record with one field of every coded kind.
struct Sample {
    // fromJson fills these by position, so a field that is moved or added here must be moved or
    // added there too.
    std::string text;
    bool flag;
    std::uint64_t line;
    double duration;
    Uuid id;
    Date when;
    Bytes body;
    StringMap headers;
    std::vector<Inner> items;
    std::optional<std::string> note;

    // The order of these calls is the order of the keys in the written text, which the round-trip
    // test compares character by character.
    void toJson(ObjectWriter& writer) const {
        writer.field("text", text)
            .field("flag", flag)
            .field("line", line)
            .field("duration", duration)
            .field("id", id)
            .field("when", when)
            .field("body", body)
            .field("headers", headers)
            .field("items", items)
            .field("note", note);
    }
    static Sample fromJson(const ObjectReader& reader) {
        // A braced list is evaluated from left to right, so with several bad fields the first one
        // in this order is the one that fails.
        return {reader.required<std::string>("text"),  reader.required<bool>("flag"),
                reader.required<std::uint64_t>("line"), reader.required<double>("duration"),
                reader.required<Uuid>("id"),           reader.required<Date>("when"),
                reader.required<Bytes>("body"),        reader.required<StringMap>("headers"),
                reader.required<std::vector<Inner>>("items"), reader.optional<std::string>("note")};
    }
};

// The raw string passes a\/b to the parser with its escape intact. 0.25 and 1.5 are exact in
// binary, so they can be compared with equality, and note is left out on purpose to read as
// absent.
const char* kValid = R"({"text":"a\/b","flag":true,"line":7,"duration":0.25,
  "id":"6ba7b810-9dad-11d1-80b4-00c04fd430c8","when":1.5,"body":"aGk=","headers":{"A":"b"},
  "items":[{"count":1},{"count":2}]})";

// Gives a copy of the valid record with one key replaced, or added if it is new. A discarded value
// stands for removing the key, which keeps a missing key distinct from one holding null.
Json validWith(const std::string& key, Json value) {
    Json json = Json::parse(kValid);
    if (value.is_discarded()) json.erase(key);
    else json[key] = std::move(value);
    return json;
}

TEST(JsonCoding, DecodesEveryKindAndRoundTrips) {
    auto sample = decodeText<Sample>(kValid);
    ASSERT_TRUE(sample.ok()) << sample.error().message;
    EXPECT_EQ(sample->text, "a/b");
    EXPECT_EQ(sample->id.toString(), "6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    EXPECT_EQ(sample->when.referenceSeconds(), 1.5);
    EXPECT_EQ(stringFromBytes(sample->body), "hi");
    EXPECT_FALSE(sample->note.has_value());

    // The result is not compared with kValid, since the id comes back in upper case and the line
    // breaks are gone.
    auto text = encodeText(*sample);
    ASSERT_TRUE(text.ok());
    // Declaration order, absent optional left out, every solidus escaped.
    EXPECT_EQ(*text,
              R"({"text":"a\/b","flag":true,"line":7,"duration":0.25,"id":"6BA7B810-9DAD-11D1-80B4-00C04FD430C8",)"
              R"("when":1.5,"body":"aGk=","headers":{"A":"b"},"items":[{"count":1},{"count":2}]})");
    EXPECT_EQ(decodeText<Sample>(*text)->id, sample->id);
}

TEST(JsonCoding, RejectionsNameTheFirstFailingKey) {
    const Json absent = Json(Json::value_t::discarded);
    struct Case {
        const char* name;
        Json json;
        std::string error;  // empty: decodes
    };
    // Each row spoils or varies a single key. For line, 7.0 is accepted because it has no fraction
    // while 7.5 is not, and -1 is a whole number but outside the unsigned range. Paths join keys
    // with a dot and count list elements from 0, so the second item's count is items[1].count.
    const Case cases[]{
        {"missing required", validWith("text", absent), "text: missing"},
        {"null required", validWith("flag", nullptr), "flag: null"},
        {"boolean from a number", validWith("flag", 1), "flag: expected true or false"},
        {"negative unsigned", validWith("line", -1), "line: number out of range"},
        {"fraction in an integer", validWith("line", 7.5), "line: expected an integral number"},
        {"integral float reads as integer", validWith("line", 7.0), ""},
        {"integer from text", validWith("line", "7"), "line: expected an integral number"},
        {"duration any number", validWith("duration", 3), ""},
        {"bad UUID", validWith("id", "6ba7b810-9dad-11d1-80b4-00c04fd430c"), "id: invalid UUID"},
        {"lower-case UUID accepted", validWith("id", "abcdefab-cdef-abcd-efab-cdefabcdefab"), ""},
        {"date as text", validWith("when", "2001-01-01"), "when: expected a date as a number"},
        {"Base64 without padding", validWith("body", "aGk"), "body: invalid Base64"},
        {"Base64 with a line break", validWith("body", "aG\nk="), "body: invalid Base64"},
        {"Base64 URL alphabet", validWith("body", "a-_="), "body: invalid Base64"},
        {"map with a number value", validWith("headers", Json{{"A", 1}}), "headers.A: expected a string"},
        {"bad list element", validWith("items", Json::parse(R"([{"count":1},{"count":"2"}])")),
         "items[1].count: expected an integral number"},
        {"optional of the wrong type", validWith("note", 5), "note: expected a string"},
        {"optional null is absent", validWith("note", nullptr), ""},
        {"unknown keys ignored", validWith("zzz", Json::array()), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Dumping to text first sends each case through the parser as well as the field checks.
        auto sample = decodeText<Sample>(c.json.dump());
        if (c.error.empty()) {
            EXPECT_TRUE(sample.ok()) << sample.error().message;
        } else {
            ASSERT_FALSE(sample.ok());
            EXPECT_EQ(sample.error().message, c.error);
        }
    }
    // Neither a list in place of an object nor text that breaks off may decode.
    EXPECT_FALSE(decodeText<Sample>("[1]").ok());
    EXPECT_FALSE(decodeText<Sample>("{").ok());
}

// Tests the edges: 9223372036854775808 is one past INT64_MAX and 2147483648 one past INT32_MAX, so
// both throw. Numbers in exponent form are judged by value: 1e3 gives 1000, while 1e19 is whole
// but too large for 64 signed bits.
TEST(JsonCoding, IntegerWidthsAreChecked) {
    EXPECT_EQ(decode<std::int64_t>(Json::parse("-9223372036854775808")), INT64_MIN);
    EXPECT_THROW(decode<std::int64_t>(Json::parse("9223372036854775808")), DecodeError);
    EXPECT_EQ(decode<std::uint64_t>(Json::parse("18446744073709551615")), UINT64_MAX);
    EXPECT_THROW(decode<std::int32_t>(Json::parse("2147483648")), DecodeError);
    EXPECT_THROW(decode<std::int64_t>(Json::parse("1e19")), DecodeError);
    EXPECT_EQ(decode<std::int64_t>(Json::parse("1e3")), 1000);
}

// One bad measurement must not keep the record (or a sync holding it) from being written.
TEST(JsonCoding, NonFiniteNumbersAreWrittenAsZero) {
    Sample sample = *decodeText<Sample>(kValid);
    // JSON cannot express NaN or infinity, so both the plain double and the date must be written
    // as 0 to be readable again.
    for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY)}) {
        sample.duration = bad;
        sample.when = Date::fromReferenceSeconds(bad);
        auto text = encodeText(sample);
        ASSERT_TRUE(text.ok());
        auto written = *decodeText<Sample>(*text);
        EXPECT_EQ(written.duration, 0.0);
        EXPECT_EQ(written.when.referenceSeconds(), 0.0);
        // Writing by way of the tree has to make the same replacement as writing text directly.
        EXPECT_EQ(dumpCompact(encode(sample)), *text);
    }
}

TEST(JsonCoding, MalformedLenientMembersReadAsAbsent) {
    struct Case {
        const char* value;
        std::optional<Uuid> read;
    };
    // Parsed from upper case while the first case is in lower case, so the match also shows that
    // case does not matter.
    const auto uuid = Uuid::fromString("6BA7B810-9DAD-11D1-80B4-00C04FD430C8");
    const Case cases[]{
        {R"("6ba7b810-9dad-11d1-80b4-00c04fd430c8")", uuid}, {R"("not-a-uuid")", std::nullopt},
        {"42", std::nullopt}, {"null", std::nullopt}, {"{}", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // The value is pasted in as JSON source, which lets a case be a number, null or an object
        // as well as a string.
        auto json = *parse(std::string(R"({"requestId":)") + c.value + "}");
        EXPECT_EQ(ObjectReader(json).lenient<Uuid>("requestId"), c.read);
    }
    // A key that is not there at all reads the same as a malformed one.
    EXPECT_EQ(ObjectReader(Json::object()).lenient<Uuid>("requestId"), std::nullopt);
}

TEST(JsonCoding, TextIsWrittenExactlyAsTheTreeWouldBe) {
    // Covers what needs escaping (quotes, backslashes, slashes, control characters) and broken
    // UTF-8; the last text is a three-byte character cut off after two bytes.
    const std::string texts[]{"",         "plain",        "a/b//c",        "quote \" and \\ backslash",
                              "tab\tnew\nline\x01\x1f\x7f", "caf\u00e9 \U0001F600", "bad \xff\xfe utf-8", "\xe2\x82"};
    Sample sample = *decodeText<Sample>(kValid);
    for (const auto& text : texts) {
        SCOPED_TRACE(text);
        sample.text = text;
        sample.note = text;
        // The text serves as key and value, so the escaping of keys is compared too.
        sample.headers = {{text, text}};
        sample.body = bytesFromString(text);
        auto written = encodeText(sample);
        ASSERT_TRUE(written.ok());
        EXPECT_EQ(*written, dumpCompact(encode(sample)));
    }
    // An empty list and an absent optional take other paths through the writer than filled ones
    // do.
    sample.items.clear();
    sample.note.reset();
    EXPECT_EQ(*encodeText(sample), dumpCompact(encode(sample)));
    EXPECT_EQ(*encodeText(std::vector<Sample>{}), "[]");
}

TEST(JsonCoding, InvalidUtf8IsReplacedNotFatal) {
    // The lone byte 0xff is never valid UTF-8. It comes out as the three bytes EF BF BD, the
    // replacement character U+FFFD, and the x before it is kept.
    auto text = dumpCompact(Json{{"a", std::string("x\xff")}});
    EXPECT_EQ(text, "{\"a\":\"x\xEF\xBF\xBD\"}");
}

}  // namespace
}  // namespace tessik::json
