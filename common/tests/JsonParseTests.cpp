#include "common/JsonCoding.h"
#include "testing/HostileJson.h"

#include <gtest/gtest.h>

#include <optional>

namespace tessik::json {
namespace {

using testing::deeplyNested;
using testing::manyEmptyObjects;
using testing::nestedArrays;
using testing::widened;

// An integer past 64 bits sends a text to the second, slower parser.
std::string slowPath(const std::string& text) { return "[123456789012345678901234567890," + text + "]"; }

std::string nestedObjects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += R"({"a":)";
    return text;
}

TEST(JsonParse, NestingDeeperThanTheLimitIsRefusedOnBothParsers) {
    struct Case {
        const char* name;
        std::string text;
        bool accepted;
    };
    const Case cases[]{
        {"arrays at the limit", nestedArrays(512), true},
        {"arrays past the limit", nestedArrays(513), false},
        {"objects past the limit", nestedObjects(512) + "[]" + std::string(512, '}'), false},
        {"a line of 110 KB", deeplyNested(55000), false},
        {"past the limit on the second parser", slowPath(nestedArrays(512)), false},
        {"at the limit on the second parser", slowPath(nestedArrays(511)), true},
        {"unclosed and deep", std::string(100000, '['), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parsed = parse(c.text);
        EXPECT_EQ(parsed.ok(), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(parsed.error(), (Error{"parse", "nested deeper than 512 levels"}));
        }
    }
    EXPECT_EQ(parse("[1,").error(), (Error{"parse", "not valid JSON"}));
}

TEST(JsonParse, WideObjectsKeepTheirOrderAndTheLastOfRepeatedKeys) {
    // Keys repeated both while the object is small and after it has grown wide, also after
    // its index has grown many times over (the second parser gives no member count ahead).
    for (std::size_t padding : {40, 200000}) {
        SCOPED_TRACE(padding);
        std::string wide = widened(R"({"z":0,"a":2,"z":3})", padding);
        wide.insert(wide.size() - 1, R"(,"k5":"last","a":9)");
        for (const std::string& text : {wide, slowPath(wide)}) {
            auto parsed = parse(text);
            ASSERT_TRUE(parsed.ok());
            const Json& object = parsed->is_array() ? (*parsed)[1] : *parsed;
            ASSERT_EQ(object.size(), padding + 2);
            auto member = object.begin();
            EXPECT_EQ(member.key(), "z");
            EXPECT_EQ(*member, 3);
            EXPECT_EQ((++member).key(), "a");
            EXPECT_EQ(*member, 9);
            std::advance(member, 6);
            EXPECT_EQ(member.key(), "k5");
            EXPECT_EQ(*member, "last");
            EXPECT_EQ(object.back(), 1);
        }
    }
}

// A reader finds members of a wide object through its index, as of a small one.
TEST(JsonParse, WideRecordsReadTheirMembers) {
    for (std::size_t padding : {0, 10, 100000}) {
        SCOPED_TRACE(padding);
        auto parsed = parse(widened(R"({"name":"x","count":4,"z":null})", padding));
        ASSERT_TRUE(parsed.ok());
        ObjectReader reader(*parsed);
        EXPECT_EQ(reader.required<std::string>("name"), "x");
        EXPECT_EQ(reader.required<int>("count"), 4);
        EXPECT_EQ(reader.optional<int>("z"), std::nullopt);
        EXPECT_EQ(reader.optional<int>("missing"), std::nullopt);
        if (padding > 0) {
            EXPECT_EQ(reader.required<int>("k" + std::to_string(padding - 1)), 1);
        }
    }
}

TEST(JsonParse, NumberTextIsTheMemberAsWritten) {
    struct Case {
        const char* text;
        std::optional<std::string> number;
    };
    const Case cases[]{
        {R"({"id":123456789012345678901234567890})", "123456789012345678901234567890"},
        {R"({"id":-18446744073709551617,"x":1})", "-18446744073709551617"},
        {R"({"id":1.50e3})", "1.50e3"},
        {R"({"id":7})", "7"},
        {R"({"id":18446744073709551615})", "18446744073709551615"},
        {R"({"a":{"id":5},"id":"s"})", std::nullopt},
        {R"({"id":1,"id":[2]})", std::nullopt},
        {R"({"id":[1],"id":2})", "2"},
        {R"({"other":1})", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(numberText(c.text, "id"), c.number);
    }
}

// A member `"big": <string of `size` bytes>` under `depth` objects that each have 20 more
// members: the old builder copied every level's earlier members (the big one among them)
// whenever a level's member list grew.
std::string bigStringUnderWideLevels(std::size_t depth, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += R"({"next":)";
    text += R"({"big":")" + std::string(size, 'x') + R"("})";
    for (std::size_t i = 0; i < depth; ++i) {
        for (int k = 0; k < 20; ++k) text += ",\"k" + std::to_string(k) + "\":1";
        text += '}';
    }
    return text;
}

// The same shapes at a size whose tree fits are read whole, through both parsers.
TEST(JsonParse, LargeShapesWithinTheBudgetAreReadWhole) {
    auto objects = parse(manyEmptyObjects(10'000));
    ASSERT_TRUE(objects);
    EXPECT_EQ(objects->size(), 10'000u);
    auto deep = parse(bigStringUnderWideLevels(400, 1'000'000));
    ASSERT_TRUE(deep);
    const Json* level = &*deep;
    for (int i = 0; i < 400; ++i) {
        ASSERT_EQ(level->size(), 21u);
        level = &(*level)["next"];
    }
    EXPECT_EQ((*level)["big"].get_ref<const std::string&>().size(), 1'000'000u);
    auto slow = parse(slowPath(manyEmptyObjects(10'000)));
    ASSERT_TRUE(slow);
    EXPECT_EQ((*slow)[1].size(), 10'000u);
    // Fewer values than the limit, but a tree of more than 16 times the text.
    for (const auto& text : {manyEmptyObjects(kMaxDocumentValues - 1), slowPath(manyEmptyObjects(500'000))}) {
        auto tooLarge = parse(text);
        ASSERT_FALSE(tooLarge);
        EXPECT_EQ(tooLarge.error().message, "the document would build too large a tree");
    }
}

// Safe form: a wide object of 4.5 M members (the 48 MB a reader's line takes) built its whole
// tree, seconds of work for one hostile line. A document of more values than its reader
// takes is refused on both parsers after counting them, before any tree, with the limit
// in the error. Every value counts: objects, arrays and scalars, the outermost included.
TEST(JsonParse, SafeFormMoreValuesThanTheReaderTakesAreRefusedBeforeAnyTree) {
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::size_t> maxValues;  // none: the default limit
        bool accepted;
    };
    const Case cases[] = {
        {"as many as the default limit", widened("{}", kMaxDocumentValues - 1), std::nullopt, true},
        {"one more than the default limit", widened("{}", kMaxDocumentValues), std::nullopt, false},
        {"second reading, as many as the limit", slowPath(widened("{}", kMaxDocumentValues - 3)), std::nullopt, true},
        {"second reading, one more", slowPath(widened("{}", kMaxDocumentValues - 2)), std::nullopt, false},
        {"a reader's lower limit", R"({"a":[1,"b",null]})", 5, true},
        {"past a reader's lower limit", R"({"a":[1,"b",null,{}]})", 5, false},
        {"second reading, past a reader's lower limit", slowPath("[[],{}]"), 4, false},
        {"more commas than the limit", "[1,2,3,4,5,6]", 5, false},
        {"more brackets than the limit", "[[[[[[]]]]]]", 5, false},
        {"commas and brackets in strings count for nothing", R"(["a,b,c\",[{,d,e,f"])", 2, true},
        {"an escaped backslash before an escaped quote", R"(["\\\",,,,"])", 2, true},
        {"an escaped backslash before the closing quote", R"(["a\\",",,,,"])", 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto limit = c.maxValues.value_or(kMaxDocumentValues);
        auto parsed = c.maxValues ? parse(c.text, *c.maxValues) : parse(c.text);
        ASSERT_EQ(bool(parsed), c.accepted);
        if (!c.accepted) {
            EXPECT_EQ(parsed.error(),
                      (Error{"parse", "the document holds more than " + std::to_string(limit) + " values"}));
        }
    }
}

// Texts the fast parser refuses for a fault outside numbers get no second reading: each is
// refused as the tree library's own parser refuses it, a long string broken near its end
// included. What that parser reads differently is read as it reads it first: a leading
// byte order mark is skipped, and a NUL byte ends the text.
TEST(JsonParse, TextsBrokenOutsideNumbersAreRefusedWithoutTheSecondReading) {
    const std::pair<const char*, std::string> broken[] = {
        {"a control byte in a string", "{\"a\":\"x\x01y\"}"},
        {"an unclosed string", R"({"a":"xy)"},
        {"a lone surrogate", R"({"a":"\ud800"})"},
        {"a bad escape", R"(["\q"])"},
        {"a byte that is no UTF-8", "[\"\xFF\"]"},
        {"a misspelt atom", R"([tru, fals, nul])"},
        {"nothing but spaces", "  "},
        {"a trailing comma", "[1,2,]"},
        {"trailing content", R"({"a":1} x)"},
        {"an unclosed object", R"({"a":{"b":1})"},
        {"a mark not quite a byte order mark", "\xEF\xBB{}"},
        {"a long string with a stray byte", bigStringUnderWideLevels(400, 1'000'000).insert(500'000, "\x02")},
        {"a NUL byte in a string", std::string("[\"a\0b\"]", 7)},
        {"a NUL byte before the end", std::string("[1,\0]", 5)},
    };
    for (const auto& [name, text] : broken) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Json::accept(text));
        auto parsed = parse(text);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), (Error{"parse", "not valid JSON"}));
    }
    for (const std::string& text : {std::string(R"({"a":[1,"b"]})"), slowPath(R"({"a":[1,"b"]})")}) {
        SCOPED_TRACE(text);
        for (const auto& variant : {"\xEF\xBB\xBF" + text, text + '\0' + "x]", text + std::string(3, '\0')}) {
            EXPECT_TRUE(Json::accept(variant));
            auto parsed = parse(variant);
            ASSERT_TRUE(parsed);
            EXPECT_EQ(*parsed, *parse(text));
        }
    }
}

// A text the fast parser refuses gets a second reading; one that is broken near its end
// (here after 350 000 tiny values, or a byte that is no JSON at all) is refused whole, with
// no tree built on the way, whether or not it also holds an integer past 64 bits.
TEST(JsonParse, ABrokenTextOfManyTinyValuesIsRefusedOnTheSecondReading) {
    auto broken = manyEmptyObjects(350'000);
    broken.insert(broken.size() - 4, "\xC7");
    for (const std::string& text : {broken, slowPath(broken), slowPath(manyEmptyObjects(350'000)) + "]"}) {
        auto parsed = parse(text);
        ASSERT_FALSE(parsed);
        EXPECT_EQ(parsed.error(), (Error{"parse", "not valid JSON"}));
    }
}

}  // namespace
}  // namespace tessik::json
