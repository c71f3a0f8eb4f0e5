#include "CaptureFile.h"

#include <cmath>
#include <fstream>

namespace tessik::bridges::capture {
namespace {

// Far more than the script keeps; a larger file is not read at all.
constexpr std::size_t kMaxFileSize = 50'000'000;

const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::optional<Json> readObject(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string content;
    char chunk[64 * 1024];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        content.append(chunk, static_cast<std::size_t>(in.gcount()));
        if (content.size() > kMaxFileSize) return std::nullopt;
    }
    auto parsed = json::parse(content);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return std::move(*parsed);
}

std::optional<std::string> text(const Json& object, const char* key) {
    auto* value = member(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<bool> boolean(const Json& object, const char* key) {
    auto* value = member(object, key);
    if (!value || !value->is_boolean()) return std::nullopt;
    return value->get<bool>();
}

std::optional<std::int64_t> integer(const Json& object, const char* key) {
    auto* value = member(object, key);
    if (!value) return std::nullopt;
    if (value->is_number_integer()) return value->get<std::int64_t>();
    if (value->is_number_unsigned()) {
        auto number = value->get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value->is_number_float()) {
        double number = value->get<double>();
        // 2^63 is the first double past the range.
        if (!std::isfinite(number) || std::trunc(number) != number || number < -9223372036854775808.0 ||
            number >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

std::optional<std::vector<Json>> objectArray(const Json& object, const char* key) {
    auto* value = member(object, key);
    if (!value || !value->is_array()) return std::nullopt;
    std::vector<Json> elements;
    for (const auto& element : *value) {
        if (!element.is_object()) return std::nullopt;
        elements.push_back(element);
    }
    return elements;
}

std::optional<std::map<std::string, std::string>> textMap(const Json& object, const char* key) {
    auto* value = member(object, key);
    if (!value || !value->is_object()) return std::nullopt;
    std::map<std::string, std::string> entries;
    for (const auto& [name, entry] : value->items()) {
        if (!entry.is_string()) return std::nullopt;
        entries.emplace(name, entry.get<std::string>());
    }
    return entries;
}

}  // namespace tessik::bridges::capture
