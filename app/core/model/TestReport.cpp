/*
 * Decodes the agent's final report from JSON text and judges its verdict. TestReport::decode
 * parses the text and hands the object to fromJson, which reads the lists through listMember and
 * decodeList. Failures below that travel as DecodeError, gaining their place in the document on
 * the way up, until decode turns them into a Result.
 */
#include "core/model/TestReport.h"

namespace varnel {

namespace {

using tessik::json::DecodeError;
using tessik::json::Json;
using tessik::json::ObjectReader;

// The records are decode-only, so their lists are read here rather than through a coder.
template <typename T>
std::vector<T> decodeList(const Json& array) {
    if (!array.is_array()) throw DecodeError({}, "expected an array");
    std::vector<T> values;
    for (std::size_t i = 0; i < array.size(); ++i) {
        try {
            values.push_back(T::fromJson(ObjectReader(array[i])));
        } catch (const DecodeError& error) {
            // Each level adds its own place: a third step without a status fails with "status",
            // then gains "[2]" here and "steps" in listMember.
            throw error.within("[" + std::to_string(i) + "]");
        }
    }
    return values;
}

template <typename T>
std::optional<std::vector<T>> listMember(const ObjectReader& reader, std::string_view key, bool required) {
    const Json* member = reader.find(key);
    if (member == nullptr || member->is_null()) {
        // A null counts as absent for an optional list; for a required one it fails, with a
        // message that tells the two apart.
        if (required) throw DecodeError(std::string(key), member ? "null" : "missing");
        return std::nullopt;
    }
    try {
        return decodeList<T>(*member);
    } catch (const DecodeError& error) {
        throw error.within(key);
    }
}

}  // namespace

ReportStep ReportStep::fromJson(const ObjectReader& reader) {
    return {reader.required<std::string>("description"), reader.required<std::string>("status"),
            reader.optional<std::string>("details")};
}

ReportBug ReportBug::fromJson(const ObjectReader& reader) {
    return {reader.required<std::string>("title"), reader.required<std::string>("severity"),
            reader.required<std::string>("description"), reader.optional<std::string>("file"),
            reader.optional<std::int64_t>("line")};
}

TestReport TestReport::fromJson(const ObjectReader& reader) {
    // Dereferencing the steps is sound because listMember throws, rather than returning none, when
    // the list is required.
    return {reader.required<std::string>("status"), reader.required<std::string>("summary"),
            *listMember<ReportStep>(reader, "steps", true), listMember<ReportBug>(reader, "bugs", false)};
}

tessik::Result<TestReport> TestReport::decode(std::string_view text) {
    auto json = tessik::json::parse(text);
    if (!json) return json.error();
    try {
        return fromJson(ObjectReader(*json));
    } catch (const DecodeError& error) {
        return tessik::Error{"decode", error.what()};
    }
}

bool TestReport::passed() const {
    std::string word;
    // Lowers ASCII letters only, whatever the locale: "PASSED" becomes "passed". Spaces are kept,
    // so "pass " is not a pass.
    for (char c : status) word.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return word == "pass" || word == "passed" || word == "success";
}

}  // namespace varnel
