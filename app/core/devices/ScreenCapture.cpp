#include "core/devices/ScreenCapture.h"

#include "core/devices/AndroidCLI.h"
#include "core/devices/AndroidTools.h"
#include "core/platform/AppPaths.h"
#include "core/platform/ScratchFolder.h"
#include "core/platform/ShellQuote.h"
#include "core/setup/SetupService.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel::ScreenCapture {
namespace {

tessik::ProcessRequest request(std::vector<std::string> arguments) {
    tessik::ProcessRequest request;
    request.arguments = std::move(arguments);
    request.environment = {{"PATH", SetupService::runnerSearchPath()}};
    request.timeout = kCommandTimeout;
    request.maxOutputBytes = kMaxFrameBytes;
    return request;
}

// Runs a command that writes its frame to a file of a fresh private folder; the file's bytes.
std::string captureToFile(const Tools& tools, const std::function<std::vector<std::string>(const std::filesystem::path&)>& arguments) {
    ScratchFolder folder(tools.tmpDir(), "capture");
    if (!folder.ok()) return {};
    auto frame = folder.path() / "frame.png";
    // Success is judged by the file alone, whatever the exit status.
    (void)tools.run(request(arguments(frame)));
    return readBoundedFile(frame, kMaxFrameBytes).value_or(std::string());
}

std::string captureFromOutput(const Tools& tools, std::vector<std::string> arguments) {
    auto result = tools.run(request(std::move(arguments)));
    if (!result.ok() || result.value().outputTooLarge) return {};
    return std::move(result).value().standardOutput;
}

}  // namespace

Tools systemTools() {
    return {
        .run = tessik::runProcess,
        .androidCLIPath = [] { return Devices::androidCLIPath(); },
        .adbPath = [] { return AndroidTools::adbPath(); },
        .tmpDir = [] { return AppPaths::tmpDir(); },
    };
}

std::vector<std::string> simulatorArguments(const std::string& udid, const std::filesystem::path& file) {
    return {"xcrun", "simctl", "io", udid, "screenshot", file.string()};
}

std::vector<std::string> androidCLIArguments(const std::string& cli, const std::string& serial,
                                             const std::filesystem::path& file) {
    return {cli, "screen", "capture", "--device", serial, "-o", file.string()};
}

std::vector<std::string> adbArguments(const std::string& adb, const std::string& serial) {
    return {adb, "-s", serial, "exec-out", "screencap", "-p"};
}

std::string capture(const Tools& tools, const std::string& deviceId, bool isAndroid) {
    if (!isAndroid) {
        if (!isValidUdid(deviceId)) return {};
        return captureToFile(tools, [&](const auto& file) { return simulatorArguments(deviceId, file); });
    }
    if (!isValidSerial(deviceId)) return {};
    if (auto cli = tools.androidCLIPath()) {
        auto frame = captureToFile(tools, [&](const auto& file) { return androidCLIArguments(*cli, deviceId, file); });
        if (frame.size() > kMinToolFrameBytes) return frame;
    }
    return captureFromOutput(tools, adbArguments(tools.adbPath(), deviceId));
}

std::optional<std::string> readBoundedFile(const std::filesystem::path& file, std::size_t limit) {
    int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) <= limit) {
        std::string data;
        char buffer[65536];
        bool failed = false;
        while (true) {
            ssize_t count = ::read(fd, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) { failed = true; break; }
            if (count == 0) break;
            data.append(buffer, static_cast<std::size_t>(count));
            if (data.size() > limit) { failed = true; break; }  // grew while we read
        }
        if (!failed) bytes = std::move(data);
    }
    ::close(fd);
    return bytes;
}

}  // namespace varnel::ScreenCapture
