#pragma once

#include "simkit/system/DefaultsValue.h"

#include "common/Result.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

namespace simkit {

// An app's key-value settings, kept in one JSON file per app and written after each change.
class UserDefaults {
public:
    // The main bundle's store: $HOME/Library/Preferences/<bundle identifier>.json.
    static UserDefaults& standard();
    static std::filesystem::path standardPath(const std::string& bundleIdentifier);

    // Reads the file when it exists. A file that cannot be read as defaults is moved aside
    // to "<file>.corrupt" (and reported on standard error), so the next write loses nothing.
    explicit UserDefaults(std::filesystem::path file);

    const std::filesystem::path& file() const { return file_; }

    std::optional<DefaultsValue> object(const std::string& key) const;
    // Typed reads convert between numbers, booleans and number texts; anything else gives
    // the type's empty value.
    std::optional<std::string> string(const std::string& key) const;
    std::int64_t integer(const std::string& key) const;
    double doubleValue(const std::string& key) const;
    bool boolean(const std::string& key) const;
    std::optional<tessik::Date> date(const std::string& key) const;
    std::optional<tessik::Bytes> data(const std::string& key) const;
    std::optional<DefaultsValue::Array> array(const std::string& key) const;
    std::optional<DefaultsValue::Dictionary> dictionary(const std::string& key) const;

    void set(const std::string& key, DefaultsValue value);
    void remove(const std::string& key);

    // Every key and value.
    DefaultsValue::Dictionary dictionaryRepresentation() const;

    // Reads a defaults file; absent file gives no entries.
    static tessik::Result<DefaultsValue::Dictionary> read(const std::filesystem::path& file);
    static tessik::Result<void> write(const std::filesystem::path& file, const DefaultsValue::Dictionary& values);

private:
    void save();

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    DefaultsValue::Dictionary values_;
};

}  // namespace simkit
