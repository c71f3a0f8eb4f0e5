#pragma once

// The Android capture chain before a run: a matching frida-server running as root on the
// emulator, Frida for python3 on this machine, and the capture bridge script writing the
// capture file that TessikMCP reads. Every operation blocks and reports its steps through
// `onStatus`, in order, on the calling thread.

#include "core/devices/AndroidDevices.h"
#include "core/devices/AndroidTools.h"
#include "core/devices/Consent.h"
#include "core/devices/FridaVersions.h"
#include "core/platform/Sleeper.h"

#include "common/Process.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace varnel::Devices {

inline constexpr char kDeviceFridaServerPath[] = "/data/local/tmp/frida-server";

// What the caller supplies: the download host (from the service settings), who answers
// before outside code is fetched or installed, and the waits.
struct CaptureChainOptions {
    std::string fridaDownloadHost;
    Consent consent;
    Sleeper* sleeper = &realSleeper();
    // A downloaded frida-server runs as root on the device: only with its archive's sum
    // pinned here, or with the user's yes to the sum shown.
    FridaServerSums pinnedSums;
};

bool isFridaRunning(const std::string& serial);
bool isFridaServerVersionMatched(const std::string& serial);
// What the device's frida-server says its version is (trimmed); none when the query fails.
std::optional<std::string> deviceFridaServerVersion(const std::string& serial);
bool canADBRoot(const std::string& serial, Sleeper& sleeper = realSleeper());
bool isGooglePlayImage(const std::string& serial);

std::filesystem::path localFridaServer();  // ~/.varnel/bin/frida-server
bool downloadFridaServer(const std::string& serial, const CaptureChainOptions& options, const StatusCallback& onStatus);
bool ensureFridaServer(const std::string& serial, const CaptureChainOptions& options, const StatusCallback& onStatus);

std::optional<std::filesystem::path> findBridgeScript();
// Ends the bridge we started before, deletes the capture file and starts the script.
std::unique_ptr<tessik::ChildProcess> startBridge(const std::string& serial, const std::string& packageName,
                                                  const CaptureChainOptions& options, const StatusCallback& onStatus);
// Whether the capture file was written less than `within` ago (a date ahead counts as fresh).
bool isCaptureFresh(std::chrono::milliseconds within = std::chrono::milliseconds(AndroidTools::kCaptureFreshnessMs));

struct PreLaunchResult {
    std::string serial;
    bool success = false;
    std::unique_ptr<tessik::ChildProcess> bridgeProcess;
    bool tessikHooked = false;
};
PreLaunchResult preLaunchAndroid(const std::string& packageName, const std::optional<std::string>& apkPath,
                                 const std::optional<std::string>& preferredSerial, const CaptureChainOptions& options,
                                 const StatusCallback& onStatus);

// The checks of a downloaded server: the xz signature, then an ELF executable for `architecture`.
bool hasXzMagic(std::string_view bytes);
bool isElfFor(std::string_view bytes, const std::string& architecture);

}  // namespace varnel::Devices
