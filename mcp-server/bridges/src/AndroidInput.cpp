// The adb side of the simulator bridge: input and screenshots on the Android device.

#include "bridges/SimulatorBridge.h"

#include "Identifiers.h"
#include "common/Lines.h"
#include "common/Text.h"
#include "common/Base64.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

namespace tessik::bridges {
namespace {

// The comparison is strict: 100 bytes are refused, and 101 bytes go on to the signature check.
constexpr std::size_t kSmallestScreenshot = 101;  // anything shorter is an error message
// The eight bytes that open every PNG file. None of them is zero, so a view made from the literal
// keeps all eight.
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr const char* kNoDevice = "Error: no Android device";

// Looks the name up in lower case, so "Enter" and "enter" both give "66". A name outside the table
// comes back unchanged, in its own case, which lets callers pass a key number or a name such as
// KEYCODE_HOME. The result is therefore unchecked, and adbButton must run isValidKeyName on it.
std::string androidKey(const std::string& name) {
    static const std::map<std::string, std::string> kKeys = {
        {"home", "3"},       {"back", "4"},        {"menu", "82"},         {"enter", "66"}, {"return", "66"},
        {"volume_up", "24"}, {"volume_down", "25"}, {"power", "26"},        {"lock", "26"},
    };
    auto it = kKeys.find(asciiLowercased(name));
    return it == kKeys.end() ? name : it->second;
}

}  // namespace

// Returns nothing on success, otherwise the finished error text that the caller hands on as its
// answer. The serial goes in as it stands, so callers check it first. What follows "shell" is read
// by the device's shell, so free text has to be quoted before it gets here.
std::optional<std::string> SimulatorBridge::runAdbInput(const std::string& serial, std::vector<std::string> arguments) {
    std::vector<std::string> command{android_.adbPath().string(), "-s", serial};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // Error output is merged in because the failure text below is built from standardOutput alone;
    // without the merge, adb's own explanation would be missing from it.
    auto result = runner_.run({.arguments = std::move(command),
                               .errorStream = ErrorStream::MergedIntoOutput,
                               .timeout = settings_.commandTimeout});
    if (!result) return "Error: adb could not run: " + result.error().message;
    // Tested before succeeded() so that a timeout gets its own message and not the general failure
    // text.
    if (result->timedOut) return std::string("Error: adb timed out");
    if (!result->succeeded()) {
        auto output = trimmed(result->standardOutput);
        return "Error: adb failed" + (output.empty() ? "" : ": " + output);
    }
    return std::nullopt;
}

std::string SimulatorBridge::adbTap(std::optional<std::int64_t> x, std::optional<std::int64_t> y) {
    auto serial = androidSerial();
    if (!serial) return kNoDevice;
    if (!x || !y) return "Error: Android tap requires x,y coordinates";
    if (!isValidAndroidSerial(*serial)) return invalidField("androidSerial");
    auto failure = runAdbInput(*serial, {"shell", "input", "tap", std::to_string(*x), std::to_string(*y)});
    // Done before the failure check: a command that timed out or failed may still have reached the
    // device, so the cached screen can't be relied on either way.
    android_.invalidateScreenCache();
    if (failure) return *failure;
    return fmt::format("Tapped ({}, {})", *x, *y);
}

std::string SimulatorBridge::adbSwipe(std::int64_t startX, std::int64_t startY, std::int64_t endX, std::int64_t endY,
                                      std::optional<double> duration) {
    auto serial = androidSerial();
    if (!serial) return kNoDevice;
    if (!isValidAndroidSerial(*serial)) return invalidField("androidSerial");
    // Milliseconds, used when the caller gives no duration.
    std::int64_t milliseconds = 300;
    if (duration) {
        // Seconds become whole milliseconds, rounded toward zero: 0.25 gives 250 and 0.0015 gives
        // 1. NaN and infinity survive trunc and are caught by isfinite. The upper limit lies just
        // below 2^63 (about 9.22e18), so the cast that follows is always defined.
        double scaled = std::trunc(*duration * 1000);
        if (!std::isfinite(scaled) || scaled < 0 || scaled >= 9.2e18) return invalidField("duration");
        milliseconds = static_cast<std::int64_t>(scaled);
    }
    auto failure = runAdbInput(*serial, {"shell", "input", "swipe", std::to_string(startX), std::to_string(startY),
                                         std::to_string(endX), std::to_string(endY), std::to_string(milliseconds)});
    // As in adbTap, the cache is dropped even when the command reports a failure.
    android_.invalidateScreenCache();
    if (failure) return *failure;
    return fmt::format("Swiped ({},{}) → ({},{})", startX, startY, endX, endY);
}

std::string SimulatorBridge::adbType(const std::string& text) {
    auto serial = androidSerial();
    if (!serial) return kNoDevice;
    if (!isValidAndroidSerial(*serial)) return invalidField("androidSerial");
    // `input text` types "%s" as a space; the device's shell gets one single-quoted word,
    // so quotes, ";", "|", "$(...)" and backquotes are typed, never run.
    std::string escaped;
    // Spaces are replaced before quoting, so the quotes wrap the final word: "it's ok" becomes
    // it's%sok and then 'it'\''s%sok'.
    for (char c : text) escaped += c == ' ' ? std::string("%s") : std::string(1, c);
    auto failure = runAdbInput(*serial, {"shell", "input", "text", quotedForDeviceShell(escaped)});
    if (failure) return *failure;
    return "Typed: " + text;
}

std::string SimulatorBridge::adbButton(const std::string& name) {
    auto serial = androidSerial();
    if (!serial) return kNoDevice;
    if (!isValidAndroidSerial(*serial)) return invalidField("androidSerial");
    // The check runs on the translated key, not on the name. "volume_up" becomes "24" and passes;
    // "side-button" is not in the table, stays as it is and is refused for its dash. The answer
    // repeats the caller's name, not the key code.
    auto key = androidKey(name);
    if (!isValidKeyName(key)) return invalidField("buttonType");
    auto failure = runAdbInput(*serial, {"shell", "input", "keyevent", key});
    if (failure) return *failure;
    return "Pressed: " + name;
}

Screenshot SimulatorBridge::adbScreenshot() {
    auto serial = androidSerial();
    if (!serial) return {kNoDevice, std::nullopt};
    if (!isValidAndroidSerial(*serial)) return {invalidField("androidSerial"), std::nullopt};
    // The PNG comes straight from adb's standard output; no file, no shell redirection.
    auto result = runner_.run({.arguments = {android_.adbPath().string(), "-s", *serial, "exec-out", "screencap", "-p"},
                               .timeout = settings_.commandTimeout});
    // The result must be tested first, since the other conditions read through it. The error
    // stream is not merged in this request, as text mixed into the output would damage the image
    // bytes.
    if (!result || !result->succeeded() || result->standardOutput.size() < kSmallestScreenshot ||
        !result->standardOutput.starts_with(kPngSignature))
        return {"Android screenshot failed", std::nullopt};
    const auto& image = result->standardOutput;
    return {"Screenshot captured (" + std::to_string(image.size()) + " bytes)", base64Encode(image)};
}

}  // namespace tessik::bridges
