#include "common/JsonCoding.h"

#include <atomic>
#include <cstdio>

namespace tessik::json {

DecodeError::DecodeError(std::string key, std::string reason)
    : std::runtime_error(key.empty() ? reason : key + ": " + reason), key_(std::move(key)), reason_(std::move(reason)) {}

DecodeError DecodeError::within(std::string_view parent) const {
    std::string path(parent);
    if (!key_.empty()) {
        if (key_.front() != '[') path += '.';
        path += key_;
    }
    return DecodeError(std::move(path), reason_);
}

namespace detail {
void throwNotIntegral() { throw DecodeError({}, "expected an integral number"); }
void throwOutOfRange() { throw DecodeError({}, "number out of range"); }
}  // namespace detail

std::string Coder<std::string>::decode(const Json& json) {
    if (!json.is_string()) throw DecodeError({}, "expected a string");
    return json.get<std::string>();
}

bool Coder<bool>::decode(const Json& json) {
    if (!json.is_boolean()) throw DecodeError({}, "expected true or false");
    return json.get<bool>();
}

double Coder<double>::decode(const Json& json) {
    if (!json.is_number()) throw DecodeError({}, "expected a number");
    return json.get<double>();
}

Json Coder<double>::encode(double value) {
    if (std::isfinite(value)) return value;
    // One bad measurement must not keep every later record (or a whole sync) from being
    // written, so it goes out as 0; said once, as it may recur on every sync.
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true))
        std::fprintf(stderr, "[tessik] A number that is not finite was written as 0\n");
    return 0.0;
}

void Coder<std::string>::write(std::string& out, const std::string& value) {
    // Printable ASCII without quote or backslash needs no escaping but the solidus; any
    // other text goes through the tree's serializer, so both paths write the same bytes.
    for (unsigned char c : value) {
        if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') return appendCompact(out, Json(value));
    }
    out += '"';
    appendEscapingSolidus(out, value);
    out += '"';
}

Uuid Coder<Uuid>::decode(const Json& json) {
    if (!json.is_string()) throw DecodeError({}, "expected a UUID string");
    auto uuid = Uuid::fromString(json.get_ref<const std::string&>());
    if (!uuid) throw DecodeError({}, "invalid UUID");
    return *uuid;
}

Date Coder<Date>::decode(const Json& json) {
    if (!json.is_number()) throw DecodeError({}, "expected a date as a number");
    return Date::fromReferenceSeconds(json.get<double>());
}

Bytes Coder<Bytes>::decode(const Json& json) {
    if (!json.is_string()) throw DecodeError({}, "expected a Base64 string");
    auto bytes = base64Decode(json.get_ref<const std::string&>());
    if (!bytes) throw DecodeError({}, "invalid Base64");
    return std::move(*bytes);
}

void Coder<Bytes>::write(std::string& out, const Bytes& value) {
    out += '"';
    appendEscapingSolidus(out, base64Encode(value));
    out += '"';
}

StringMap Coder<StringMap>::decode(const Json& json) {
    if (!json.is_object()) throw DecodeError({}, "expected an object of strings");
    StringMap map;
    for (const auto& [key, value] : json.items()) {
        if (!value.is_string()) throw DecodeError(key, "expected a string");
        map.emplace(key, value.get<std::string>());
    }
    return map;
}

Json Coder<StringMap>::encode(const StringMap& value) {
    Json object = Json::object();
    for (const auto& [key, text] : value) object.emplace(key, text);
    return object;
}

ObjectReader::ObjectReader(const Json& json) : json_(json) {
    if (!json.is_object()) throw DecodeError({}, "expected an object");
    // The tree searches its members one by one: fine for records, but a record padded
    // with many unknown members would make every lookup walk them all.
    if (json.size() > kIndexedMembers) {
        index_.reserve(json.size());
        for (const auto& [key, value] : json.get_ref<const Json::object_t&>()) index_.emplace(key, &value);
    }
}

const Json* ObjectReader::find(std::string_view key) const {
    if (!index_.empty()) {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : it->second;
    }
    auto it = json_.find(key);
    return it == json_.end() ? nullptr : &*it;
}

void appendEscapingSolidus(std::string& out, std::string_view text) {
    // A solidus is rare in most text, so whole runs between them are copied at once.
    while (!text.empty()) {
        auto slash = text.find('/');
        if (slash == std::string_view::npos) {
            out.append(text);
            return;
        }
        out.append(text.substr(0, slash));
        out.append("\\/");
        text.remove_prefix(slash + 1);
    }
}

void ObjectWriter::beginMember(std::string_view key) {
    if (!empty_) *text_ += ',';
    empty_ = false;
    Coder<std::string>::write(*text_, std::string(key));
    *text_ += ':';
}

void appendCompact(std::string& out, const Json& json) {
    std::string text = json.dump(-1, ' ', false, Json::error_handler_t::replace);
    appendEscapingSolidus(out, text);
}

std::string dumpCompact(const Json& json) {
    // A solidus can only stand inside a string in JSON text, so every one is escaped.
    std::string text = json.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (text.find('/') == std::string::npos) return text;
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    appendEscapingSolidus(out, text);
    return out;
}

std::string dumpPretty(const Json& json) { return json.dump(2, ' ', false, Json::error_handler_t::replace); }

}  // namespace tessik::json
