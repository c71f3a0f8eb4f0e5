#pragma once

// Command lines that must go through `zsh -c` are built here: every value is quoted by
// `shq`, and identifiers from outside are checked before they are used at all.

#include <string>
#include <string_view>

namespace varnel {

// `text` as one shell word: in single quotes, each ' written as '\''.
std::string shq(std::string_view text);

// A simulator or device UDID: 8-4-4-4-12 hexadecimal digits, or a USB device's
// 8-16 hex digits form (00008030-001A2D3C0E68802E).
bool isValidUdid(std::string_view text);
// An Apple bundle identifier: letters, digits, "-" and "." (not starting with "."), up to 255.
bool isValidBundleId(std::string_view text);
// An Android package name: two or more "."-separated segments, each a letter followed by
// letters, digits or "_".
bool isValidPackageName(std::string_view text);
// An adb serial: letters, digits and ".:_-", up to 128 (emulator-5554, 10.0.2.2:5555).
bool isValidSerial(std::string_view text);

}  // namespace varnel
