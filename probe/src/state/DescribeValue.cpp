/*
 * Turns one stored value into a display text and a type name. describeValue picks the branch by
 * the kind held; lists and maps go through toJson, which walks the nesting recursively and gives
 * nothing as soon as one inner value has no JSON form, and the text then falls back to a count.
 * Both number kinds share describeNumber, which tells "Int" from "Double" by value and text, not
 * by the stored kind. No state is kept between calls.
 */
#include "common/Characters.h"
#include "common/JsonCoding.h"
#include "state/DefaultsValue.h"

#include <fmt/format.h>

#include <cmath>
#include <optional>

namespace tessik::probe {
namespace {

constexpr std::size_t kDisplayLimit = 200;

// Merges lambdas into one visitor. Each alternative has its own lambda, so bool, std::int64_t and
// double match exactly instead of converting into one another.
template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// The JSON form of a value, or none when it holds something JSON cannot carry.
std::optional<json::Json> toJson(const DefaultsValue& value) {
    return std::visit(
        Overloaded{
            [](const std::string& text) -> std::optional<json::Json> { return json::Json(text); },
            [](bool flag) -> std::optional<json::Json> { return json::Json(flag); },
            [](std::int64_t number) -> std::optional<json::Json> { return json::Json(number); },
            [](double number) -> std::optional<json::Json> {
                // JSON has no infinity or NaN, so one such number makes the whole enclosing list
                // or map unconvertible.
                if (!std::isfinite(number)) return std::nullopt;
                return json::Json(number);
            },
            [](const Bytes&) -> std::optional<json::Json> { return std::nullopt; },
            [](const Date&) -> std::optional<json::Json> { return std::nullopt; },
            [](const DefaultsList& list) -> std::optional<json::Json> {
                json::Json array = json::Json::array();
                for (const auto& element : list) {
                    auto converted = toJson(element);
                    // The failure travels up through every level: a list of three, one of them a
                    // map holding a date, ends as "[3 items]".
                    if (!converted) return std::nullopt;
                    array.push_back(std::move(*converted));
                }
                return array;
            },
            [](const DefaultsMap& map) -> std::optional<json::Json> {
                json::Json object = json::Json::object();
                for (const auto& [key, element] : map) {
                    auto converted = toJson(element);
                    if (!converted) return std::nullopt;
                    object[key] = std::move(*converted);
                }
                return object;
            },
            [](const OpaqueValue&) -> std::optional<json::Json> { return std::nullopt; },
        },
        value.value);
}

// Over the limit: its first characters and "...".
std::string cut(std::string_view text) {
    // Both sizes are in bytes, so the comparison only asks whether anything was dropped. A text of
    // 200 characters stays as it is; one of 201 becomes 200 plus "...".
    auto first = firstCharacters(text, kDisplayLimit);
    return first.size() < text.size() ? first + "..." : std::string(text);
}

// 2.0 arrives as "2" and is an "Int", 2.5 is a "Double". The text alone would not decide it:
// "1e-07" has no point yet is not whole, so the value is tested as well.
ValueDescription describeNumber(double number, std::string description) {
    bool integral = std::round(number) == number;
    bool hasPoint = description.find('.') != std::string::npos;
    return {std::move(description), integral && !hasPoint ? "Int" : "Double"};
}

}  // namespace

ValueDescription describeValue(const DefaultsValue& value) {
    return std::visit(
        Overloaded{
            [](const std::string& text) { return ValueDescription{cut(text), "String"}; },
            [](bool flag) { return ValueDescription{flag ? "true" : "false", "Bool"}; },
            [](std::int64_t number) { return describeNumber(static_cast<double>(number), std::to_string(number)); },
            [](double number) {
                // Whole numbers in digits at any size: the shortest form turns 1e16 into "1e+16".
                bool whole = std::isfinite(number) && std::round(number) == number;
                return describeNumber(number, whole ? fmt::format("{:.0f}", number) : fmt::format("{}", number));
            },
            [](const Bytes& bytes) { return ValueDescription{"(" + std::to_string(bytes.size()) + " bytes)", "Data"}; },
            [](const Date& date) { return ValueDescription{date.toIso8601(), "Date"}; },
            [&value](const DefaultsList& list) {
                // toJson takes a DefaultsValue, so the outer `value` is captured and passed;
                // `list` would first have to be copied into a new one.
                auto converted = toJson(value);
                if (!converted) return ValueDescription{"[" + std::to_string(list.size()) + " items]", "Array"};
                return ValueDescription{cut(json::dumpCompact(*converted)), "Array"};
            },
            [&value](const DefaultsMap& map) {
                auto converted = toJson(value);
                if (!converted) return ValueDescription{"{" + std::to_string(map.size()) + " keys}", "Dict"};
                return ValueDescription{cut(json::dumpCompact(*converted)), "Dict"};
            },
            [](const OpaqueValue& opaque) { return ValueDescription{opaque.description, "?"}; },
        },
        value.value);
}

}  // namespace tessik::probe
