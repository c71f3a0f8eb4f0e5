#pragma once

// Which frida-server fits: the host's Frida and the device's server must share a major
// version, and the server is built for the device's CPU.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace varnel::Devices {

inline constexpr char kDefaultFridaVersion[] = "16.7.3";  // when the host has no Frida
inline constexpr char kDefaultDeviceABI[] = "arm64-v8a";  // when the device's cannot be read

// True when both are given and their first "."-separated pieces are equal.
bool fridaMajorVersionsMatch(std::string_view hostVersion, std::string_view deviceVersion);
// The output of python3 importing Frida: it imports when the command ran and its output
// names no error and no missing module (in any case).
bool pythonImportsFrida(const std::optional<std::string>& output);
// An emulator image from Google Play (release keys and the Play Store installed), whose
// adb cannot become root: from `getprop ro.build.tags` and `pm list packages com.android.vending`.
bool isGooglePlayImageFrom(std::string_view buildTags, const std::optional<std::string>& vendingPackages);
// "arm64-v8a" -> "arm64", "x86_64" -> "x86_64", "x86" -> "x86", anything else "arm64".
std::string fridaArchitecture(std::string_view abi);

// The SHA-256 sums of frida-server archives that run without asking, by "<version>
// <architecture>" (lower-case hexadecimal). The service setting holds one "<version>
// <architecture> <sum>" per line; a line of any other shape is skipped. At most
// kMaxPinnedFridaSums lines are read.
using FridaServerSums = std::map<std::string, std::string>;
inline constexpr std::size_t kMaxPinnedFridaSums = 1000;
FridaServerSums parseFridaServerSums(std::string_view text);
std::string fridaServerSumKey(std::string_view version, std::string_view architecture);

}  // namespace varnel::Devices
