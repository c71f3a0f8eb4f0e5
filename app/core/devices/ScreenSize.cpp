/*
 * Turns the text answers of `xcrun simctl getenv` and `adb shell wm size` into a width and a
 * height. Each measure function builds an argument vector, passes it to a CommandRunner and parses
 * the output; a nullopt at any stage ends the measurement without a size. The argument builders
 * and parsers start no process, and the runner is a parameter, so the chain can be driven with
 * prepared answers. Nothing is kept between calls.
 */
#include "core/devices/ScreenSize.h"

#include "common/Process.h"
#include "core/platform/ShellQuote.h"
#include "common/Text.h"
#include "core/setup/SetupService.h"

#include <charconv>
#include <cmath>

namespace varnel::ScreenSize {

std::optional<std::vector<std::string>> simulatorEnvArguments(const std::string& udid, std::string_view variable) {
    if (!isValidUdid(udid)) return std::nullopt;
    return std::vector<std::string>{"xcrun", "simctl", "getenv", udid, std::string(variable)};
}

std::optional<std::vector<std::string>> wmSizeArguments(const std::string& adbPath, const std::string& serial) {
    if (!isValidSerial(serial) || adbPath.empty()) return std::nullopt;
    return std::vector<std::string>{adbPath, "-s", serial, "shell", "wm", "size"};
}

namespace {

// A decimal number that is the whole text. from_chars takes no "+" or blank; "inf" and
// "nan" are no size.
std::optional<double> wholeNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    double value = 0;
    // from_chars stops at the first character that does not fit and still reports success, so "3x"
    // would pass as 3 without the comparison of `end` below. The general format takes exponents
    // too: "1e3" is 1000.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> parseDecimal(std::string_view answer) {
    if (answer.size() > kMaxAnswerBytes) return std::nullopt;
    return wholeNumber(tessik::trimmed(answer));
}

std::optional<LogicalSize> simulatorSize(std::string_view width, std::string_view height, std::string_view scale) {
    auto w = parseDecimal(width);
    auto h = parseDecimal(height);
    auto s = parseDecimal(scale);
    // The scale is checked before it divides. Answers of "1179", "2556" and "3" give 393 by 852
    // points.
    if (!w || !h || !s || *s <= 0) return std::nullopt;
    return LogicalSize{*w / *s, *h / *s};
}

std::optional<LogicalSize> parseWmSize(std::string_view answer) {
    if (answer.size() > kMaxAnswerBytes) return std::nullopt;
    // For "Physical size: 1080x2400" followed by "Override size: 720x1600", the text after the
    // last colon is "720x1600". An answer without a colon is tried whole.
    auto colon = answer.rfind(':');
    auto size = tessik::trimmed(colon == std::string_view::npos ? answer : answer.substr(colon + 1));
    auto x = size.find('x');
    if (x == std::string::npos || size.find('x', x + 1) != std::string::npos) return std::nullopt;
    // Only the outer ends were trimmed, and wholeNumber takes no blanks, so "1080 x 2400" gives no
    // size.
    auto width = wholeNumber(std::string_view(size).substr(0, x));
    auto height = wholeNumber(std::string_view(size).substr(x + 1));
    if (!width || !height) return std::nullopt;
    return LogicalSize{*width, *height};
}

std::optional<std::string> runCommand(const std::vector<std::string>& arguments, std::chrono::milliseconds limit) {
    tessik::ProcessRequest request;
    request.arguments = arguments;
    request.environment["PATH"] = SetupService::runnerSearchPath();
    request.timeout = limit;
    auto result = tessik::runProcess(request);
    // A run without a result, an unsuccessful exit and invalid UTF-8 all look the same to the
    // caller: no answer.
    if (!result || !result->succeeded() || !tessik::isValidUtf8(result->standardOutput)) return std::nullopt;
    return std::move(result->standardOutput);
}

std::optional<LogicalSize> measureSimulator(const std::string& udid, const CommandRunner& run) {
    std::string answers[3];
    std::string_view variables[3] = {kWidthVariable, kHeightVariable, kScaleVariable};
    for (int i = 0; i < 3; ++i) {
        // An invalid UDID returns here on the first pass, before anything has run. Three answers
        // at kProbeTimeout each allow about 9 seconds in total.
        auto arguments = simulatorEnvArguments(udid, variables[i]);
        if (!arguments) return std::nullopt;
        auto answer = run(*arguments, kProbeTimeout);
        if (!answer) return std::nullopt;
        answers[i] = std::move(*answer);
    }
    return simulatorSize(answers[0], answers[1], answers[2]);
}

std::optional<LogicalSize> measureAndroid(const std::string& adbPath, const std::string& serial, const CommandRunner& run) {
    auto arguments = wmSizeArguments(adbPath, serial);
    if (!arguments) return std::nullopt;
    auto answer = run(*arguments, kProbeTimeout);
    return answer ? parseWmSize(*answer) : std::nullopt;
}

}  // namespace varnel::ScreenSize
