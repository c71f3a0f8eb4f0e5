/*
 * Looks each key up through one shared find() and tests the JSON type before converting, so a
 * missing key and a mistyped value both come back as nullopt.
 */
#include "calls/Arguments.h"

namespace tessik::mcp {

Arguments::Arguments(json::Json object) {
    // Otherwise object_ keeps its initial empty object, so json() still returns an object.
    if (object.is_object()) object_ = std::move(object);
}

const json::Json* Arguments::find(std::string_view key) const {
    auto member = object_.find(key);
    // Points into object_, so it must not outlive this instance. An explicit null is found too:
    // contains() is true while the typed readers give nullopt.
    return member == object_.end() ? nullptr : &*member;
}

bool Arguments::contains(std::string_view key) const { return find(key) != nullptr; }

std::optional<std::string> Arguments::text(std::string_view key) const {
    const json::Json* value = find(key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::int64_t> Arguments::integer(std::string_view key) const {
    const json::Json* value = find(key);
    if (value == nullptr || !value->is_number()) return std::nullopt;
    try {
        // Throws for 2.5, where a plain get would cut it to 2.
        return json::decode<std::int64_t>(*value);
    } catch (const json::DecodeError&) {
        return std::nullopt;  // a fraction, or too large for 64 bits
    }
}

std::optional<double> Arguments::number(std::string_view key) const {
    const json::Json* value = find(key);
    if (value == nullptr || !value->is_number()) return std::nullopt;
    return value->get<double>();
}

std::optional<bool> Arguments::boolean(std::string_view key) const {
    const json::Json* value = find(key);
    if (value == nullptr || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

}  // namespace tessik::mcp
