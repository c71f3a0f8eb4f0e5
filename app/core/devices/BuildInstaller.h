#pragma once

// Installs a build the user picked on the selected device: an .app or an .ipa on a
// simulator (`xcrun simctl install`), an .apk on an Android device (adb). Commands run from
// argument vectors with a 120-second limit that ends their whole group. An .ipa is unpacked
// into a private folder first; no entry may leave it, and entries and bytes are bounded.

#include "common/Process.h"
#include "common/Result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::BuildInstaller {

inline constexpr std::chrono::seconds kInstallTimeout{120};
inline constexpr std::size_t kMaxIpaEntries = 50'000;
inline constexpr std::uint64_t kMaxIpaBytes = 4'000'000'000;  // unpacked
// The last lines of a command's output shown with a failure.
inline constexpr std::size_t kLastOutputLines = 12;

enum class BuildKind { app, ipa, apk, unknown };
// By extension, in any letter case.
BuildKind kindOf(const std::filesystem::path& build);

// The build a picked path stands for: itself, or, for a file picked inside an .app bundle
// (a folder here, which a file panel cannot return), the nearest enclosing bundle.
std::filesystem::path resolveBuild(const std::filesystem::path& picked);

struct InstallResult {
    bool succeeded = false;
    std::string message;     // one line for the user
    std::string lastOutput;  // the command's last lines, when it ran
};

// The outside world, blocking; tests put stand-ins in its place.
struct Tools {
    std::function<tessik::Result<tessik::ProcessResult>(const tessik::ProcessRequest&)> run;
    // Android: adb's install of an .apk with its output.
    std::function<InstallResult(const std::string& serial, const std::string& apk)> installAPK;
    std::function<std::filesystem::path()> tmpDir;
};
Tools systemTools();

std::vector<std::string> simulatorInstallArguments(const std::string& udid, const std::filesystem::path& app);

// Blocking: installs the build `picked` stands for on the device (a simulator UDID or an
// adb serial).
InstallResult install(const Tools& tools, const std::string& deviceId, bool isAndroid,
                      const std::filesystem::path& picked);

struct UnpackLimits {
    std::size_t maxEntries = kMaxIpaEntries;
    std::uint64_t maxBytes = kMaxIpaBytes;
};
// Unpacks the zip archive at `archive` into `folder` (which exists and is empty): refuses
// the whole archive at an entry that would leave the folder ("..", an absolute name, a
// link), past `maxEntries` entries or past `maxBytes` bytes written.
tessik::Result<void> unpackArchive(const std::filesystem::path& archive, const std::filesystem::path& folder,
                                   const UnpackLimits& limits = {});
// The same from bytes in memory.
tessik::Result<void> unpackArchiveData(std::string_view data, const std::filesystem::path& folder,
                                       const UnpackLimits& limits = {});
// The first "Payload/<name>.app" folder of an unpacked .ipa.
std::optional<std::filesystem::path> findPayloadApp(const std::filesystem::path& folder);

// The last `lines` lines of `output`, without trailing blank lines.
std::string lastLines(std::string_view output, std::size_t lines = kLastOutputLines);

}  // namespace varnel::BuildInstaller
