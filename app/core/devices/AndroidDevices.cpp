/*
 * Runs adb, the emulator and the `android` tool, and turns their text into lists, serials and
 * yes-or-no answers. Commands for one device mostly take their line from AndroidTools, which
 * refuses a bad serial, and the text goes to the parsers, which run nothing themselves. Booting
 * tries the `android` tool first and the emulator program second; both start a detached process
 * and then poll the device list until something appears. Listings keep "could not ask" (nullopt)
 * apart from "nothing there" (an empty list).
 */
#include "core/devices/AndroidDevices.h"

#include "core/devices/AndroidCLI.h"
#include "core/devices/AndroidTools.h"
#include "core/devices/DetachedStart.h"
#include "core/platform/ShellQuote.h"
#include "common/Lines.h"
#include "common/Text.h"
#include "core/setup/SetupService.h"

#include "common/Process.h"

#include <algorithm>
#include <cctype>

namespace varnel::Devices {

namespace {

// `redirect` is appended unquoted so that the local shell acts on it: pass literals only, not
// outside text. A refused serial and a failed shell both give nullopt.
std::optional<std::string> deviceShell(const std::string& serial, const std::vector<std::string>& remote,
                                       const std::string& redirect, double timeout) {
    auto command = AndroidTools::adbShellCommand(serial, remote);
    return command ? SetupService::shell(*command + redirect, timeout) : std::nullopt;
}

// As deviceShell, but the arguments are adb's own and do not pass through "adb shell".
std::optional<std::string> deviceCommand(const std::string& serial, const std::vector<std::string>& arguments,
                                         const std::string& redirect, double timeout) {
    auto command = AndroidTools::adbCommand(serial, arguments);
    return command ? SetupService::shell(*command + redirect, timeout) : std::nullopt;
}

// Polls `adb devices` until a device shows, then waits for it to be ready.
std::optional<std::string> awaitDevice(Sleeper& sleeper) {
    // Sleeps before it asks, since the emulator has only just been started. With 30 polls of 2
    // seconds it waits about a minute, plus the time the adb calls take.
    for (int poll = 0; poll < kBootPolls; ++poll) {
        sleeper.sleep(std::chrono::seconds(2));
        auto devices = listAndroidEmulators();
        // A failed listing is treated like an empty one: the next poll asks again.
        if (devices && !devices->empty()) {
            // The answer is not looked at: after at most 30 seconds the serial is returned either
            // way.
            deviceCommand(devices->front().serial, {"wait-for-device"}, " 2>/dev/null", 30);
            return devices->front().serial;
        }
    }
    return std::nullopt;
}

// `line` with every "package:" taken out, also those that a removal joins together
// ("pacpackage:kage:x" is "x"): kept text is a stack that drops the prefix as soon as it ends
// with one, so a line of many prefixes costs one pass, not one search per prefix.
std::string withoutPackagePrefixes(std::string_view line) {
    constexpr std::string_view prefix = "package:";
    std::string kept;
    kept.reserve(line.size());
    // Each prefix ends with its colon: text goes over up to and with the next colon at once.
    for (std::size_t start = 0; start < line.size();) {
        // Without a further colon, find gives npos and min picks the last index, so the piece runs
        // to the end of the line. The loop is not entered for an empty line, so size() - 1 cannot
        // wrap.
        auto end = std::min(line.find(':', start), line.size() - 1) + 1;
        kept.append(line.substr(start, end - start));
        // One check per piece is enough, because a prefix can only be completed by the colon that
        // ends a piece. In "pacpackage:kage:x" the first piece leaves "pac", the second makes
        // "package:" and leaves nothing, and the third gives "x".
        if (std::string_view(kept).ends_with(prefix)) kept.resize(kept.size() - prefix.size());
        start = end;
    }
    return kept;
}

}  // namespace

Sleeper& realSleeper() {
    // One instance for the whole process, made at first use, so the returned reference stays valid
    // as a default argument.
    static RealSleeper sleeper;
    return sleeper;
}

std::vector<std::string> parseAdbDevices(std::string_view output) {
    std::vector<std::string> serials;
    for (auto raw : tessik::splitLines(output)) {
        std::string line(tessik::trimmedSpacesAndTabs(raw));
        auto tab = line.find('\t');
        // Drops the heading "List of devices attached" and blank lines, which have no tab.
        if (tab == std::string::npos) continue;
        std::string state = line.substr(tab + 1);
        // Cuts off further columns; without a second tab the whole rest is kept.
        // "emulator-5554\tdevice" is listed, "emulator-5554\toffline" is not.
        state = state.substr(0, state.find('\t'));
        if (state == "device") serials.push_back(line.substr(0, tab));
    }
    return serials;
}

std::vector<InstalledApp> parsePackageList(std::string_view output) {
    std::vector<InstalledApp> apps;
    for (auto line : tessik::splitLines(output)) {
        std::string package = tessik::trimmed(withoutPackagePrefixes(line));
        // The listing holds no readable label, so the package name fills both fields.
        if (!package.empty()) apps.push_back({package, package});
    }
    // Strings compare byte by byte, which for UTF-8 is code point order and does not depend on the
    // locale.
    std::stable_sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) { return a.displayName < b.displayName; });
    return apps;
}

bool isPlatformInstalled(std::string_view sdkList, int apiLevel) {
    std::string package = "platforms/android-" + std::to_string(apiLevel);
    // The separator right after the number keeps levels apart: a search for level 3 does not match
    // "platforms/android-34  installed". Two spaces or one tab are accepted.
    return sdkList.find(package + "  installed") != std::string_view::npos ||
           sdkList.find(package + "\tinstalled") != std::string_view::npos;
}

bool launchSucceeded(std::string_view monkeyOutput) {
    // Either failure text outranks the success line: output with both "Events injected: 1" and
    // "aborted" is a failed launch.
    return monkeyOutput.find("Events injected: 1") != std::string_view::npos &&
           monkeyOutput.find("aborted") == std::string_view::npos &&
           monkeyOutput.find("No activities found") == std::string_view::npos;
}

bool isADBAvailable() { return SetupService::isExecutableFile(AndroidTools::adbPath()); }

Listing<AndroidEmulator> listAndroidEmulators() {
    // Every poll runs these: without a shell.
    const std::string adb = AndroidTools::adbPath();
    auto output = SetupService::run({adb, "devices"}, 15);
    if (!output) return std::nullopt;
    std::vector<AndroidEmulator> emulators;
    for (const auto& serial : parseAdbDevices(*output)) {
        // The serial goes into the next command, so one that fails the check is left out of the
        // list and not asked for its name.
        if (!isValidSerial(serial)) continue;
        // The emulator console answers with the name and then a line "OK", so only the first line
        // counts: "Pixel_7\nOK" gives "Pixel_7". The second trim removes whitespace that the cut
        // leaves at the end.
        auto name = SetupService::run({adb, "-s", serial, "emu", "avd", "name"}, 15);
        std::string first = name ? tessik::trimmed(*name) : "";
        first = first.substr(0, first.find('\n'));
        first = tessik::trimmed(first);
        emulators.push_back({serial, first.empty() ? serial : first});
    }
    return emulators;
}

Listing<InstalledApp> listAndroidApps(const std::string& serial) {
    auto output = deviceShell(serial, {"pm", "list", "packages", "-3"}, " 2>/dev/null", 15);
    if (!output) return std::nullopt;
    return parsePackageList(*output);
}

bool ensureAndroidPlatform(int apiLevel, const StatusCallback& onStatus) {
    auto tool = androidCLIPath();
    if (!tool) return false;
    std::string package = "platforms/android-" + std::to_string(apiLevel);
    // A failed listing becomes an empty text, which reads as "not installed" and leads on to the
    // install.
    if (isPlatformInstalled(SetupService::shell(shq(*tool) + " sdk list 2>/dev/null", 10).value_or(""), apiLevel))
        return true;
    if (onStatus) onStatus("Installing Android SDK " + package + "...");
    auto output = SetupService::shell(shq(*tool) + " sdk install " + shq(package) + " 2>&1", 300);
    // Judged by the text: "error" in any letter case means failure, and so does getting no answer
    // from the shell.
    bool installed = output && tessik::asciiLowercased(*output).find("error") == std::string::npos;
    if (onStatus) onStatus(installed ? "Installed " + package : "Failed to install " + package);
    return installed;
}

std::optional<std::string> bootAndroidEmulatorViaCLI(Sleeper& sleeper) {
    auto tool = androidCLIPath();
    if (!tool) return std::nullopt;
    // The result is ignored, so a failed platform install does not stop the boot; the empty
    // callback means no progress is reported.
    ensureAndroidPlatform(34, {});
    if (!startDetached({*tool, "run"})) return std::nullopt;
    return awaitDevice(sleeper);
}

std::optional<std::string> bootAndroidEmulator(Sleeper& sleeper) {
    // Any failure there, including a device that did not show up in time, falls through to the
    // emulator program, so the two waits can add up.
    if (auto serial = bootAndroidEmulatorViaCLI(sleeper)) return serial;
    std::string emulator = AndroidTools::emulatorPath();
    if (!SetupService::isExecutableFile(emulator)) return std::nullopt;
    auto avds = SetupService::shell(shq(emulator) + " -list-avds 2>/dev/null", 15);
    if (!avds) return std::nullopt;
    auto lines = tessik::splitLines(*avds);
    // The first non-empty line names the virtual device to start; with none defined there is
    // nothing to boot.
    auto avd = std::find_if(lines.begin(), lines.end(), [](const auto& line) { return !line.empty(); });
    if (avd == lines.end()) return std::nullopt;
    // -no-snapshot-load makes it boot cold instead of resuming a saved state.
    if (!startDetached({emulator, "-avd", std::string(*avd), "-no-snapshot-load"})) return std::nullopt;
    return awaitDevice(sleeper);
}

ApkInstall installAPK(const std::string& serial, const std::string& apkPath, std::chrono::seconds timeout) {
    if (!isValidSerial(serial)) return {};
    tessik::ProcessRequest request;
    request.arguments = {AndroidTools::adbPath(), "-s", serial, "install", "-r", apkPath};
    request.environment = {{"PATH", SetupService::runnerSearchPath()}};
    request.errorStream = tessik::ErrorStream::MergedIntoOutput;
    request.timeout = timeout;
    request.maxOutputBytes = kMaxInstallOutputBytes;
    auto result = tessik::runProcess(request);
    // When adb could not be run at all, the output carries the runner's error message, so the user
    // still sees a reason.
    if (!result.ok()) return {false, false, result.error().message};
    ApkInstall install{false, result.value().timedOut, std::move(result.value().standardOutput)};
    // A time-out overrules the text, even if "Success" was already printed.
    install.succeeded = !install.timedOut && install.output.find("Success") != std::string::npos;
    return install;
}

bool launchAndroidApp(const std::string& serial, const std::string& packageName) {
    if (!isValidPackageName(packageName)) return false;
    // The final "1" asks for a single event, which is the count launchSucceeded looks for.
    // Standard error is merged in so that failure texts written there are seen as well.
    auto output = deviceShell(serial, {"monkey", "-p", packageName, "-c", "android.intent.category.LAUNCHER", "1"},
                              " 2>&1", 10);
    return output && launchSucceeded(*output);
}

}  // namespace varnel::Devices
