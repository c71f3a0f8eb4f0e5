/*
 * Keeps typed settings in memory and mirrors them to one JSON file. The file store's constructor
 * decodes the file into two maps: values it understands, and the raw JSON text of entries it does
 * not. Reads are answered from memory alone; a change goes to memory first, then save() encodes
 * both maps and replaces the whole file. When the file found at start could be neither used nor
 * moved aside, saving stays off and changes live only in memory. Nothing here locks, so one store
 * must not be used from two threads at once.
 */
#include "core/platform/DefaultsStore.h"

#include "core/platform/AppPaths.h"
#include "core/platform/AtomicWriter.h"
#include "core/platform/FileQuarantine.h"
#include "common/Text.h"

#include "common/JsonCoding.h"
#include "core/platform/ConsoleLine.h"

#include <cstdint>
#include <cstring>
#include <iostream>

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
    // Counted even when the key was absent, just as set() counts a value equal to the old one.
    ++writes_;
}

// `wellFormed` speaks of the whole text, not its entries: {"a": {"int": 5}, "b": 7} is well
// formed, gives the value a = 5 and puts "7" under b in `unreadable`. Text that is no JSON object
// gives an empty map and false.
std::map<std::string, DefaultsValue> decodeDefaultsFile(std::string_view text, bool& wellFormed,
                                                       DefaultsEntries* unreadable) {
    std::map<std::string, DefaultsValue> values;
    auto json = tessik::json::parse(text);
    wellFormed = json && json->is_object();
    if (!wellFormed) return values;
    for (const auto& item : json->items()) {
        const auto& key = item.key();
        const auto& entry = item.value();
        auto decoded = [&]() -> std::optional<DefaultsValue> {
            // Exactly one member, since its name is the type; with two there would be no telling
            // which one counts.
            if (!entry.is_object() || entry.size() != 1) return std::nullopt;
            auto first = entry.begin();
            const std::string& type = first.key();
            const auto& value = first.value();
            if (type == "text" && value.is_string()) return value.get<std::string>();
            if (type == "bool" && value.is_boolean()) return value.get<bool>();
            // An unsigned number past INT64_MAX would not fit the stored type: 9223372036854775808
            // is left undecoded and so kept as text, not wrapped to a negative value.
            if (type == "int" && value.is_number_integer() &&
                (value.is_number_unsigned() ? value.get<std::uint64_t>() <= INT64_MAX : true))
                return value.get<std::int64_t>();
            if (type == "data" && value.is_string()) {
                // Text that is not Base64 falls through to the return below and counts as
                // undecoded.
                if (auto bytes = tessik::base64Decode(value.get_ref<const std::string&>())) return DefaultsValue(*bytes);
            }
            return std::nullopt;
        }();
        // With `unreadable` given, each branch drops the key from the other map, so no key comes
        // back in both. Without it, undecoded entries are left out of the result.
        if (decoded) {
            values.insert_or_assign(key, std::move(*decoded));
            if (unreadable) unreadable->erase(key);
        } else if (unreadable) {
            values.erase(key);
            (*unreadable)[key] = entry.dump(-1, ' ', false, tessik::json::Json::error_handler_t::replace);
        }
    }
    return values;
}

namespace {

// A JSON string as the JSON library writes it. The library decodes every byte to check its
// UTF-8; the file is written on each keystroke of a knowledge base, so well-formed text (the
// usual case) is copied in runs, and only ill-formed text goes through the library, which
// replaces what is not UTF-8.
void appendJsonString(std::string& out, std::string_view text) {
    if (!tessik::isValidUtf8(text)) {
        out += tessik::json::Json(std::string(text)).dump(-1, ' ', false, tessik::json::Json::error_handler_t::replace);
        return;
    }
    // Eight bytes at a time: whether any is below 0x20, a quote or a backslash.
    constexpr std::uint64_t ones = 0x0101010101010101ULL, highs = 0x8080808080808080ULL;
    // Taking 1 from a zero byte borrows and sets its high bit; `~word` discards bytes whose high
    // bit was set already, such as those of UTF-8 sequences. A borrow can also mark the byte
    // above, but only beside a real hit, so the yes or no stays right.
    auto hasZeroByte = [&](std::uint64_t word) { return ((word - ones) & ~word & highs) != 0; };
    // The same trick with 0x20 finds control bytes: 0x1F - 0x20 borrows, 0x20 - 0x20 does not. The
    // XOR turns each byte equal to the quote or backslash into zero, which hasZeroByte then finds.
    auto needsEscape = [&](std::uint64_t word) {
        return ((word - ones * 0x20) & ~word & highs) != 0 || hasZeroByte(word ^ (ones * '"')) ||
               hasZeroByte(word ^ (ones * '\\'));
    };
    out.push_back('"');
    // Everything before `done` is already in `out`; the bytes from `done` to `i` are a run still
    // to be copied.
    std::size_t done = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint64_t word;
        while (i + 8 <= text.size() && (std::memcpy(&word, text.data() + i, 8), !needsEscape(word))) i += 8;
        // The skip above can land exactly on the end, where there is no byte left to look at.
        if (i == text.size()) break;
        auto byte = static_cast<unsigned char>(text[i]);
        // A word that needs escaping is walked byte by byte up to the byte concerned; fewer than
        // eight bytes at the end are walked too.
        if (byte >= 0x20 && byte != '"' && byte != '\\') continue;
        // For ab"c the quote is met at i = 2: "ab" is copied, `done` becomes 3, and the append
        // after the loop adds "c".
        out.append(text.data() + done, i - done);
        done = i + 1;
        switch (byte) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                constexpr char hex[] = "0123456789abcdef";
                out += "\\u00";
                out.push_back(hex[byte >> 4]);
                out.push_back(hex[byte & 0xF]);
            }
        }
    }
    out.append(text.data() + done, text.size() - done);
    out.push_back('"');
}

}  // namespace

// Laid out as the JSON library's dump with an indent of 2.
std::string encodeDefaultsFile(const std::map<std::string, DefaultsValue>& values,
                               const DefaultsEntries& unreadable) {
    // The general path would put an empty line between the braces.
    if (values.empty() && unreadable.empty()) return "{}\n";
    std::string out = "{\n";
    bool first = true;
    for (const auto& [key, entry] : unreadable) {
        // FileDefaultsStore::set() leaves `unreadable_` alone, so a key can be in both maps. The
        // value wins, and the key is written once.
        if (values.contains(key)) continue;
        out += first ? "  " : ",\n  ";
        first = false;
        appendJsonString(out, key);
        // The entry is JSON text already; escaping it would turn it into a string.
        out += ": " + entry;
    }
    for (const auto& [key, value] : values) {
        out += first ? "  " : ",\n  ";
        first = false;
        appendJsonString(out, key);
        out += ": {\n    ";
        // The member name written here must match the type names decodeDefaultsFile accepts, or
        // the value would come back as an unreadable entry.
        std::visit(
            [&out](const auto& v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::string>) {
                    out += "\"text\": ";
                    appendJsonString(out, v);
                }
                if constexpr (std::is_same_v<T, bool>) out += v ? "\"bool\": true" : "\"bool\": false";
                if constexpr (std::is_same_v<T, std::int64_t>) out += "\"int\": " + std::to_string(v);
                if constexpr (std::is_same_v<T, tessik::Bytes>) {
                    out += "\"data\": ";
                    appendJsonString(out, tessik::base64Encode(v));
                }
            },
            value);
        out += "\n  }";
    }
    out += "\n}\n";
    return out;
}

std::filesystem::path FileDefaultsStore::defaultLocation() { return AppPaths::configDir() / "defaults.json"; }

FileDefaultsStore::FileDefaultsStore(std::filesystem::path file) : file_(std::move(file)) {
    auto content = readWholeFile(file_, kMaxDefaultsFileBytes);
    if (!content) {
        // No file yet is the normal first start: `writable_` stays true and the first save creates
        // it.
        if (content.error().code == "missing") return;
        // Unreadable now (permissions, size): keep it and never write over it.
        writable_ = content.error().code != "read" && moveAside(file_).has_value();
        // After a "read" error the file is not even moved, and saving is off. After other errors
        // saving stays on only if the move succeeded.
        return;
    }
    bool wellFormed = false;
    // Goes to `memory_` directly: the store's own set() would rewrite the file for each entry
    // while it is being loaded.
    for (auto& [key, value] : decodeDefaultsFile(*content, wellFormed, &unreadable_)) memory_.set(key, std::move(value));
    if (!wellFormed) writable_ = moveAside(file_).has_value();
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
    // Removing a key held in neither map changes nothing, so the file is not rewritten.
    if (!memory_.value(key) && !unreadable_.contains(key)) return;
    memory_.remove(key);
    unreadable_.erase(key);
    save();
}

std::optional<std::string> FileDefaultsStore::unreadableEntry(const std::string& key) const {
    auto found = unreadable_.find(key);
    if (found == unreadable_.end()) return std::nullopt;
    return found->second;
}

void FileDefaultsStore::save() {
    if (!writable_) return;
    // The knowledge base may hold test credentials: the file is the user's alone. Written on
    // every keystroke of it, so not flushed to the disk each time: a power loss may lose the
    // latest changes.
    AppPaths::makeAppFolder(file_.parent_path());
    // Both maps are written whole each time, so a save that succeeds also carries the changes of
    // earlier saves that failed.
    auto saved = writeFileAtomically(file_, encodeDefaultsFile(memory_.values(), unreadable_), 0600,
                                     WriteDurability::replaced);
    if (!saved && !saveFailing_) {
        printLine(std::cerr, "[Varnel] \u26A0\uFE0F Failed to save settings to ", file_.string(), ": ",
                  saved.error().message);
    }
    saveFailing_ = !saved;
}

}  // namespace varnel
