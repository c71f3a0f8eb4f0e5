/*
 * Pins down how Arguments reads JSON values: each typed reader answers for its own JSON type and
 * gives nullopt for the others, without converting. One table runs a single value through all four
 * readers; the second test covers JSON that isn't an object at all.
 */
#include "calls/Arguments.h"

#include <gtest/gtest.h>

namespace tessik::mcp {
namespace {

using json::Json;

TEST(Arguments, ReadsEachKindOnlyFromItsJsonType) {
    struct Case {
        const char* name;
        const char* value;  // JSON text of the argument "v"
        std::optional<std::string> text;
        std::optional<std::int64_t> integer;
        std::optional<double> number;
        std::optional<bool> boolean;
    };
    // "10.0" counts as an integer because its value is whole, while 10.5 is a number only.
    // 9223372036854775807 is the last value integer() accepts; one more is left to number(). Both
    // expect the same double, since the nearest double to either is 2^63.
    const Case kCases[] = {
        {"string", R"("10")", "10", std::nullopt, std::nullopt, std::nullopt},
        {"whole number", "10", std::nullopt, 10, 10.0, std::nullopt},
        {"whole number with a decimal point", "10.0", std::nullopt, 10, 10.0, std::nullopt},
        {"negative whole number", "-3", std::nullopt, -3, -3.0, std::nullopt},
        {"fraction", "10.5", std::nullopt, std::nullopt, 10.5, std::nullopt},
        {"largest 64-bit integer", "9223372036854775807", std::nullopt, INT64_MAX, 9223372036854775807.0, std::nullopt},
        {"above 64 signed bits", "9223372036854775808", std::nullopt, std::nullopt, 9223372036854775808.0, std::nullopt},
        {"huge float", "1e30", std::nullopt, std::nullopt, 1e30, std::nullopt},
        {"true", "true", std::nullopt, std::nullopt, std::nullopt, true},
        {"false", "false", std::nullopt, std::nullopt, std::nullopt, false},
        {"null", "null", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"array", "[1]", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"object", R"({"a":1})", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        Arguments args(Json::parse(std::string(R"({"v":)") + c.value + "}"));
        EXPECT_EQ(args.text("v"), c.text);
        EXPECT_EQ(args.integer("v"), c.integer);
        EXPECT_EQ(args.number("v"), c.number);
        EXPECT_EQ(args.boolean("v"), c.boolean);
        // Presence is separate from type: contains() holds even for null, which all four readers
        // turn down, and only a missing key makes it false.
        EXPECT_TRUE(args.contains("v"));
        EXPECT_FALSE(args.contains("w"));
        EXPECT_EQ(args.text("w"), std::nullopt);
    }
}

TEST(Arguments, AnythingButAnObjectIsNoArguments) {
    for (const char* text : {"[]", R"(["x", 1])", R"("x")", "3", "null", "true"}) {
        SCOPED_TRACE(text);
        Arguments args(Json::parse(text));
        // The arguments become an empty object, so callers can look up keys without first checking
        // the kind of JSON. Even the array holding "x" has no key "x".
        EXPECT_EQ(args.json(), Json::object());
        EXPECT_FALSE(args.contains("x"));
    }
}

}  // namespace
}  // namespace tessik::mcp
