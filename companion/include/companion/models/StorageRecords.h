#pragma once

// The app's key-value settings and keychain items as the app-side peer reports them.

#include "common/JsonCoding.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessik::companion {

// One user-defaults key with its value rendered as text.
struct TransferableUserDefaultsEntry {
    std::string id;
    std::string key;
    std::string displayValue;
    std::string valueType;

    void toJson(json::ObjectWriter& writer) const;
    static TransferableUserDefaultsEntry fromJson(const json::ObjectReader& reader);
};

// Which end's form of a keychain entry to read or write. The MCP server's side knows six
// keys; the probe's adds the two dates between `accessGroup` and `label`. Each end's
// reader takes the other's entries: the shared form ignores the dates, the probe form
// finds them absent.
enum class KeychainForm { Shared, Probe };

// The attributes of one keychain item, never its data. The two dates exist only in the
// probe's form.
struct TransferableKeychainEntry {
    std::string id;
    std::string itemClass;
    std::string service;
    std::string account;
    std::optional<std::string> accessGroup;
    std::optional<Date> createdAt;
    std::optional<Date> modifiedAt;
    std::optional<std::string> label;

    void toJson(json::ObjectWriter& writer, KeychainForm form = KeychainForm::Shared) const;
    static TransferableKeychainEntry fromJson(const json::ObjectReader& reader, KeychainForm form = KeychainForm::Shared);
};

// A list of entries in the given form, for the records that hold one.
json::Json encodeKeychainEntries(const std::vector<TransferableKeychainEntry>& entries, KeychainForm form);
// The list under `key` in the given form; failures name "key[i].field".
std::vector<TransferableKeychainEntry> readKeychainEntries(const json::ObjectReader& reader, std::string_view key,
                                                           KeychainForm form);

}  // namespace tessik::companion
