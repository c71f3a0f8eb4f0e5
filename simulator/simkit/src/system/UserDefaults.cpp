/*
 * Keeps typed preferences in memory and mirrors them to a JSON file. The constructor loads the
 * file once, and the getters then read copies from memory through object. set and remove change
 * the map and rewrite the whole file under the same lock; a failed write is printed and the change
 * stays in memory. Strings, numbers and booleans convert into each other on reading, while dates,
 * data, arrays and dictionaries must match the stored type.
 */
#include "simkit/system/UserDefaults.h"

#include "simkit/system/Bundle.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

namespace simkit {
namespace {

namespace json = tessik::json;

// Tries HOME, then the user's passwd entry, then the current directory.
std::filesystem::path homeDirectory()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = getpwuid(getuid()))
        return entry->pw_dir;
    return ".";
}

// A bundle identifier names a file: anything but letters, digits, "-", "_" and inner "."
// becomes "_", so no identifier leads out of the preferences directory.
std::string fileNameFor(const std::string& identifier)
{
    std::string name;
    for (char c : identifier)
        name += std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.' ? c : '_';
    // "../a" first becomes ".._a" and then "_.._a", so the name is neither empty nor a hidden or
    // parent entry.
    if (name.empty() || name.starts_with('.'))
        name = "_" + name;
    return name;
}

// The common number conversion behind integer, doubleValue and boolean. Types without a numeric
// reading give none, which those getters turn into 0 or false.
std::optional<double> numberOf(const DefaultsValue& value)
{
    if (auto* integer = value.get<std::int64_t>())
        return static_cast<double>(*integer);
    if (auto* real = value.get<double>())
        return *real;
    if (auto* boolean = value.get<bool>())
        return *boolean ? 1 : 0;
    if (auto* text = value.get<std::string>()) {
        char* end = nullptr;
        double parsed = std::strtod(text->c_str(), &end);
        // The text must be a number to its last character: "12" gives 12, "12abc" gives none. The
        // isfinite test refuses "inf" and "nan", which strtod accepts.
        if (end != text->c_str() && *end == '\0' && std::isfinite(parsed))
            return parsed;
    }
    return std::nullopt;
}

}  // namespace

std::filesystem::path UserDefaults::standardPath(const std::string& bundleIdentifier)
{
    return homeDirectory() / "Library" / "Preferences" / (fileNameFor(bundleIdentifier) + ".json");
}

UserDefaults& UserDefaults::standard()
{
    // The file is chosen on the first call and kept for the life of the process.
    static UserDefaults* defaults = new UserDefaults(standardPath(Bundle::main().identifier().value_or("unknown")));
    return *defaults;
}

UserDefaults::UserDefaults(std::filesystem::path file)
    : file_(std::move(file))
{
    // A missing file reads as an empty dictionary, so only content that fails to parse or decode
    // gets past the return below.
    auto values = read(file_);
    if (values) {
        values_ = std::move(*values);
        return;
    }
    // The rename comes before a later save could replace the file: a.json becomes a.json.corrupt.
    auto aside = file_;
    aside += ".corrupt";
    std::error_code ignored;
    std::filesystem::rename(file_, aside, ignored);
    std::fprintf(stderr, "simkit: %s; kept as %s\n", values.error().message.c_str(), aside.c_str());
}

tessik::Result<DefaultsValue::Dictionary> UserDefaults::read(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    if (!stream)
        return DefaultsValue::Dictionary {};
    std::ostringstream text;
    text << stream.rdbuf();
    auto document = json::parse(text.str());
    if (!document)
        return tessik::Error {"defaults", file.string() + ": " + document.error().message};
    // The file holds a dictionary value, so one decoder serves the file and nested values.
    try {
        // The file holds only the members, so the outer type and value are added here. Decoding as
        // "dictionary" also guarantees that the get below finds one.
        auto root = json::decode<DefaultsValue>(json::Json {{"type", "dictionary"}, {"value", *document}});
        return *root.get<DefaultsValue::Dictionary>();
    } catch (const json::DecodeError& error) {
        return tessik::Error {"defaults", file.string() + ": " + error.what()};
    }
}

tessik::Result<void> UserDefaults::write(const std::filesystem::path& file, const DefaultsValue::Dictionary& values)
{
    json::Json root;
    try {
        // Takes off the outer wrapper that read puts back.
        root = json::encode(DefaultsValue(values))["value"];
    } catch (const json::EncodeError& error) {
        return tessik::Error {"defaults", error.what()};
    }
    std::error_code error;
    // A failure here shows up below, when the temporary file cannot be opened. The rename sets the
    // error code afresh.
    std::filesystem::create_directories(file.parent_path(), error);
    // Written beside and renamed over, so a crash mid-write never leaves half a file.
    auto temporary = file;
    // The same directory means the same file system, which the rename needs to replace the file in
    // one step.
    temporary += ".tmp";
    {
        // The inner scope closes the stream before the rename.
        std::ofstream stream(temporary, std::ios::binary | std::ios::trunc);
        stream << json::dumpPretty(root);
        // A failed open or an earlier failed write leaves the stream in a failed state, so this
        // one test covers them too.
        if (!stream.flush())
            return tessik::Error {"defaults", "cannot write " + temporary.string()};
    }
    std::filesystem::rename(temporary, file, error);
    if (error)
        return tessik::Error {"defaults", "cannot replace " + file.string() + ": " + error.message()};
    return {};
}

// Takes no lock itself: set and remove call it while holding mutex_.
void UserDefaults::save()
{
    if (auto written = write(file_, values_); !written)
        std::fprintf(stderr, "simkit: %s\n", written.error().message.c_str());
}

std::optional<DefaultsValue> UserDefaults::object(const std::string& key) const
{
    // The value is returned as a copy, so it stays usable after the lock is released and the entry
    // changes.
    std::lock_guard lock(mutex_);
    if (auto it = values_.find(key); it != values_.end())
        return it->second;
    return std::nullopt;
}

std::optional<std::string> UserDefaults::string(const std::string& key) const
{
    auto value = object(key);
    if (!value)
        return std::nullopt;
    if (auto* text = value->get<std::string>())
        return *text;
    if (auto* integer = value->get<std::int64_t>())
        return std::to_string(*integer);
    if (auto* real = value->get<double>()) {
        // The stream's default format keeps six significant digits, so 3.14159265 reads as
        // "3.14159".
        std::ostringstream stream;
        stream << *real;
        return stream.str();
    }
    if (auto* boolean = value->get<bool>())
        return *boolean ? "1" : "0";
    return std::nullopt;
}

std::int64_t UserDefaults::integer(const std::string& key) const
{
    auto value = object(key);
    auto number = value ? numberOf(*value) : std::nullopt;
    // Casting a double outside the 64-bit range is undefined, and the limit is about 9.22e18, so
    // values from 9.2e18 up give 0. Within range the fraction is cut off: 2.9 gives 2.
    if (!number || std::abs(*number) >= 9.2e18)
        return 0;
    return static_cast<std::int64_t>(*number);
}

double UserDefaults::doubleValue(const std::string& key) const
{
    // A missing key and a stored 0 look the same here; object tells them apart.
    auto value = object(key);
    return value ? numberOf(*value).value_or(0) : 0;
}

bool UserDefaults::boolean(const std::string& key) const
{
    auto value = object(key);
    if (!value)
        return false;
    // The words are matched exactly, so "Yes" is false. Other text counts as true when it is a
    // nonzero number, such as "2".
    if (auto* text = value->get<std::string>())
        return *text == "YES" || *text == "yes" || *text == "true" || numberOf(*value).value_or(0) != 0;
    return numberOf(*value).value_or(0) != 0;
}

std::optional<tessik::Date> UserDefaults::date(const std::string& key) const
{
    auto value = object(key);
    // No conversion takes place: a date stored as a string gives none.
    if (auto* date = value ? value->get<tessik::Date>() : nullptr)
        return *date;
    return std::nullopt;
}

std::optional<tessik::Bytes> UserDefaults::data(const std::string& key) const
{
    auto value = object(key);
    if (auto* bytes = value ? value->get<tessik::Bytes>() : nullptr)
        return *bytes;
    return std::nullopt;
}

std::optional<DefaultsValue::Array> UserDefaults::array(const std::string& key) const
{
    auto value = object(key);
    if (auto* array = value ? value->get<DefaultsValue::Array>() : nullptr)
        return *array;
    return std::nullopt;
}

std::optional<DefaultsValue::Dictionary> UserDefaults::dictionary(const std::string& key) const
{
    auto value = object(key);
    if (auto* dictionary = value ? value->get<DefaultsValue::Dictionary>() : nullptr)
        return *dictionary;
    return std::nullopt;
}

void UserDefaults::set(const std::string& key, DefaultsValue value)
{
    // Holding the lock through save keeps file writes in the order of the changes and stops two
    // threads from writing the same temporary file.
    std::lock_guard lock(mutex_);
    values_.insert_or_assign(key, std::move(value));
    save();
}

void UserDefaults::remove(const std::string& key)
{
    std::lock_guard lock(mutex_);
    // An unknown key changes nothing, so the file is not rewritten.
    if (values_.erase(key) > 0)
        save();
}

DefaultsValue::Dictionary UserDefaults::dictionaryRepresentation() const
{
    std::lock_guard lock(mutex_);
    return values_;
}

}  // namespace simkit
