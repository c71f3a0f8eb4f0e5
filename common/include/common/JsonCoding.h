#pragma once

// Strict JSON coding shared by every record that is stored or sent.
//
// Rules: a record is an object with one member per field under the field's name;
// an absent optional field is left out (never null); reading looks members up by key,
// ignores unknown keys, takes a missing or null optional member as absent, and fails the
// whole record on a missing, null or mistyped required member, or a mistyped optional
// one. Integers must be integral and fit their type; booleans are only true/false;
// dates are seconds since 2001-01-01T00:00:00Z; bytes are strict Base64; UUIDs are the
// canonical 36-character text. A failure names the path of the first failing key.

#include "common/Base64.h"
#include "common/Date.h"
#include "common/Result.h"
#include "common/Uuid.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <concepts>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace tessik::json {

using Json = nlohmann::ordered_json;
using StringMap = std::map<std::string, std::string>;

// The deepest nesting of arrays and objects any reader accepts; far more than any record
// needs, and shallow enough that walking a tree recursively cannot exhaust a stack.
inline constexpr std::size_t kMaxNestingDepth = 512;
// The most values (scalars, arrays, objects) one document may hold unless its reader says
// otherwise: far above any record a reader takes (a full sync of both full stores holds
// some 30 000), and small enough that the largest tree allowed is built in a second or two
// (bench/companion).
inline constexpr std::size_t kMaxDocumentValues = 1 << 20;

// Raised while decoding; `key()` is the path of the first failing member, such as
// "httpRequests[2].statusCode" (empty when the value itself is wrong).
class DecodeError : public std::runtime_error {
public:
    DecodeError(std::string key, std::string reason);
    const std::string& key() const { return key_; }
    const std::string& reason() const { return reason_; }
    // The same error seen from the record that holds it under `parent`.
    DecodeError within(std::string_view parent) const;

private:
    std::string key_;
    std::string reason_;
};

// Raised while encoding a value JSON cannot hold. A float that is not finite is not one:
// it is written as 0 (and reported once on standard error).
class EncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ObjectReader;
class ObjectWriter;

// A record codes itself through an ObjectReader and an ObjectWriter.
template <typename T>
concept Record = requires(const T& value, ObjectWriter& writer, const ObjectReader& reader) {
    { T::fromJson(reader) } -> std::same_as<T>;
    value.toJson(writer);
};

// A closed set of values coded as their raw text.
template <typename T>
concept RawValued = requires(const T& value, std::string_view text) {
    { T::fromRawValue(text) } -> std::same_as<std::optional<T>>;
    { value.rawValue() } -> std::convertible_to<std::string_view>;
};

template <typename T, typename = void>
struct Coder;

// Appends the compact JSON text of `value` (solidus escaped), as `dumpCompact(encode(value))`
// would write it but without building a tree where a coder can write text directly.
template <typename T>
void writeValue(std::string& out, const T& value);
void appendCompact(std::string& out, const Json& json);

template <>
struct Coder<std::string> {
    static std::string decode(const Json& json);
    static Json encode(const std::string& value) { return value; }
    static void write(std::string& out, const std::string& value);
};

template <>
struct Coder<bool> {
    static bool decode(const Json& json);
    static Json encode(bool value) { return value; }
};

template <>
struct Coder<double> {
    static double decode(const Json& json);
    static Json encode(double value);
};

// Integral numbers: a JSON number with no fraction that fits the type (10.0 reads as 10).
template <typename T>
struct Coder<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static T decode(const Json& json);
    static Json encode(T value) { return value; }
};

template <>
struct Coder<Uuid> {
    static Uuid decode(const Json& json);
    static Json encode(const Uuid& value) { return value.toString(); }
};

template <>
struct Coder<Date> {
    static Date decode(const Json& json);
    static Json encode(const Date& value) { return Coder<double>::encode(value.referenceSeconds()); }
};

template <>
struct Coder<Bytes> {
    static Bytes decode(const Json& json);
    static Json encode(const Bytes& value) { return base64Encode(value); }
    static void write(std::string& out, const Bytes& value);
};

template <>
struct Coder<StringMap> {
    static StringMap decode(const Json& json);
    static Json encode(const StringMap& value);
};

template <>
struct Coder<Json> {
    static Json decode(const Json& json) { return json; }
    static Json encode(const Json& value) { return value; }
};

template <typename T>
struct Coder<std::vector<T>> {
    static std::vector<T> decode(const Json& json) {
        if (!json.is_array()) throw DecodeError({}, "expected an array");
        std::vector<T> values;
        values.reserve(json.size());
        for (std::size_t i = 0; i < json.size(); ++i) {
            try {
                values.push_back(Coder<T>::decode(json[i]));
            } catch (const DecodeError& error) {
                throw error.within("[" + std::to_string(i) + "]");
            }
        }
        return values;
    }
    static Json encode(const std::vector<T>& values) {
        Json array = Json::array();
        for (const auto& value : values) array.push_back(Coder<T>::encode(value));
        return array;
    }
    static void write(std::string& out, const std::vector<T>& values) {
        out += '[';
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) out += ',';
            writeValue(out, values[i]);
        }
        out += ']';
    }
};

template <typename T>
struct Coder<T, std::enable_if_t<RawValued<T>>> {
    static T decode(const Json& json) {
        if (!json.is_string()) throw DecodeError({}, "expected a string");
        auto value = T::fromRawValue(json.get_ref<const std::string&>());
        if (!value) throw DecodeError({}, "unknown value \"" + json.get<std::string>() + "\"");
        return *value;
    }
    static Json encode(const T& value) { return std::string(value.rawValue()); }
};

// Reads the members of one JSON object.
class ObjectReader {
public:
    // Fails unless `json` is an object.
    explicit ObjectReader(const Json& json);

    template <typename T>
    T required(std::string_view key) const {
        const Json* member = find(key);
        if (member == nullptr) throw DecodeError(std::string(key), "missing");
        if (member->is_null()) throw DecodeError(std::string(key), "null");
        return decodeMember<T>(key, *member);
    }

    template <typename T>
    std::optional<T> optional(std::string_view key) const {
        const Json* member = find(key);
        if (member == nullptr || member->is_null()) return std::nullopt;
        return decodeMember<T>(key, *member);
    }

    // An optional member whose malformed value reads as absent: for our own additions,
    // which must never cost a peer the record that carries them.
    template <typename T>
    std::optional<T> lenient(std::string_view key) const {
        try {
            return optional<T>(key);
        } catch (const DecodeError&) {
            return std::nullopt;
        }
    }

    // The member under `key`, or null when it is missing.
    const Json* find(std::string_view key) const;
    const Json& json() const { return json_; }

private:
    template <typename T>
    static T decodeMember(std::string_view key, const Json& member) {
        try {
            return Coder<T>::decode(member);
        } catch (const DecodeError& error) {
            throw error.within(key);
        }
    }

    static constexpr std::size_t kIndexedMembers = 32;
    const Json& json_;
    // Filled only for objects wider than kIndexedMembers.
    std::unordered_map<std::string_view, const Json*> index_;
};

// Writes the members of one JSON object in the order they are given: into a tree, or
// straight onto the end of a text.
class ObjectWriter {
public:
    ObjectWriter() = default;
    // Appends "{" now, each member as it comes, and "}" at `finish()`.
    explicit ObjectWriter(std::string& text) : text_(&text) { text += '{'; }

    template <typename T>
    ObjectWriter& field(std::string_view key, const T& value) {
        if (text_ == nullptr) {
            json_.emplace(std::string(key), Coder<T>::encode(value));
        } else {
            beginMember(key);
            writeValue(*text_, value);
        }
        return *this;
    }

    // An absent value writes nothing: no key, never null.
    template <typename T>
    ObjectWriter& field(std::string_view key, const std::optional<T>& value) {
        if (value) field(key, *value);
        return *this;
    }

    Json take() { return std::move(json_); }
    void finish() {
        if (text_ != nullptr) *text_ += '}';
    }

private:
    void beginMember(std::string_view key);

    Json json_ = Json::object();
    std::string* text_ = nullptr;
    bool empty_ = true;
};

template <typename T>
struct Coder<T, std::enable_if_t<Record<T>>> {
    static T decode(const Json& json) { return T::fromJson(ObjectReader(json)); }
    static Json encode(const T& value) {
        ObjectWriter writer;
        value.toJson(writer);
        return writer.take();
    }
    static void write(std::string& out, const T& value) {
        ObjectWriter writer(out);
        value.toJson(writer);
        writer.finish();
    }
};

template <typename T>
void writeValue(std::string& out, const T& value) {
    if constexpr (requires { Coder<T>::write(out, value); }) {
        Coder<T>::write(out, value);
    } else {
        // Small values (numbers, dates, UUIDs, maps) go through the tree.
        appendCompact(out, Coder<T>::encode(value));
    }
}

// Value <-> JSON tree. `decode` throws DecodeError, `encode` throws EncodeError.
template <typename T>
T decode(const Json& json) {
    return Coder<T>::decode(json);
}
template <typename T>
Json encode(const T& value) {
    return Coder<T>::encode(value);
}

// Compact text with every solidus escaped ("\/"), the form the wire uses. Invalid UTF-8
// in strings is replaced rather than failing the whole document.
std::string dumpCompact(const Json& json);
// Appends `text` with every solidus written as "\/", for JSON strings built by hand.
void appendEscapingSolidus(std::string& out, std::string_view text);
// Appends `dumpCompact(json)`.
void appendCompact(std::string& out, const Json& json);
// Pretty text (two-space indent) for files people read.
std::string dumpPretty(const Json& json);
// The JSON of a whole text, or an error: the one entry point for every reader of outside
// text. Nesting deeper than kMaxNestingDepth and more than `maxValues` values are refused
// before any tree is built, and the time taken grows linearly with the text however wide
// its objects are. A repeated key keeps its first place and takes the last value.
Result<Json> parse(std::string_view text, std::size_t maxValues = kMaxDocumentValues);
// The member `key` of the object in `text` when it is a number, exactly as written. The
// tree holds an integer past 64 bits only as a float; this is how to echo it unchanged.
std::optional<std::string> numberText(std::string_view text, std::string_view key);

// Text <-> value in one step, failures as values. A decoding error names the key path.
template <typename T>
Result<T> decodeText(std::string_view text) {
    auto json = parse(text);
    if (!json) return json.error();
    try {
        return decode<T>(*json);
    } catch (const DecodeError& error) {
        return Error{"decode", error.what()};
    }
}

template <typename T>
Result<std::string> encodeText(const T& value) {
    try {
        std::string text;
        writeValue(text, value);
        return text;
    } catch (const EncodeError& error) {
        return Error{"encode", error.what()};
    }
}

// ---- integral decoding ----

namespace detail {
[[noreturn]] void throwNotIntegral();
[[noreturn]] void throwOutOfRange();
}  // namespace detail

template <typename T>
T Coder<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>>::decode(const Json& json) {
    using Limits = std::numeric_limits<T>;
    if (json.is_number_unsigned()) {
        auto value = json.get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(Limits::max())) detail::throwOutOfRange();
        return static_cast<T>(value);
    }
    if (json.is_number_integer()) {
        auto value = json.get<std::int64_t>();
        if constexpr (std::is_unsigned_v<T>) {
            if (value < 0) detail::throwOutOfRange();
            if (static_cast<std::uint64_t>(value) > static_cast<std::uint64_t>(Limits::max())) detail::throwOutOfRange();
        } else {
            if (value < static_cast<std::int64_t>(Limits::min()) || value > static_cast<std::int64_t>(Limits::max()))
                detail::throwOutOfRange();
        }
        return static_cast<T>(value);
    }
    if (json.is_number_float()) {
        double value = json.get<double>();
        if (!std::isfinite(value) || std::trunc(value) != value) detail::throwNotIntegral();
        // 2^63 and 2^64 are exact doubles; the upper bound is exclusive.
        constexpr double upper = std::is_unsigned_v<T> ? 18446744073709551616.0 : 9223372036854775808.0;
        if (value < static_cast<double>(Limits::min()) || value >= upper ||
            (sizeof(T) < 8 && value > static_cast<double>(Limits::max())))
            detail::throwOutOfRange();
        return static_cast<T>(value);
    }
    detail::throwNotIntegral();
}

}  // namespace tessik::json
