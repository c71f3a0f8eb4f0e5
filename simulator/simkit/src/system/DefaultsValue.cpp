/*
 * Converts a defaults value to and from a JSON object with a "type" and a "value", so an integer
 * and a double, or a date and a string, stay distinct after a round trip. Containers hold nested
 * values in the same form.
 */
#include "simkit/system/DefaultsValue.h"

namespace simkit {
namespace {

namespace json = tessik::json;

// Indexed by the variant's index(), so the order must match its alternatives. Each name must also
// be one that fromJson tests for.
constexpr const char* kTypeNames[] = {"string", "integer", "double", "boolean", "date", "data", "array", "dictionary"};

json::Json encodeValue(const DefaultsValue& value) { return json::encode(value); }

}  // namespace

DefaultsValue DefaultsValue::fromJson(const json::ObjectReader& reader)
{
    auto type = reader.required<std::string>("type");
    if (type == "string")
        return reader.required<std::string>("value");
    if (type == "integer")
        return reader.required<std::int64_t>("value");
    if (type == "double")
        return reader.required<double>("value");
    if (type == "boolean")
        return reader.required<bool>("value");
    if (type == "date")
        return reader.required<tessik::Date>("value");
    if (type == "data")
        return reader.required<tessik::Bytes>("value");
    if (type == "array")
        return reader.required<Array>("value");
    if (type == "dictionary") {
        // Members are decoded one by one so that an error can name the key it came from.
        const json::Json* members = reader.find("value");
        if (members == nullptr || !members->is_object())
            throw json::DecodeError("value", "expected an object");
        Dictionary dictionary;
        for (const auto& [key, member] : members->items()) {
            try {
                dictionary.emplace(key, json::decode<DefaultsValue>(member));
            } catch (const json::DecodeError& error) {
                // The path is built from the inside out: the member's key first, then the "value"
                // around it.
                throw error.within(key).within("value");
            }
        }
        return dictionary;
    }
    throw json::DecodeError("type", "unknown value \"" + type + "\"");
}

void DefaultsValue::toJson(json::ObjectWriter& writer) const
{
    writer.field("type", std::string(kTypeNames[value_.index()]));
    std::visit(
        [&](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            // A dictionary holding the integer 5 under "a" gets the value {"a": {"type":
            // "integer", "value": 5}}.
            if constexpr (std::is_same_v<T, Dictionary>) {
                json::Json members = json::Json::object();
                for (const auto& [key, member] : value)
                    members[key] = encodeValue(member);
                writer.field("value", members);
            } else {
                writer.field("value", value);
            }
        },
        value_);
}

}  // namespace simkit
