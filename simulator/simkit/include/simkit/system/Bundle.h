#pragma once

#include "common/JsonCoding.h"
#include "common/Result.h"

#include <optional>
#include <string>
#include <string_view>

namespace simkit {

// An app's bundle: a directory with the executable and an information file, Info.json,
// a JSON object of entries such as "CFBundleIdentifier" and "CFBundleVersion".
class Bundle {
public:
    static constexpr char kInfoFileName[] = "Info.json";
    static constexpr char kIdentifierKey[] = "CFBundleIdentifier";
    static constexpr char kDisplayNameKey[] = "CFBundleDisplayName";
    static constexpr char kNameKey[] = "CFBundleName";
    static constexpr char kShortVersionKey[] = "CFBundleShortVersionString";
    static constexpr char kVersionKey[] = "CFBundleVersion";

    // The running app's bundle, at the class registry's main bundle path. An unreadable
    // information file is reported on standard error once and read as empty.
    static const Bundle& main();
    // A bundle without an information file has no entries; a file that is not a JSON
    // object is an error.
    static tessik::Result<Bundle> atPath(std::string path);
    Bundle(std::string path, tessik::json::Json info);

    const std::string& path() const { return path_; }
    // Always an object.
    const tessik::json::Json& infoDictionary() const { return info_; }
    // The entry under `key` when it is text.
    std::optional<std::string> infoString(std::string_view key) const;

    std::optional<std::string> identifier() const { return infoString(kIdentifierKey); }
    std::optional<std::string> displayName() const { return infoString(kDisplayNameKey); }
    std::optional<std::string> name() const { return infoString(kNameKey); }
    std::optional<std::string> shortVersion() const { return infoString(kShortVersionKey); }
    std::optional<std::string> build() const { return infoString(kVersionKey); }

private:
    std::string path_;
    tessik::json::Json info_;
};

}  // namespace simkit
