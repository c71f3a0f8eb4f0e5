/*
 * Carries out simulator actions such as tap, swipe and typing by running the AXe command line
 * program, and hands tap, swipe and button to their adb counterparts while an Android serial is
 * set. A simulator action gets its device from resolveUDID, builds an argument list and passes it
 * to runAxe, which turns the finished process into answer text. The session defaults, and the two
 * fields that record how and when the simulator was found, are shared between calls and guarded by
 * mutex_. The device listing runs with that lock released, so resolveUDID checks the shared state
 * again afterwards. Failures come back as text for the caller, not as exceptions.
 */
#include "bridges/SimulatorBridge.h"

#include "Identifiers.h"
#include "Log.h"
#include "common/Lines.h"
#include "common/Text.h"
#include "common/Paths.h"
#include "common/QuotedText.h"
#include "common/ShippedLayout.h"

#include <fmt/format.h>

#include <algorithm>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>

namespace tessik::bridges {
namespace {

using namespace std::chrono_literals;

// The regular-file test is needed because folders usually carry the execute bit too and would pass
// access() alone. stat() follows links, so a link to an executable counts.
bool isExecutableFile(const std::filesystem::path& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// An override that is not an executable file gives an empty path; the shipped copy is not tried in
// its place, so a mistyped setting shows up as AXe missing.
std::filesystem::path locateAxe(const SimulatorBridgeSettings& settings) {
    // Never a bare "axe": that would run whatever lies in the working folder.
    if (settings.axeOverride) return isExecutableFile(*settings.axeOverride) ? *settings.axeOverride : "";
    // The folder of the executable wins over its parent: started from /opt/t/bin, the search looks
    // under /opt/t/bin first and then under /opt/t/bin/.. for the same relative path.
    for (auto candidate : {settings.executableDirectory / shipped::kAxe, settings.executableDirectory / ".." / shipped::kAxe}) {
        if (isExecutableFile(candidate)) return candidate;
    }
    return {};
}

// "--name value", or "--name=value" when the value starts with "-", so AXe can only read
// it as the value (a label "--help" must not ask for AXe's help).
void appendOption(std::vector<std::string>& arguments, const std::string& name, const std::string& value) {
    // A label "-5" becomes the single argument "--label=-5", while "OK" becomes the two arguments
    // "--label" and "OK".
    if (value.starts_with("-"))
        arguments.push_back(name + "=" + value);
    else
        arguments.insert(arguments.end(), {name, value});
}

// Rounds to one digit and keeps the zero: 1.26 gives "1.3" and 2 gives "2.0".
std::string oneDecimal(double value) { return fmt::format("{:.1f}", value); }

// Ties a JSON key to the SessionDefaults member it sets, so setDefaults can check and store the
// keys in loops. A null isValid means that any string is accepted.
struct DefaultKey {
    const char* name;
    std::optional<std::string> SessionDefaults::*field;
    bool (*isValid)(std::string_view);
};

// The order matters when several values are bad: setDefaults stops at the first one, so a wrong
// simulatorId is reported before a wrong bundleId.
const DefaultKey kDefaultKeys[] = {
    {"simulatorId", &SessionDefaults::simulatorId, isValidUdid},
    {"bundleId", &SessionDefaults::bundleId, isValidBundleId},
    {"scheme", &SessionDefaults::scheme, nullptr},
    {"projectPath", &SessionDefaults::projectPath, nullptr},
    {"workspacePath", &SessionDefaults::workspacePath, nullptr},
    {"androidSerial", &SessionDefaults::androidSerial, isValidAndroidSerial},
};

}  // namespace

// Collects the paths the bridge depends on. The error codes keep a failed path lookup from
// throwing; a directory that cannot be found this way keeps its initial value.
SimulatorBridgeSettings SimulatorBridgeSettings::fromEnvironment(const char* argv0) {
    SimulatorBridgeSettings settings;
    std::error_code error;
    // The folder of the path it was started by, links left as they are: a Bundled/ beside
    // a link to TessikMCP belongs to that link. A bare name was found on PATH, so the
    // folder is that of the executable itself.
    if (argv0 && std::filesystem::path(argv0).has_parent_path()) {
        // Made absolute now, so a later change of the working folder does not matter: "bin/server"
        // started in /work gives /work/bin.
        settings.executableDirectory = std::filesystem::absolute(argv0, error).parent_path();
    } else if (auto self = std::filesystem::read_symlink("/proc/self/exe", error); !error) {
        settings.executableDirectory = self.parent_path();
    }
    settings.homeDirectory = homeDir();
    settings.temporaryDirectory = tmpDir();
    // A variable that is set but empty counts as not set, so the shipped AXe is still looked for.
    if (const char* axe = std::getenv("TESSIK_AXE_PATH"); axe && *axe) settings.axeOverride = axe;
    return settings;
}

// locateAxe reads the member settings_, since the parameter has already been moved from. Members
// are initialized in the order of their declaration, so the class must declare settings_ before
// axePath_.
SimulatorBridge::SimulatorBridge(CommandRunner& runner, AndroidCapture& android, const Clock& clock,
                                 SimulatorBridgeSettings settings)
    : runner_(runner), android_(android), clock_(clock), settings_(std::move(settings)), axePath_(locateAxe(settings_)) {
    if (!axePath_.empty()) {
        // runAxe passes this folder to AXe in DYLD_FRAMEWORK_PATH; it stays empty when AXe was not
        // found, and runAxe then returns before using it.
        frameworksPath_ = axePath_.parent_path() / "Frameworks";
        logLine("AXe found at: " + axePath_.string());
    } else {
        logLine("WARNING: AXe not found — simulator tools will be unavailable");
    }
}

// --- Session defaults ---

std::string SimulatorBridge::setDefaults(const json::Json& arguments) {
    if (!arguments.is_object()) return "Error: invalid arguments";
    // Every value is checked before the first one is stored, so a call with a good simulatorId and
    // a bad bundleId changes nothing. Empty strings pass, because they ask for the key to be
    // cleared.
    for (const auto& key : kDefaultKeys) {
        auto it = arguments.find(key.name);
        if (it == arguments.end() || !it->is_string() || !key.isValid) continue;
        auto value = it->get<std::string>();
        if (!value.empty() && !key.isValid(value)) return invalidField(key.name);
    }

    // Held to the end of the method, so the answer lists exactly the state this call left behind,
    // without changes from another thread.
    std::lock_guard lock(mutex_);
    for (const auto& key : kDefaultKeys) {
        auto it = arguments.find(key.name);
        if (it == arguments.end()) continue;
        auto& field = defaults_.*key.field;
        // A null or empty value clears the key, so a long-lived server can leave Android mode.
        if (it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty())) {
            field.reset();
        } else if (it->is_string()) {
            field = it->get<std::string>();
        } else {
            // A value of another type, such as a number, leaves the stored default as it was and
            // also skips the reset of simulatorWasFound_ below.
            continue;
        }
        // Marks the id as the caller's choice. resolveUDID then returns it without asking whether
        // that simulator is booted, and does not replace it with one it finds itself.
        if (key.field == &SessionDefaults::simulatorId) simulatorWasFound_ = false;
    }

    std::vector<std::string> pairs;
    auto list = [&pairs](const char* name, const std::optional<std::string>& value) {
        if (value) pairs.push_back(quotedLiteral(name) + ": " + quotedLiteral(*value));
    };
    list("simulatorId", defaults_.simulatorId);
    list("bundleId", defaults_.bundleId);
    list("scheme", defaults_.scheme);
    list("androidSerial", defaults_.androidSerial);
    // The mode is not stored anywhere: it follows from the serial, just as isAndroidMode derives
    // it.
    if (defaults_.androidSerial) list("mode", std::string("android"));
    if (pairs.empty()) return "Defaults updated: [:]";
    std::string joined;
    for (const auto& pair : pairs) joined += (joined.empty() ? "" : ", ") + pair;
    return "Defaults updated: [" + joined + "]";
}

// Works on a copy from defaults(), so the lock is not held while the text is built.
std::string SimulatorBridge::showDefaults() const {
    auto current = defaults();
    std::vector<std::string> lines{"Session defaults:"};
    if (current.simulatorId) lines.push_back("  simulatorId: " + *current.simulatorId);
    if (current.bundleId) lines.push_back("  bundleId: " + *current.bundleId);
    if (current.scheme) lines.push_back("  scheme: " + *current.scheme);
    // One line means that only the heading is there.
    if (lines.size() == 1) lines.push_back("  (none set)");
    return joinLines(lines);
}

// Returns a copy: a reference would be read after the lock is gone.
SessionDefaults SimulatorBridge::defaults() const {
    std::lock_guard lock(mutex_);
    return defaults_;
}

bool SimulatorBridge::isAndroidMode() const { return androidSerial().has_value(); }

std::optional<std::string> SimulatorBridge::androidSerial() const {
    std::lock_guard lock(mutex_);
    return defaults_.androidSerial;
}

// --- Commands ---

Result<ProcessResult> SimulatorBridge::runCommand(std::vector<std::string> arguments, std::chrono::milliseconds timeout) {
    // A timeout of zero or less means no limit. The error stream is merged into the output, so
    // callers find error messages in the same text.
    return runner_.run({.arguments = std::move(arguments),
                        .errorStream = ErrorStream::MergedIntoOutput,
                        .timeout = timeout > 0ms ? std::optional(timeout) : std::nullopt});
}

// Gives no value when the command could not start, timed out or wrote invalid UTF-8. The exit
// status is not looked at, so a command that ran and failed still returns what it printed.
std::optional<std::string> SimulatorBridge::runTool(std::vector<std::string> arguments, std::chrono::milliseconds timeout) {
    auto result = runCommand(std::move(arguments), timeout);
    if (!result || result->timedOut || !isValidUtf8(result->standardOutput)) return std::nullopt;
    return trimmed(result->standardOutput);
}

// No value means the listing failed or could not be read; an empty list means it was read and held
// no usable device.
std::optional<std::vector<std::string>> SimulatorBridge::bootedSimulators() {
    auto output = runTool({"xcrun", "simctl", "list", "devices", "booted", "-j"}, settings_.commandTimeout);
    if (!output) return std::nullopt;
    auto parsed = json::parse(*output);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    auto devices = parsed->find("devices");
    if (devices == parsed->end() || !devices->is_object()) return std::nullopt;
    // The first device of each runtime, in the listing's order.
    std::vector<std::string> booted;
    for (const auto& [runtime, list] : devices->items()) {
        if (!list.is_array() || list.empty() || !list.front().is_object()) continue;
        auto udid = list.front().find("udid");
        // The id ends up in AXe's arguments, so one of an unexpected form is dropped. The next
        // device of the same runtime is not tried in its place.
        if (udid != list.front().end() && udid->is_string() && isValidUdid(udid->get<std::string>()))
            booted.push_back(udid->get<std::string>());
    }
    return booted;
}

// An id set by the caller is returned as it is. One found here is reused until
// simulatorRecheckInterval has passed and is then checked against a new listing. The first lock
// has its own block because bootedSimulators runs a process, and other threads should not wait for
// that.
std::optional<std::string> SimulatorBridge::resolveUDID() {
    {
        std::lock_guard lock(mutex_);
        if (defaults_.simulatorId &&
            (!simulatorWasFound_ || clock_.now() - simulatorCheckedAt_ < settings_.simulatorRecheckInterval))
            return defaults_.simulatorId;
    }
    auto booted = bootedSimulators();

    std::lock_guard lock(mutex_);
    if (defaults_.simulatorId && !simulatorWasFound_) return defaults_.simulatorId;  // set meanwhile
    // A failed listing is treated like an empty one: with either, no device is known to be booted.
    if (!booted || booted->empty()) {
        // The simulator found earlier has gone: forget it rather than act on it.
        if (simulatorWasFound_) defaults_.simulatorId.reset();
        simulatorWasFound_ = false;
        return std::nullopt;
    }
    // A found simulator is kept while it stays booted, even if it is no longer first: with B
    // stored, the listing A, B keeps B, and the listing A alone switches to A.
    bool stillBooted = defaults_.simulatorId && std::find(booted->begin(), booted->end(), *defaults_.simulatorId) != booted->end();
    if (!stillBooted) defaults_.simulatorId = booted->front();
    simulatorWasFound_ = true;
    // Taken after the listing, so a slow listing does not use up part of the interval.
    simulatorCheckedAt_ = clock_.now();
    return defaults_.simulatorId;
}

// --- AXe ---

bool SimulatorBridge::isAxeAvailable() const { return isExecutableFile(axePath_); }

// Returns AXe's trimmed output, "OK" if a successful run printed nothing, or a text that starts
// with "Error:".
std::string SimulatorBridge::runAxe(std::vector<std::string> arguments) {
    if (axePath_.empty()) return "Error: AXe not found";
    // AXe's own frameworks come first in the search path, and an inherited value follows after a
    // colon, so the shipped ones win when both have the same name.
    std::string frameworks = frameworksPath_.string();
    if (const char* inherited = std::getenv("DYLD_FRAMEWORK_PATH"); inherited && *inherited)
        frameworks += std::string(":") + inherited;

    arguments.insert(arguments.begin(), axePath_.string());
    auto result = runner_.run({.arguments = std::move(arguments),
                               .environment = {{"DYLD_FRAMEWORK_PATH", frameworks}},
                               .timeout = settings_.axeTimeout});
    if (!result) return "Error: " + result.error().message;
    if (result->timedOut) return "Error: AXe timed out";
    // Output that is not valid UTF-8 is treated as empty, so a successful run then answers "OK".
    auto text = [](const std::string& stream) { return isValidUtf8(stream) ? trimmed(stream) : std::string(); };
    auto output = text(result->standardOutput);
    // exitStatus holds no value when a signal ended the process; comparing that with 0 is false,
    // so such a run goes on to the error path.
    if (result->exitStatus == 0) return output.empty() ? "OK" : output;
    auto error = text(result->standardError);
    auto message = error.empty() ? output : error;
    // AXe says "Error: ..." itself: one prefix is enough.
    while (message.starts_with("Error:") || message.starts_with("error:")) message = trimmed(message.substr(6));
    if (message.empty())
        return result->exitStatus ? "Error: AXe failed with exit status " + std::to_string(*result->exitStatus)
                                  : std::string("Error: AXe ended by a signal");
    return "Error: " + message;
}

std::string SimulatorBridge::tap(std::optional<std::int64_t> x, std::optional<std::int64_t> y,
                                 const std::optional<std::string>& label, const std::optional<std::string>& id,
                                 std::optional<double> postDelay) {
    // Read once, so the log line and the choice of branch agree even if another thread changes the
    // defaults in between.
    auto serial = androidSerial();
    logLine(fmt::format("tap called. isAndroidMode={}, androidSerial={}", serial ? "true" : "false", serial.value_or("nil")));
    if (serial) return adbTap(x, y);

    auto udid = resolveUDID();
    if (!udid) return "Error: no simulator configured";
    std::vector<std::string> arguments{"tap", "--udid", *udid};
    // Coordinates win over a label, and a label over an id. An x without a y does not count as
    // coordinates, so the label or id is used if there is one.
    if (x && y) {
        arguments.insert(arguments.end(), {"-x", std::to_string(*x), "-y", std::to_string(*y)});
    } else if (label) {
        appendOption(arguments, "--label", *label);
    } else if (id) {
        appendOption(arguments, "--id", *id);
    } else {
        return "Error: provide x+y coordinates or label or id";
    }
    if (postDelay) arguments.insert(arguments.end(), {"--post-delay", oneDecimal(*postDelay)});
    return runAxe(std::move(arguments));
}

std::string SimulatorBridge::swipe(std::int64_t startX, std::int64_t startY, std::int64_t endX, std::int64_t endY,
                                   std::optional<double> duration) {
    // Both branches take the duration in seconds; adbSwipe converts it to the milliseconds that
    // adb expects.
    if (isAndroidMode()) return adbSwipe(startX, startY, endX, endY, duration);
    auto udid = resolveUDID();
    if (!udid) return "Error: no simulator configured";
    std::vector<std::string> arguments{"swipe",       "--udid",  *udid,         "--start-x", std::to_string(startX),
                                       "--start-y",   std::to_string(startY), "--end-x", std::to_string(endX),
                                       "--end-y",     std::to_string(endY)};
    if (duration) arguments.insert(arguments.end(), {"--duration", oneDecimal(*duration)});
    return runAxe(std::move(arguments));
}

std::string SimulatorBridge::button(const std::string& name, std::optional<double> duration) {
    if (isAndroidMode()) return adbButton(name);
    // Checked only on the simulator side, since adbButton has its own rules and also takes key
    // names such as KEYCODE_CAMERA. It comes before resolveUDID, so a bad name does not cost a
    // device listing.
    if (!isValidButtonName(name)) return invalidField("buttonType");
    auto udid = resolveUDID();
    if (!udid) return "Error: no simulator configured";
    std::vector<std::string> arguments{"button", name, "--udid", *udid};
    if (duration) arguments.insert(arguments.end(), {"--duration", oneDecimal(*duration)});
    return runAxe(std::move(arguments));
}

// Shows the two argument orders: "hi" is sent as type hi --udid U, and "-5" as type --udid U --
// -5, where the option has to come before the "--".
std::string SimulatorBridge::typeText(const std::string& text) {
    auto udid = resolveUDID();
    if (!udid) return "Error: no simulator configured";
    // Text that starts with "-" would read as an option: after "--" it can only be the text.
    if (text.starts_with("-")) return runAxe({"type", "--udid", *udid, "--", text});
    return runAxe({"type", text, "--udid", *udid});
}

std::string SimulatorBridge::touch(std::int64_t x, std::int64_t y, bool down, bool up, std::optional<double> delay) {
    auto udid = resolveUDID();
    if (!udid) return "Error: no simulator configured";
    std::vector<std::string> arguments{"touch", "-x", std::to_string(x), "-y", std::to_string(y), "--udid", *udid};
    // The two flags are independent, so one call can press, release or do both.
    if (down) arguments.push_back("--down");
    if (up) arguments.push_back("--up");
    if (delay) arguments.insert(arguments.end(), {"--delay", oneDecimal(*delay)});
    return runAxe(std::move(arguments));
}

std::string SimulatorBridge::describeUI() {
    auto udid = resolveUDID();
    if (!udid) return "Error: no simulator configured";
    return runAxe({"describe-ui", "--udid", *udid});
}

}  // namespace tessik::bridges
