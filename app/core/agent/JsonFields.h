#pragma once

// Reading the agent tool's events: a member of an object, or its text, when present and of
// that kind.

#include "common/JsonCoding.h"

#include <optional>
#include <string>

namespace varnel::JsonFields {

inline const tessik::json::Json* member(const tessik::json::Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

inline std::optional<std::string> text(const tessik::json::Json& object, const char* key) {
    const tessik::json::Json* value = member(object, key);
    if (value == nullptr || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

}  // namespace varnel::JsonFields
