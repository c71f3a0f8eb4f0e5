#pragma once

#include "common/Base64.h"
#include "common/Date.h"
#include "common/JsonCoding.h"

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace simkit {

// One value of the user defaults. Booleans are a kind of their own, apart from integers,
// and integers apart from doubles, on disk as in memory.
class DefaultsValue {
public:
    using Array = std::vector<DefaultsValue>;
    using Dictionary = std::map<std::string, DefaultsValue>;
    enum class Kind { String, Integer, Double, Boolean, Date, Data, Array, Dictionary };

    DefaultsValue(std::string value) : value_(std::move(value)) {}
    DefaultsValue(const char* value) : value_(std::string(value)) {}
    DefaultsValue(std::int64_t value) : value_(value) {}
    DefaultsValue(int value) : value_(std::int64_t {value}) {}
    DefaultsValue(double value) : value_(value) {}
    DefaultsValue(bool value) : value_(value) {}
    DefaultsValue(tessik::Date value) : value_(value) {}
    DefaultsValue(tessik::Bytes value) : value_(std::move(value)) {}
    DefaultsValue(Array value) : value_(std::move(value)) {}
    DefaultsValue(Dictionary value) : value_(std::move(value)) {}

    Kind kind() const { return static_cast<Kind>(value_.index()); }
    template <typename T>
    const T* get() const { return std::get_if<T>(&value_); }

    bool operator==(const DefaultsValue&) const = default;

    // Disk form: {"type": "integer", "value": 7}; dates as seconds since 2001, data as Base64.
    static DefaultsValue fromJson(const tessik::json::ObjectReader& reader);
    void toJson(tessik::json::ObjectWriter& writer) const;

private:
    std::variant<std::string, std::int64_t, double, bool, tessik::Date, tessik::Bytes, Array, Dictionary> value_;
};

}  // namespace simkit
