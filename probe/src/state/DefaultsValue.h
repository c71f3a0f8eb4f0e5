#pragma once

// One value of the app's user-defaults store, of the kinds that store holds.

#include "common/Base64.h"
#include "common/Date.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace tessik::probe {

struct DefaultsValue;
struct DefaultsEntry;

// Something the store holds that is none of the other kinds, known by its description.
struct OpaqueValue {
    std::string description;
};

using DefaultsList = std::vector<DefaultsValue>;
// Keys in the store's own order.
using DefaultsMap = std::vector<DefaultsEntry>;

struct DefaultsValue {
    std::variant<std::string, bool, std::int64_t, double, Bytes, Date, DefaultsList, DefaultsMap, OpaqueValue> value;
};

// A struct rather than a std::pair: a pair of a type still being defined would need that
// type's destructor while the pair itself is incomplete, which clang rejects.
struct DefaultsEntry {
    std::string key;
    DefaultsValue value;
};

// How the store shows one value: the display text and the type name.
struct ValueDescription {
    std::string displayValue;
    std::string valueType;

    bool operator==(const ValueDescription&) const = default;
};

// Texts, lists and maps over 200 characters are cut to 200 and "..."; lists and maps are
// compact JSON, or "[N items]" / "{N keys}" when they hold what JSON cannot carry.
ValueDescription describeValue(const DefaultsValue& value);

}  // namespace tessik::probe
