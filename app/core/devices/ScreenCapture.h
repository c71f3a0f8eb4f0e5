#pragma once

// One screenshot of a device, for the phone mirror and the picker's thumbnails. No shell and
// no predictable file: adb's frame comes from its standard output; the simulator's and the
// Android command-line tool's go to a fresh file in a private folder, which is read and
// removed. The UDID or serial is checked before any command runs.

#include "common/Process.h"
#include "common/Result.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnel::ScreenCapture {

inline constexpr std::size_t kMaxFrameBytes = 50'000'000;
// The Android tool's file is used when it holds more than this; else adb is asked.
inline constexpr std::size_t kMinToolFrameBytes = 999;
inline constexpr std::chrono::milliseconds kCommandTimeout{4000};

// The outside world, blocking; tests put a recording runner in its place.
struct Tools {
    std::function<tessik::Result<tessik::ProcessResult>(const tessik::ProcessRequest&)> run;
    std::function<std::optional<std::string>()> androidCLIPath;
    std::function<std::string()> adbPath;
    // Where the private capture folders are made.
    std::function<std::filesystem::path()> tmpDir;
};
Tools systemTools();

std::vector<std::string> simulatorArguments(const std::string& udid, const std::filesystem::path& file);
std::vector<std::string> androidCLIArguments(const std::string& cli, const std::string& serial,
                                             const std::filesystem::path& file);
std::vector<std::string> adbArguments(const std::string& adb, const std::string& serial);

// The bytes of one frame of the device; empty when no command gave any (or the id is not
// a valid UDID or serial). On Android the tool's frame of 999 bytes or fewer is dropped and
// adb asked in the same capture.
std::string capture(const Tools& tools, const std::string& deviceId, bool isAndroid);

// A regular file's bytes, not following a link at its name, at most `limit` bytes; none
// when it is missing, not regular or larger.
std::optional<std::string> readBoundedFile(const std::filesystem::path& file, std::size_t limit);

}  // namespace varnel::ScreenCapture
