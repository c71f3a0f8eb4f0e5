#pragma once

// The outside Android programs: where they are, and the command lines that drive a device
// through the process runner. Every value is quoted, the serial checked first; the part
// run by the device's own shell is quoted for that shell and then again for ours.

#include "common/ShippedLayout.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace varnel::AndroidTools {

// SDK folders in the order they are searched: ~/Library/Android/sdk, $ANDROID_HOME,
// ~/Android/Sdk.
std::vector<std::filesystem::path> sdkRoots();
// The first executable platform-tools/adb of the SDK folders, else adb on PATH, else
// ~/Library/Android/sdk's.
std::string adbPath();
// The first executable emulator/emulator of the SDK folders, else on PATH, else
// ~/Library/Android/sdk's.
std::string emulatorPath();

// "'<adb>' [-s '<serial>'] '<arg>'...": none when the serial is not a valid serial.
std::optional<std::string> adbCommand(const std::optional<std::string>& serial,
                                      const std::vector<std::string>& arguments);
// "'<adb>' -s '<serial>' shell '<remote>'" where <remote> is every remote argument quoted
// for the device's shell: none when the serial is not valid.
std::optional<std::string> adbShellCommand(const std::string& serial, const std::vector<std::string>& remoteArguments);

// What the application and the capture bridge script agree on.
inline constexpr std::string_view kBridgeScriptName = tessik::shipped::kBridgeScript;
inline constexpr char kBridgeProcessMarker[] = "tessik-bridge";  // "pkill -f tessik-bridge"
inline constexpr long long kCaptureFreshnessMs = 30000;          // rewritten at least this often
// ~/.varnel/android-capture.json: written by the bridge, deleted before each start.
std::filesystem::path captureFile();
// ~/.varnel/android-commands.json: read by the bridge.
std::filesystem::path commandsFile();
// python3 <script> <package> --serial <serial>, started directly (no shell).
std::vector<std::string> bridgeArguments(const std::filesystem::path& script, const std::string& packageName,
                                         const std::string& serial);

}  // namespace varnel::AndroidTools
