#include "core/devices/FridaChain.h"

#include "core/devices/AndroidTools.h"
#include "core/devices/FridaVersions.h"
#include "core/devices/RunFiles.h"
#include "core/platform/AppPaths.h"
#include "core/platform/ScratchFolder.h"
#include "core/platform/FileDigest.h"
#include "core/platform/ShellQuote.h"
#include "common/Text.h"
#include "core/setup/SetupService.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace varnel::Devices {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr char kBridgeRunName[] = "tessik-bridge";
constexpr std::size_t kMaxServerBytes = 256 * 1024 * 1024;

void report(const StatusCallback& onStatus, const std::string& text) {
    if (onStatus) onStatus(text);
}

std::optional<std::string> device(const std::string& serial, const std::vector<std::string>& arguments,
                                  const std::string& redirect, double timeout = 15) {
    auto command = AndroidTools::adbCommand(serial, arguments);
    return command ? SetupService::shell(*command + redirect, timeout) : std::nullopt;
}

std::optional<std::string> deviceShell(const std::string& serial, const std::vector<std::string>& remote,
                                       const std::string& redirect, double timeout = 15) {
    auto command = AndroidTools::adbShellCommand(serial, remote);
    return command ? SetupService::shell(*command + redirect, timeout) : std::nullopt;
}

std::string hostFridaVersion() {
    return tessik::trimmed(
        SetupService::shell("python3 -c 'import frida; print(frida.__version__)' 2>/dev/null", 15).value_or(""));
}

std::string readPrefix(const fs::path& path, std::size_t bytes) {
    std::ifstream in(path, std::ios::binary);
    std::string text(bytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(bytes));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

void removeQuietly(const fs::path& path) {
    std::error_code ignored;
    fs::remove(path, ignored);
}

// Frida for python3: asked first; pipx, then pip for this user only.
bool fridaImportable() { return pythonImportsFrida(SetupService::shell("python3 -c 'import frida' 2>&1", 15)); }

bool installFridaForPython(const CaptureChainOptions& options, const StatusCallback& onStatus) {
    if (!options.consent || !options.consent({"Install Frida for python3?", "frida frida-tools from the Python package index"})) {
        report(onStatus, "Frida not installed: declined");
        return false;
    }
    report(onStatus, "Installing Frida (one-time, ~30s)...");
    auto passes = [] {
        auto output = SetupService::shell("python3 -c 'import frida' 2>&1", 15);
        return output && tessik::asciiLowercased(*output).find("no module") == std::string::npos;
    };
    if (!tessik::trimmed(SetupService::shell("which pipx", 15).value_or("")).empty()) {
        SetupService::shell("pipx install frida-tools 2>&1", 120);
        if (passes()) return true;
    }
    SetupService::shell("python3 -m pip install --user frida frida-tools 2>&1", 120);
    return passes();
}

}  // namespace

bool hasXzMagic(std::string_view bytes) { return bytes.substr(0, 6) == std::string_view("\xFD" "7zXZ\0", 6); }

bool isElfFor(std::string_view bytes, const std::string& architecture) {
    if (bytes.size() < 20 || bytes.substr(0, 4) != "\x7F" "ELF") return false;
    bool is64 = bytes[4] == 2;
    int machine = static_cast<unsigned char>(bytes[18]) | (static_cast<unsigned char>(bytes[19]) << 8);
    if (architecture == "arm64") return is64 && machine == 183;
    if (architecture == "x86_64") return is64 && machine == 62;
    if (architecture == "x86") return !is64 && machine == 3;
    return false;
}

bool isFridaRunning(const std::string& serial) {
    auto output = deviceShell(serial, {"pidof", "frida-server"}, " 2>/dev/null");
    return output && !tessik::trimmed(*output).empty();
}

bool isFridaServerVersionMatched(const std::string& serial) {
    std::string host = hostFridaVersion();
    if (host.empty()) return false;
    auto onDevice = deviceFridaServerVersion(serial);
    return onDevice && fridaMajorVersionsMatch(host, *onDevice);
}

std::optional<std::string> deviceFridaServerVersion(const std::string& serial) {
    auto output = deviceShell(serial, {kDeviceFridaServerPath, "--version"}, " 2>/dev/null");
    if (!output) return std::nullopt;
    return tessik::trimmed(*output);
}

bool canADBRoot(const std::string& serial, Sleeper& sleeper) {
    auto output = device(serial, {"root"}, " 2>&1");
    if (!output || output->find("cannot run as root") != std::string::npos) return false;
    sleeper.sleep(1s);
    return true;
}

bool isGooglePlayImage(const std::string& serial) {
    return isGooglePlayImageFrom(deviceShell(serial, {"getprop", "ro.build.tags"}, " 2>/dev/null").value_or(""),
                                 deviceShell(serial, {"pm", "list", "packages", "com.android.vending"}, " 2>/dev/null"));
}

fs::path localFridaServer() { return AppPaths::varnelDir() / "bin" / "frida-server"; }

namespace {

// The archive's sum is pinned for this version, or the user said yes to it as shown.
bool isApprovedDownload(const fs::path& archive, const std::string& version, const std::string& architecture,
                        const CaptureChainOptions& options, const StatusCallback& onStatus) {
    auto sum = sha256Hex(archive);
    if (!sum) {
        report(onStatus, "Failed to download frida-server");
        return false;
    }
    auto pinned = options.pinnedSums.find(fridaServerSumKey(version, architecture));
    if (pinned != options.pinnedSums.end()) {
        if (pinned->second == *sum) return true;
        report(onStatus, "frida-server " + version + " does not match its pinned SHA-256 \u2014 not used");
        return false;
    }
    std::string question = "Run frida-server " + version + " (" + architecture + ") as root on the emulator?";
    std::string detail = "Its SHA-256 is not pinned:\n" + *sum +
                         "\nCompare it with the sum its publisher gives; add it to the pinned sums to skip this question.";
    if (options.consent && options.consent({question, detail})) return true;
    report(onStatus, "frida-server not used: its SHA-256 was not approved");
    return false;
}

}  // namespace

bool downloadFridaServer(const std::string& serial, const CaptureChainOptions& options, const StatusCallback& onStatus) {
    std::error_code error;
    if (fs::exists(localFridaServer(), error)) return true;
    std::string version = hostFridaVersion();
    if (version.empty()) version = kDefaultFridaVersion;
    std::string abi = tessik::trimmed(deviceShell(serial, {"getprop", "ro.product.cpu.abi"}, " 2>/dev/null").value_or(""));
    std::string architecture = fridaArchitecture(abi.empty() ? kDefaultDeviceABI : abi);
    // The version reaches a URL and a file name: only digits and dots.
    if (version.find_first_not_of("0123456789.") != std::string::npos || options.fridaDownloadHost.empty()) {
        report(onStatus, "Failed to download frida-server");
        return false;
    }
    std::string url = options.fridaDownloadHost + "/frida/frida/releases/download/" + version + "/frida-server-" +
                      version + "-android-" + architecture + ".xz";
    if (!options.consent || !options.consent({"Download frida-server " + version + " (" + architecture + ")?", url})) {
        report(onStatus, "frida-server not downloaded: declined");
        return false;
    }
    report(onStatus, "Downloading frida-server " + version + " (" + architecture + ")...");
    AppPaths::makeAppFolder(localFridaServer().parent_path());

    ScratchFolder folder(AppPaths::tmpDir(), "frida");
    if (!folder.ok()) {
        report(onStatus, "Failed to download frida-server");
        return false;
    }
    fs::path archive = folder.path() / "frida-server.xz";
    fs::path server = folder.path() / "frida-server";
    // "--" ends curl's options: the address is never read as one.
    if (!SetupService::shell("curl -fsSL --max-filesize " + std::to_string(kMaxServerBytes) + " -o " +
                                 shq(archive.string()) + " -- " + shq(url) + " 2>&1",
                             60)) {
        report(onStatus, "Failed to download frida-server");
        return false;
    }
    if (!isApprovedDownload(archive, version, architecture, options, onStatus)) return false;
    if (!hasXzMagic(readPrefix(archive, 6)) ||
        !SetupService::shell("xz -d -f " + shq(archive.string()) + " 2>&1", 15)) {
        report(onStatus, "Failed to extract frida-server");
        return false;
    }
    if (!fs::exists(server, error) || !isElfFor(readPrefix(server, 20), architecture)) {
        report(onStatus, "frida-server extraction failed");
        return false;
    }
    fs::rename(server, localFridaServer(), error);
    if (error) fs::copy_file(server, localFridaServer(), fs::copy_options::overwrite_existing, error);
    fs::permissions(localFridaServer(), fs::perms::owner_all, error);
    report(onStatus, "frida-server downloaded to ~/.varnel/bin/");
    return fs::exists(localFridaServer(), error);
}

bool ensureFridaServer(const std::string& serial, const CaptureChainOptions& options, const StatusCallback& onStatus) {
    Sleeper& sleeper = *options.sleeper;
    bool running = isFridaRunning(serial);
    if (running && isFridaServerVersionMatched(serial)) return true;
    if (running) {
        report(onStatus, "Frida version mismatch on device \u2014 reinstalling to match host...");
        deviceShell(serial, {"killall", "frida-server"}, " 2>/dev/null");
        deviceShell(serial, {"rm", "-f", kDeviceFridaServerPath}, " 2>/dev/null");
        removeQuietly(localFridaServer());
        sleeper.sleep(1s);
    }
    if (!canADBRoot(serial, sleeper)) {
        report(onStatus, isGooglePlayImage(serial)
                             ? "Google Play emulator image detected \u2014 blocks adb root. Create an emulator with "
                               "'Google APIs' image instead (no Play Store)."
                             : "adb root not available on this emulator image");
        return false;
    }
    // "&& echo yes" runs here, after adb said the test passed on the device.
    auto present = deviceShell(serial, {"test", "-f", kDeviceFridaServerPath}, " 2>/dev/null && echo yes");
    if (!(present && present->find("yes") != std::string::npos && isFridaServerVersionMatched(serial))) {
        removeQuietly(localFridaServer());
        if (!downloadFridaServer(serial, options, onStatus)) {
            report(onStatus, "frida-server not available. Install Frida: pip3 install frida-tools");
            return false;
        }
        report(onStatus, "Pushing frida-server to emulator...");
        deviceShell(serial, {"killall", "frida-server"}, " 2>/dev/null");
        device(serial, {"push", localFridaServer().string(), kDeviceFridaServerPath}, " 2>&1", 60);
        deviceShell(serial, {"chmod", "755", kDeviceFridaServerPath}, " 2>&1");
    }
    report(onStatus, "Starting frida-server...");
    device(serial, {"shell", std::string(kDeviceFridaServerPath) + " -D &"}, " 2>&1", 5);
    sleeper.sleep(2s);
    return isFridaRunning(serial);
}

std::optional<fs::path> findBridgeScript() {
    fs::path installed = AppPaths::varnelDir() / "bin" / AndroidTools::kBridgeScriptName;
    const fs::path candidates[] = {AppPaths::bundleDir() / "Contents/Resources" / AndroidTools::kBridgeScriptName,
                                   AppPaths::bundleDir() / AndroidTools::kBridgeScriptName, installed};
    std::error_code error;
    for (const auto& candidate : candidates) {
        if (!fs::is_regular_file(candidate, error)) continue;
        if (candidate != installed && !fs::exists(installed, error)) {
            AppPaths::makeAppFolder(installed.parent_path());
            fs::copy_file(candidate, installed, error);
        }
        return candidate;
    }
    return std::nullopt;
}

std::unique_ptr<tessik::ChildProcess> startBridge(const std::string& serial, const std::string& packageName,
                                                  const CaptureChainOptions& options, const StatusCallback& onStatus) {
    if (!isValidSerial(serial) || !isValidPackageName(packageName)) return nullptr;
    auto script = findBridgeScript();
    if (!script) {
        report(onStatus, "tessik-bridge.py not found in app bundle or ~/.varnel/bin/");
        return nullptr;
    }
    std::string python = tessik::trimmed(SetupService::shell("which python3", 15).value_or(""));
    if (python.empty()) {
        report(onStatus, "Python3 not found. Install: brew install python3");
        return nullptr;
    }
    if (!fridaImportable()) {
        if (!installFridaForPython(options, onStatus)) {
            report(onStatus, "\u26A0\uFE0F Frida install failed. Run manually: pipx install frida-tools");
            return nullptr;
        }
        report(onStatus, "\u2705 Frida installed successfully");
    }
    endRecordedProcess(kBridgeRunName, AndroidTools::kBridgeProcessMarker);
    removeQuietly(AndroidTools::captureFile());

    std::string home = AppPaths::home().string();
    const char* path = std::getenv("PATH");
    tessik::ChildProcessRequest request;
    request.arguments = AndroidTools::bridgeArguments(*script, packageName, serial);
    request.arguments[0] = python;
    request.environment = {{"PATH", home + "/.local/bin:" + home + "/Library/Python/3.9/bin:/opt/homebrew/bin:"
                                        "/usr/local/bin:" + (path ? path : "")}};
    auto child = tessik::ChildProcess::start(std::move(request));
    if (!child) {
        report(onStatus, "Failed to start bridge");
        return nullptr;
    }
    auto bridge = std::move(*child);
    recordProcess(kBridgeRunName, bridge->pid());
    report(onStatus, "Bridge started (PID " + std::to_string(bridge->pid()) + ")");
    for (int poll = 0; poll < 20; ++poll) {
        std::error_code error;
        if (fs::exists(AndroidTools::captureFile(), error)) {
            report(onStatus, "Bridge connected \u2014 capturing traffic");
            break;
        }
        options.sleeper->sleep(500ms);
    }
    return bridge;
}

bool isCaptureFresh(std::chrono::milliseconds within) {
    std::error_code error;
    auto written = fs::last_write_time(AndroidTools::captureFile(), error);
    if (error) return false;
    return fs::file_time_type::clock::now() - written < within;
}

PreLaunchResult preLaunchAndroid(const std::string& packageName, const std::optional<std::string>& apkPath,
                                 const std::optional<std::string>& preferredSerial, const CaptureChainOptions& options,
                                 const StatusCallback& onStatus) {
    Sleeper& sleeper = *options.sleeper;
    PreLaunchResult result;
    report(onStatus, "Looking for Android emulator...");
    auto emulators = listAndroidEmulators();
    std::string serial;
    if (preferredSerial && !preferredSerial->empty()) {
        bool listed = emulators && std::any_of(emulators->begin(), emulators->end(),
                                               [&](const auto& e) { return e.serial == *preferredSerial; });
        if (listed) serial = *preferredSerial;
        else report(onStatus, "Emulator " + *preferredSerial + " not connected \u2014 choosing another");
    }
    if (serial.empty() && emulators && !emulators->empty()) serial = emulators->front().serial;
    if (serial.empty()) {
        report(onStatus, "Booting emulator...");
        auto booted = bootAndroidEmulator(sleeper);
        if (!booted) {
            report(onStatus, "No emulator found");
            return result;
        }
        serial = *booted;
    }
    result.serial = serial;
    result.success = true;
    report(onStatus, "Emulator: " + serial);

    std::error_code error;
    if (apkPath && fs::is_regular_file(*apkPath, error)) {
        report(onStatus, "Installing APK...");
        if (!installAPK(serial, *apkPath).succeeded) report(onStatus, "APK install failed");
    }
    report(onStatus, "Unlocking screen...");
    for (const auto& remote : std::vector<std::vector<std::string>> {{"input", "keyevent", "82"},
                                                                     {"input", "keyevent", "224"},
                                                                     {"wm", "dismiss-keyguard"},
                                                                     {"input", "swipe", "200", "900", "200", "300"},
                                                                     {"settings", "put", "system", "show_touches", "1"}})
        deviceShell(serial, remote, " 2>&1");
    sleeper.sleep(1s);

    report(onStatus, "Setting up Frida for Tessik network capture...");
    if (!ensureFridaServer(serial, options, onStatus)) {
        report(onStatus, "\u26A0\uFE0F Frida not available \u2014 launching " + packageName + " without Tessik injection");
        deviceShell(serial, {"am", "force-stop", packageName}, " 2>&1");
        sleeper.sleep(500ms);
        launchAndroidApp(serial, packageName);
        sleeper.sleep(2s);
        return result;
    }
    report(onStatus, "Starting Tessik bridge (injects network/log capture)...");
    result.bridgeProcess = startBridge(serial, packageName, options, onStatus);
    for (int check = 0; check < 6; ++check) {
        if (isCaptureFresh()) {
            report(onStatus, "\u2705 Tessik hooked \u2014 network logs + analytics events available");
            result.tessikHooked = true;
            return result;
        }
        sleeper.sleep(500ms);
    }
    report(onStatus, "\u26A0\uFE0F Frida ran but Tessik hook not confirmed \u2014 network logs may be unavailable");
    return result;
}

}  // namespace varnel::Devices
