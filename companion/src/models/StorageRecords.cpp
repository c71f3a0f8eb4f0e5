/*
 * Converts user defaults and keychain entries to and from JSON. A keychain entry has two forms,
 * and only the Probe form carries the two dates. The caller must therefore pass the same
 * KeychainForm for writing and reading, through the list helpers down to each entry.
 */
#include "companion/models/StorageRecords.h"

namespace tessik::companion {

void TransferableUserDefaultsEntry::toJson(json::ObjectWriter& writer) const {
    writer.field("id", id).field("key", key).field("displayValue", displayValue).field("valueType", valueType);
}

TransferableUserDefaultsEntry TransferableUserDefaultsEntry::fromJson(const json::ObjectReader& reader) {
    return {
        .id = reader.required<std::string>("id"),
        .key = reader.required<std::string>("key"),
        .displayValue = reader.required<std::string>("displayValue"),
        .valueType = reader.required<std::string>("valueType"),
    };
}

void TransferableKeychainEntry::toJson(json::ObjectWriter& writer, KeychainForm form) const {
    writer.field("id", id).field("itemClass", itemClass).field("service", service).field("account", account);
    writer.field("accessGroup", accessGroup);
    // The dates stand between accessGroup and label, which is why the chain is split: members come
    // out in the order in which they are added.
    if (form == KeychainForm::Probe) writer.field("createdAt", createdAt).field("modifiedAt", modifiedAt);
    writer.field("label", label);
}

TransferableKeychainEntry TransferableKeychainEntry::fromJson(const json::ObjectReader& reader, KeychainForm form) {
    bool probeForm = form == KeychainForm::Probe;
    return {
        .id = reader.required<std::string>("id"),
        .itemClass = reader.required<std::string>("itemClass"),
        .service = reader.required<std::string>("service"),
        .account = reader.required<std::string>("account"),
        .accessGroup = reader.optional<std::string>("accessGroup"),
        // The shared form does not know the dates, so it never looks at them.
        .createdAt = probeForm ? reader.optional<Date>("createdAt") : std::nullopt,
        .modifiedAt = probeForm ? reader.optional<Date>("modifiedAt") : std::nullopt,
        .label = reader.optional<std::string>("label"),
    };
}

// toJson needs the form as a second argument, so the list is built by hand. Starting from array()
// makes an empty vector come out as an empty list and not as null.
json::Json encodeKeychainEntries(const std::vector<TransferableKeychainEntry>& entries, KeychainForm form) {
    json::Json array = json::Json::array();
    for (const auto& entry : entries) {
        json::ObjectWriter writer;
        entry.toJson(writer, form);
        array.push_back(writer.take());
    }
    return array;
}

std::vector<TransferableKeychainEntry> readKeychainEntries(const json::ObjectReader& reader, std::string_view key,
                                                           KeychainForm form) {
    // Stays outside the try block: the error for a missing key already names that key, and the
    // handler below would add it a second time.
    const json::Json list = reader.required<json::Json>(key);
    try {
        // Thrown with an empty path, which the outer handler then fills in with the key.
        if (!list.is_array()) throw json::DecodeError({}, "expected an array");
        std::vector<TransferableKeychainEntry> entries;
        entries.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            try {
                entries.push_back(TransferableKeychainEntry::fromJson(json::ObjectReader(list[i]), form));
            } catch (const json::DecodeError& error) {
                // The path grows from the inside out: the index is added here and the key below.
                // With the key "entries", a bad third entry is reported under entries[2].
                throw error.within("[" + std::to_string(i) + "]");
            }
        }
        return entries;
    } catch (const json::DecodeError& error) {
        throw error.within(key);
    }
}

}  // namespace tessik::companion
