#include "core/platform/DefaultsStore.h"

#include "core/platform/AppPaths.h"
#include "core/platform/AtomicWriter.h"
#include "core/platform/FileQuarantine.h"

#include "common/JsonCoding.h"

namespace varnel {

namespace {
// Settings are small; a file past this is not ours.
constexpr std::size_t kMaxDefaultsFileBytes = 16 * 1024 * 1024;
}  // namespace

std::optional<DefaultsValue> MemoryDefaultsStore::value(const std::string& key) const {
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

void MemoryDefaultsStore::set(const std::string& key, DefaultsValue value) {
    values_[key] = std::move(value);
    ++writes_;
}

void MemoryDefaultsStore::remove(const std::string& key) {
    values_.erase(key);
    ++writes_;
}

std::map<std::string, DefaultsValue> decodeDefaultsFile(std::string_view text, bool& wellFormed) {
    std::map<std::string, DefaultsValue> values;
    auto json = tessik::json::parse(text);
    wellFormed = json && json->is_object();
    if (!wellFormed) return values;
    for (const auto& [key, entry] : json->items()) {
        if (!entry.is_object() || entry.size() != 1) continue;
        auto first = entry.begin();
        const std::string& type = first.key();
        const auto& value = first.value();
        if (type == "text" && value.is_string()) {
            values.emplace(key, value.get<std::string>());
        } else if (type == "bool" && value.is_boolean()) {
            values.emplace(key, value.get<bool>());
        } else if (type == "int" && value.is_number_integer()) {
            values.emplace(key, value.get<std::int64_t>());
        } else if (type == "data" && value.is_string()) {
            if (auto bytes = tessik::base64Decode(value.get_ref<const std::string&>())) values.emplace(key, *bytes);
        }
    }
    return values;
}

std::string encodeDefaultsFile(const std::map<std::string, DefaultsValue>& values) {
    tessik::json::Json root = tessik::json::Json::object();
    for (const auto& [key, value] : values) {
        tessik::json::Json entry = tessik::json::Json::object();
        std::visit(
            [&entry](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::string>) entry["text"] = v;
                if constexpr (std::is_same_v<T, bool>) entry["bool"] = v;
                if constexpr (std::is_same_v<T, std::int64_t>) entry["int"] = v;
                if constexpr (std::is_same_v<T, tessik::Bytes>) entry["data"] = tessik::base64Encode(v);
            },
            value);
        root[key] = std::move(entry);
    }
    // dump() with replacement: text values may hold anything a user typed.
    return root.dump(2, ' ', false, tessik::json::Json::error_handler_t::replace) + "\n";
}

std::filesystem::path FileDefaultsStore::defaultLocation() { return AppPaths::configDir() / "defaults.json"; }

FileDefaultsStore::FileDefaultsStore(std::filesystem::path file) : file_(std::move(file)) {
    auto content = readWholeFile(file_, kMaxDefaultsFileBytes);
    if (!content) {
        if (content.error().code == "missing") return;
        // Unreadable now (permissions, size): keep it and never write over it.
        writable_ = content.error().code != "read" && moveAside(file_);
        return;
    }
    bool wellFormed = false;
    for (auto& [key, value] : decodeDefaultsFile(*content, wellFormed)) memory_.set(key, std::move(value));
    if (!wellFormed) writable_ = moveAside(file_);
}

std::optional<DefaultsValue> FileDefaultsStore::value(const std::string& key) const { return memory_.value(key); }

void FileDefaultsStore::set(const std::string& key, DefaultsValue value) {
    memory_.set(key, std::move(value));
    save();
}

void FileDefaultsStore::setValues(std::vector<std::pair<std::string, DefaultsValue>> values) {
    for (auto& [key, value] : values) memory_.set(key, std::move(value));
    save();
}

void FileDefaultsStore::remove(const std::string& key) {
    if (!memory_.value(key)) return;
    memory_.remove(key);
    save();
}

void FileDefaultsStore::save() {
    if (!writable_) return;
    // The knowledge base may hold test credentials: the file is the user's alone.
    (void)writeFileAtomically(file_, encodeDefaultsFile(memory_.values()), 0600);
}

}  // namespace varnel
