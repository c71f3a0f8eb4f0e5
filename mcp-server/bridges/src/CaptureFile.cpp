/*
 * Loads a JSON file as one object and picks typed values out of it without ever converting between
 * types. The typed readers share one lookup, which answers null for a missing key or a value that
 * is no object, and then test the type before reading. Lists and maps are taken whole or not at
 * all. Callers supply their own defaults for an absent result.
 */
#include "CaptureFile.h"

#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessik::bridges::capture {
namespace {

// Far more than the script keeps; a larger file is not read at all.
constexpr std::size_t kMaxFileSize = 50'000'000;

// The pointer refers into the given object and holds only while that object lives unchanged. A
// JSON null is returned like any other value; the type tests of the callers turn it away.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

}  // namespace

std::optional<Json> readObject(const std::filesystem::path& file) {
    // One read into a text of the file's size: 64 KB pieces appended to a growing text
    // copied a large file three times over, on every report.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::string content;
    // The size is checked before memory is reserved for the content. A negative size would turn
    // into a huge unsigned number and fail the limit too.
    bool whole = ::fstat(fd, &info) == 0 && static_cast<std::uint64_t>(info.st_size) <= kMaxFileSize;
    if (whole) {
        content.resize(static_cast<std::size_t>(info.st_size));
        for (std::size_t filled = 0; filled < content.size();) {
            auto count = ::read(fd, content.data() + filled, content.size() - filled);
            if (count < 0 && errno == EINTR) continue;
            // Zero means the file became shorter after its size was taken. The text is cut to what
            // was really read, so no padding zeros reach the parser, which then decides whether
            // the rest is valid JSON.
            if (count <= 0) {
                content.resize(filled);
                break;
            }
            filled += static_cast<std::size_t>(count);
        }
    }
    ::close(fd);
    if (!whole) return std::nullopt;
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
        // The limits keep the cast defined: -2^63 is exact as a double and allowed, and the
        // largest double below 2^63 still fits. NaN and infinity are refused first.
        double number = value->get<double>();
        // 2^63 is the first double past the range.
        if (!std::isfinite(number) || std::trunc(number) != number || number < -9223372036854775808.0 ||
            number >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    return std::nullopt;
}

// A single element that is no object rejects the whole array. An empty array gives an empty list,
// not an absent one; preferencesReport depends on this to tell "no entries" from "no data".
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

// One value that is not text rejects the whole map, so {"A":"1","B":2} counts as absent. An empty
// object gives an empty map, which addMockRule keeps in place of its default header.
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
