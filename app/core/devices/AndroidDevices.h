#pragma once

// Android emulators and their apps through adb, the emulator and the Android command-line
// tool. Every operation blocks (callers use a worker) and never throws; identifiers are
// checked before any command and every value is quoted.

#include "core/devices/AppleDevices.h"
#include "core/platform/Sleeper.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::Devices {

struct AndroidEmulator {
    std::string serial;
    std::string name;  // the AVD name, or the serial when it cannot be read
    bool operator==(const AndroidEmulator&) const = default;
};

using StatusCallback = std::function<void(const std::string&)>;

// The waits between polls; tests pass an instant one.
Sleeper& realSleeper();

bool isADBAvailable();
// In `adb devices` order; none when adb is missing or failed.
Listing<AndroidEmulator> listAndroidEmulators();
// Packages outside the system image, by code point; none when the listing failed.
Listing<InstalledApp> listAndroidApps(const std::string& serial);
bool ensureAndroidPlatform(int apiLevel, const StatusCallback& onStatus);
inline constexpr int kBootPolls = 30;
std::optional<std::string> bootAndroidEmulatorViaCLI(Sleeper& sleeper = realSleeper());
std::optional<std::string> bootAndroidEmulator(Sleeper& sleeper = realSleeper());
// `adb -s <serial> install -r <apk>` from an argument vector, its whole group ended at the
// time-out; succeeded when its output says "Success". The output (with standard error) is
// kept for the user.
inline constexpr std::size_t kMaxInstallOutputBytes = 1'000'000;
struct ApkInstall {
    bool succeeded = false;
    bool timedOut = false;
    std::string output;
};
ApkInstall installAPK(const std::string& serial, const std::string& apkPath,
                      std::chrono::seconds timeout = std::chrono::seconds(60));
// True only when the launcher injected its event.
bool launchAndroidApp(const std::string& serial, const std::string& packageName);

// ---- readers (pure) ----
// Serials of the lines whose state is exactly "device".
std::vector<std::string> parseAdbDevices(std::string_view output);
std::vector<InstalledApp> parsePackageList(std::string_view output);
bool isPlatformInstalled(std::string_view sdkList, int apiLevel);
bool launchSucceeded(std::string_view monkeyOutput);

}  // namespace varnel::Devices
