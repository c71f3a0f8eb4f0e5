#pragma once

// Checks on identifiers that reach a command line, and quoting for the device's shell.
// A value that fails its check never reaches a command: the caller answers
// "Error: invalid <field>".

#include <string>
#include <string_view>

namespace tessik::bridges {

// "booted", or 36 hexadecimal digits and dashes.
bool isValidUdid(std::string_view udid);
// Letters, digits, dots and dashes, not starting with a dash.
bool isValidBundleId(std::string_view bundleId);
// Letters, digits, dots, dashes, underscores and colons (host:port), not starting with a dash.
bool isValidAndroidSerial(std::string_view serial);
// Letters, digits, dashes and underscores, not starting with a dash: "home", "side-button".
bool isValidButtonName(std::string_view name);
// Letters, digits and underscores: a key code number or a key name such as KEYCODE_HOME.
bool isValidKeyName(std::string_view key);

// One word for the device's POSIX shell that stands for exactly `text`.
std::string quotedForDeviceShell(std::string_view text);

std::string invalidField(std::string_view field);  // "Error: invalid <field>"

}  // namespace tessik::bridges
