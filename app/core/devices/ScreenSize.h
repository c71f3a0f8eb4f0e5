#pragma once

// A device's logical screen size, as the canvas measures it: a simulator's main-screen
// width, height and scale from `xcrun simctl getenv`, an Android device's `wm size` in
// pixels. Each command runs as an argument vector with a short limit; identifiers are
// checked first. A failed, slow or unreadable answer gives no size.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::ScreenSize {

inline constexpr std::chrono::milliseconds kProbeTimeout{3000};
// Longer answers are not a size.
inline constexpr std::size_t kMaxAnswerBytes = 1024;

struct LogicalSize {
    double width = 0;
    double height = 0;
    bool operator==(const LogicalSize&) const = default;
};

inline constexpr std::string_view kWidthVariable = "SIMULATOR_MAINSCREEN_WIDTH";
inline constexpr std::string_view kHeightVariable = "SIMULATOR_MAINSCREEN_HEIGHT";
inline constexpr std::string_view kScaleVariable = "SIMULATOR_MAINSCREEN_SCALE";

// {"xcrun", "simctl", "getenv", udid, variable}; none when the UDID is not valid.
std::optional<std::vector<std::string>> simulatorEnvArguments(const std::string& udid, std::string_view variable);
// {adb, "-s", serial, "shell", "wm", "size"}; none when the serial is not valid.
std::optional<std::vector<std::string>> wmSizeArguments(const std::string& adbPath, const std::string& serial);

// A decimal number filling the whole answer once spaces and line breaks are trimmed.
std::optional<double> parseDecimal(std::string_view answer);
// The simulator's size in points from its three answers: width and height divided by a
// scale above 0.
std::optional<LogicalSize> simulatorSize(std::string_view width, std::string_view height, std::string_view scale);
// "Physical size: 1080x2400": the size after the last colon (an override size listed after
// the physical one wins), in pixels.
std::optional<LogicalSize> parseWmSize(std::string_view answer);

// Runs an argument vector (PATH as the process runner's) within `limit`: its output when it
// exited with status 0 in valid UTF-8, nothing otherwise.
using CommandRunner =
    std::function<std::optional<std::string>(const std::vector<std::string>& arguments, std::chrono::milliseconds limit)>;
std::optional<std::string> runCommand(const std::vector<std::string>& arguments, std::chrono::milliseconds limit);

// Blocking: width, then height, then scale, each asked only when the one before answered.
std::optional<LogicalSize> measureSimulator(const std::string& udid, const CommandRunner& run = runCommand);
std::optional<LogicalSize> measureAndroid(const std::string& adbPath, const std::string& serial,
                                          const CommandRunner& run = runCommand);

}  // namespace varnel::ScreenSize
