#pragma once

// The user-defaults store: typed values (text, boolean, 64-bit integer, raw data) under
// text keys. Lookups never fail: an absent key or one of another type gives nothing, and
// the boolean lookup of an absent key gives false.

#include "common/Base64.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace varnel {

using DefaultsValue = std::variant<std::string, bool, std::int64_t, tessik::Bytes>;
// Entries of a defaults file by key, as compact JSON text.
using DefaultsEntries = std::map<std::string, std::string>;

class DefaultsStore {
public:
    virtual ~DefaultsStore() = default;

    virtual std::optional<DefaultsValue> value(const std::string& key) const = 0;
    virtual void set(const std::string& key, DefaultsValue value) = 0;
    virtual void remove(const std::string& key) = 0;
    // The JSON text of an entry kept under `key` that is no value of this version (a hand
    // edit, a newer version's type); nothing for a value or an absent key. remove() drops it.
    virtual std::optional<std::string> unreadableEntry(const std::string& key) const {
        (void)key;
        return std::nullopt;
    }
    // Several values at once; a store kept in a file writes it once for all of them.
    virtual void setValues(std::vector<std::pair<std::string, DefaultsValue>> values) {
        for (auto& [key, value] : values) set(key, std::move(value));
    }

    std::optional<std::string> text(const std::string& key) const { return as<std::string>(key); }
    std::optional<bool> boolean(const std::string& key) const { return as<bool>(key); }
    std::optional<std::int64_t> integer(const std::string& key) const { return as<std::int64_t>(key); }
    std::optional<tessik::Bytes> data(const std::string& key) const { return as<tessik::Bytes>(key); }
    // The platform's boolean lookup: false when absent or not a boolean.
    bool boolOrFalse(const std::string& key) const { return boolean(key).value_or(false); }

private:
    template <typename T>
    std::optional<T> as(const std::string& key) const {
        auto stored = value(key);
        if (!stored || !std::holds_alternative<T>(*stored)) return std::nullopt;
        return std::get<T>(std::move(*stored));
    }
};

// Values kept in memory only: the file store's own copy, and the store of tests.
class MemoryDefaultsStore final : public DefaultsStore {
public:
    std::optional<DefaultsValue> value(const std::string& key) const override;
    void set(const std::string& key, DefaultsValue value) override;
    void remove(const std::string& key) override;

    const std::map<std::string, DefaultsValue>& values() const { return values_; }
    // How many writes (set or remove) reached the store.
    std::size_t writeCount() const { return writes_; }

private:
    std::map<std::string, DefaultsValue> values_;
    std::size_t writes_ = 0;
};

// The application's store: one JSON file, each key an object naming its type
// ({"text": ...}, {"bool": ...}, {"int": ...}, {"data": Base64}), rewritten atomically on
// every change without waiting for the disk, readable by the user alone (0600). A file
// that cannot be read as such is moved aside, never overwritten unread. A save that fails
// says so on standard error (once until a save succeeds again).
class FileDefaultsStore final : public DefaultsStore {
public:
    // The settings file under AppPaths::configDir().
    static std::filesystem::path defaultLocation();
    explicit FileDefaultsStore(std::filesystem::path file);

    std::optional<DefaultsValue> value(const std::string& key) const override;
    void set(const std::string& key, DefaultsValue value) override;
    void remove(const std::string& key) override;
    void setValues(std::vector<std::pair<std::string, DefaultsValue>> values) override;
    std::optional<std::string> unreadableEntry(const std::string& key) const override;

    const std::filesystem::path& file() const { return file_; }

private:
    void save();

    std::filesystem::path file_;
    MemoryDefaultsStore memory_;
    DefaultsEntries unreadable_;
    bool writable_ = true;
    bool saveFailing_ = false;
};

// The text of a defaults file and back. Entries of a shape this version does not know (a hand
// edit, a newer version's) are not values, but kept as their JSON text and written back as
// they were.
std::map<std::string, DefaultsValue> decodeDefaultsFile(std::string_view text, bool& wellFormed,
                                                       DefaultsEntries* unreadable = nullptr);
std::string encodeDefaultsFile(const std::map<std::string, DefaultsValue>& values,
                               const DefaultsEntries& unreadable = {});

}  // namespace varnel
