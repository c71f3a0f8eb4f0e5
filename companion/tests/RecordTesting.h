#pragma once

// Table-driven checks for records: one valid JSON text per record, and rows that change
// one member of it and say which key the decoding must fail on (or that it decodes).

#include "common/JsonCoding.h"

#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessik::companion::testing {

using json::Json;

// One change to a valid record: set the member at a JSON pointer to a JSON text, or remove it.
struct Edit {
    std::string pointer;
    std::optional<std::string> value;  // none: remove the member
};

inline Edit set(std::string pointer, std::string value) { return {std::move(pointer), std::move(value)}; }
inline Edit drop(std::string pointer) { return {std::move(pointer), std::nullopt}; }

struct Variant {
    std::string_view name;
    Edit edit;
    std::string_view failingKey;  // empty: the record decodes
};

// The key path an error names: decodeText's message is "<path>: <reason>".
inline std::string failingKeyOf(const Error& error) {
    auto separator = error.message.find(": ");
    return separator == std::string::npos ? std::string() : error.message.substr(0, separator);
}

inline Json parseOrFail(std::string_view text) {
    auto json = json::parse(text);
    EXPECT_TRUE(json.ok()) << text;
    return json.ok() ? *json : Json();
}

// Decodes `text` as T and encodes the value again; fails the test when either step fails.
template <typename T>
std::optional<Json> reencode(std::string_view text) {
    auto decoded = json::decodeText<T>(text);
    if (!decoded) {
        ADD_FAILURE() << "decoding failed: " << decoded.error().message;
        return std::nullopt;
    }
    auto encoded = json::encodeText(*decoded);
    if (!encoded) {
        ADD_FAILURE() << "encoding failed: " << encoded.error().message;
        return std::nullopt;
    }
    return parseOrFail(*encoded);
}

// `text` decodes, and its value is written back as the same members with the same values,
// in the same order: every field is read and written, in declaration order. (Numbers
// compare by value, so a date given as 10 may come back as 10.0.)
template <typename T>
void expectExactRoundTrip(std::string_view text) {
    auto decoded = json::decodeText<T>(text);
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    auto encoded = json::encodeText(*decoded);
    ASSERT_TRUE(encoded.ok()) << encoded.error().message;
    EXPECT_EQ(parseOrFail(*encoded), parseOrFail(text)) << *encoded;
}

template <typename T>
void expectFailsAt(std::string_view text, std::string_view key) {
    auto decoded = json::decodeText<T>(text);
    ASSERT_FALSE(decoded.ok()) << "decoded: " << text;
    EXPECT_EQ(failingKeyOf(decoded.error()), key) << decoded.error().message;
}

// Applies each row to `validJson`. A failing row must name its key. A decoding row must
// write back what it read: a removed, null or undeclared member stays out, any other
// edited member is written with the value it was given.
template <typename T>
void checkVariants(std::string_view validJson, std::span<const Variant> variants) {
    {
        SCOPED_TRACE("the valid record itself");
        expectExactRoundTrip<T>(validJson);
    }
    const Json valid = parseOrFail(validJson);
    for (const auto& row : variants) {
        SCOPED_TRACE(std::string(row.name));
        Json edited = valid;
        Json::json_pointer pointer(row.edit.pointer);
        if (row.edit.value) {
            edited[pointer] = parseOrFail(*row.edit.value);
        } else {
            ASSERT_TRUE(edited.contains(pointer)) << "no member to remove at " << row.edit.pointer;
            edited[pointer.parent_pointer()].erase(pointer.back());
        }
        const std::string text = json::dumpCompact(edited);
        if (!row.failingKey.empty()) {
            expectFailsAt<T>(text, row.failingKey);
            continue;
        }
        auto written = reencode<T>(text);
        if (!written) continue;
        bool leftOut = !row.edit.value || *row.edit.value == "null" || !valid.contains(pointer);
        if (leftOut)
            EXPECT_FALSE(written->contains(pointer)) << json::dumpCompact(*written);
        else if (written->contains(pointer))
            EXPECT_EQ((*written)[pointer], edited[pointer]);
        else
            ADD_FAILURE() << row.edit.pointer << " was not written back";
    }
}

}  // namespace tessik::companion::testing
