/*
 * Decides whether a name may be placed on a command line, and quotes free text for the device's
 * shell. Most checks share one word test and differ only in the characters they allow; the
 * simulator id has its own rule. The functions keep no state, and callers must run them before
 * building a command.
 */
#include "Identifiers.h"

#include <algorithm>
#include <cctype>

namespace tessik::bridges {
namespace {

// The cast is needed because isalnum is undefined for negative values, which a plain char can hold
// for bytes above 127.
bool isAsciiAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

template <typename Allowed>
bool isWord(std::string_view text, Allowed allowed) {
    // A leading dash is refused because a tool would read the word as an option. The empty test
    // comes first, as front() needs a character.
    return !text.empty() && text.front() != '-' && std::all_of(text.begin(), text.end(), allowed);
}

}  // namespace

bool isValidUdid(std::string_view udid) {
    if (udid == "booted") return true;
    return udid.size() == 36 && std::all_of(udid.begin(), udid.end(), [](char c) {
               return std::isxdigit(static_cast<unsigned char>(c)) || c == '-';
           });
}

bool isValidBundleId(std::string_view bundleId) {
    return isWord(bundleId, [](char c) { return isAsciiAlnum(c) || c == '.' || c == '-'; });
}

bool isValidAndroidSerial(std::string_view serial) {
    return isWord(serial, [](char c) { return isAsciiAlnum(c) || c == '.' || c == '-' || c == '_' || c == ':'; });
}

bool isValidButtonName(std::string_view name) {
    return isWord(name, [](char c) { return isAsciiAlnum(c) || c == '-' || c == '_'; });
}

bool isValidKeyName(std::string_view key) {
    return isWord(key, [](char c) { return isAsciiAlnum(c) || c == '_'; });
}

std::string quotedForDeviceShell(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so a quote ends the word, adds an escaped
        // quote and opens it again: it's becomes 'it'\''s'. An empty text gives '', which is still
        // one argument.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string invalidField(std::string_view field) { return "Error: invalid " + std::string(field); }

}  // namespace tessik::bridges
