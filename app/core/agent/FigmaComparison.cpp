/*
 * Compares a simulator screenshot with a design frame that the Claude CLI fetches, and publishes
 * the outcome as observable state. `compare` runs the steps in order on the calling thread:
 * screenshot, link check, frame, pixel difference. Each of its returns goes through `finish`,
 * which clears the busy flag. State changes happen under the mutex and the change signal follows
 * once it is free. Both images travel through files in a scratch folder that are checked and
 * size-limited before decoding.
 */
#include "core/agent/FigmaComparison.h"
#include "common/Text.h"

#include "core/platform/AppPaths.h"
#include "core/platform/ScratchFolder.h"
#include "core/platform/AtomicWriter.h"
#include "core/setup/SetupService.h"

#include "common/Process.h"
#include "common/Uuid.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Far above any screenshot or design frame.
constexpr std::size_t kMaxImageBytes = 64 * 1024 * 1024;

constexpr std::string_view kFrameFileName = "varnel_figma_frame.png";

// The file's bytes, made private first (the writer's umask decided its mode); none when it
// is not a regular file or is too large.
std::optional<tessik::Bytes> readPrivately(const fs::path& path) {
    struct stat info {};
    // `lstat` does not follow links, so a symbolic link fails the regular-file test instead of
    // leading to its target.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    ::chmod(path.c_str(), 0600);
    auto text = readWholeFile(path, kMaxImageBytes);
    if (!text) return std::nullopt;
    return tessik::bytesFromString(*text);
}

// The cast is needed because `isalnum` is undefined for negative values, which a plain `char` can
// hold.
bool isHostCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'; }

bool isUrlCharacter(char c) {
    if (std::isalnum(static_cast<unsigned char>(c))) return true;
    return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

}  // namespace

// Accepts only https links to a design or file page on figma.com or a subdomain. The link is later
// written into the CLI's prompt, so spaces, line breaks and quotation marks are refused, apart
// from the single quote, which URLs allow.
bool isFigmaDesignLink(std::string_view url) {
    constexpr std::string_view kScheme = "https://";
    if (url.size() > 2048 || !url.starts_with(kScheme)) return false;
    if (!std::all_of(url.begin(), url.end(), isUrlCharacter)) return false;
    auto rest = url.substr(kScheme.size());
    auto slash = rest.find('/');
    if (slash == std::string_view::npos) return false;
    auto host = tessik::asciiLowercased(rest.substr(0, slash));
    // Excludes "@" and ":", so a user name or port before the first slash makes the link invalid.
    if (host.empty() || !std::all_of(host.begin(), host.end(), isHostCharacter)) return false;
    if (host != "figma.com" && !host.ends_with(".figma.com")) return false;
    auto path = rest.substr(slash);
    // Something must follow the second slash: "/design/" has 8 characters and its second slash is
    // at index 7, so the size must exceed 8.
    return (path.starts_with("/design/") || path.starts_with("/file/")) && path.size() > path.find('/', 1) + 1;
}

// Compares at the app image's size, which is also the size of the difference image. Buffers that
// do not hold 4 bytes per pixel give an empty result without an image, because the row pointers
// below rely on that layout.
PixelDiff compareBitmaps(const tessik::RgbaImage& app, const tessik::RgbaImage& frame) {
    PixelDiff diff;
    const std::uint32_t width = app.width, height = app.height;
    if (app.rgba.size() != std::size_t{width} * height * 4 || frame.rgba.size() != std::size_t{frame.width} * frame.height * 4)
        return diff;
    tessik::RgbaImage image{width, height, std::vector<std::uint8_t>(app.rgba.size())};
    std::int64_t mismatches = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* a = &app.rgba[std::size_t{y} * width * 4];
        // Null marks a row below the frame, so no pointer is formed past its buffer.
        const std::uint8_t* f = y < frame.height ? &frame.rgba[std::size_t{y} * frame.width * 4] : nullptr;
        std::uint8_t* out = &image.rgba[std::size_t{y} * width * 4];
        for (std::uint32_t x = 0; x < width; ++x, a += 4, out += 4) {
            // Beyond the frame's bitmap the frame is black.
            int fr = 0, fg = 0, fb = 0;
            if (f != nullptr && x < frame.width) fr = f[x * 4], fg = f[x * 4 + 1], fb = f[x * 4 + 2];
            // The sum of the three channel differences, from 0 to 765; alpha is ignored. For (10,
            // 20, 30) against (13, 18, 30) it is 3 + 2 + 0 = 5.
            int distance = std::abs(a[0] - fr) + std::abs(a[1] - fg) + std::abs(a[2] - fb);
            if (distance <= kFigmaMatchDistance) {
                // Dims matching pixels to 30 percent, rounded, so the red mismatches stand out:
                // 200 becomes 605 / 10 = 60 and 255 becomes 77.
                for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((a[c] * 3 + 5) / 10);
                out[3] = 255;
            } else {
                ++mismatches;
                out[0] = 255, out[1] = 0, out[2] = 0, out[3] = 153;  // alpha 0.6
            }
        }
    }
    diff.totalPixels = std::int64_t{width} * height;
    diff.mismatchPixelCount = mismatches;
    // With 50 mismatches in 200 pixels this gives 25.0; the test avoids dividing by zero for an
    // empty image.
    diff.mismatchPercentage =
        diff.totalPixels >= 1 ? static_cast<double>(mismatches) / static_cast<double>(diff.totalPixels) * 100.0 : 0.0;
    diff.diffImage = std::move(image);
    return diff;
}

// Scales the frame to exactly the app image's width and height, so pixels at the same position can
// be compared. The proportions are not kept, so a frame of another shape is stretched. An empty
// image on either side gives a default result.
PixelDiff pixelDiff(const tessik::RgbaImage& appImage, const tessik::RgbaImage& figmaImage) {
    if (appImage.width == 0 || appImage.height == 0 || figmaImage.width == 0 || figmaImage.height == 0) return {};
    return compareBitmaps(appImage, tessik::scaledNearest(figmaImage, appImage.width, appImage.height));
}

FigmaComparison::FigmaComparison() : FigmaComparison(Options{}) {}
FigmaComparison::FigmaComparison(Options options) : options_(std::move(options)) {}

bool FigmaComparison::isComparing() const {
    std::lock_guard lock(mutex_);
    return state_.isComparing;
}

std::optional<FigmaComparison::ComparisonResult> FigmaComparison::result() const {
    std::lock_guard lock(mutex_);
    return state_.result;
}

std::optional<std::string> FigmaComparison::error() const {
    std::lock_guard lock(mutex_);
    return state_.error;
}

void FigmaComparison::update(const std::function<void(State&)>& change) {
    {
        std::lock_guard lock(mutex_);
        change(state_);
    }
    // Emitted after the lock is released, so a listener can call `isComparing`, `result` or
    // `error`, which take the same mutex.
    changed.emit();
}

// Sets result, error and the busy flag in one change, so no reader sees a finished comparison
// without its outcome.
void FigmaComparison::finish(std::optional<ComparisonResult> result, std::optional<std::string> error) {
    update([&](State& state) {
        state.result = std::move(result);
        state.error = std::move(error);
        state.isComparing = false;
    });
}

void FigmaComparison::compare(const std::string& simulatorUDID, const std::string& figmaUrl,
                              const std::optional<std::string>& claudePath) {
    // Clears the previous outcome first, so an old result is not shown while the new comparison
    // runs.
    update([](State& state) {
        state.isComparing = true;
        state.error.reset();
        state.result.reset();
    });
    ScratchFolder scratch(options_.scratchParent.empty() ? AppPaths::tmpDir() : options_.scratchParent, "figma");
    auto screenshot = scratch.ok() ? takeSimulatorScreenshot(scratch.path(), simulatorUDID) : std::nullopt;
    if (!screenshot) return finish(std::nullopt, std::string(kScreenshotFailed));
    auto appImage = tessik::decodePng(*screenshot);
    if (!appImage) return finish(std::nullopt, std::string(kInvalidScreenshot));

    ComparisonResult result;
    // Stored before the remaining steps, so a bad link or a missing frame still publishes the
    // app's screenshot along with the error.
    result.appScreenshot = std::move(*screenshot);
    if (!isFigmaDesignLink(figmaUrl)) return finish(std::move(result), std::string(kNotADesignLink));
    // No CLI path, a failed fetch and an undecodable frame all end in the same message below.
    auto frame = claudePath ? fetchFigmaFrame(scratch.path(), figmaUrl, *claudePath) : std::nullopt;
    auto frameImage = frame ? tessik::decodePng(*frame) : std::nullopt;
    if (!frameImage) return finish(std::move(result), std::string(kNoFrame));

    auto diff = pixelDiff(*appImage, *frameImage);
    result.figmaFrame = std::move(frame);
    if (diff.diffImage) result.diffImage = tessik::encodePng(*diff.diffImage, tessik::PngCompression::Fast);
    result.mismatchPercentage = diff.mismatchPercentage;
    result.mismatchPixelCount = diff.mismatchPixelCount;
    result.totalPixels = diff.totalPixels;
    finish(std::move(result), std::nullopt);
}

std::optional<tessik::Bytes> FigmaComparison::takeSimulatorScreenshot(const fs::path& scratch,
                                                                      const std::string& udid) const {
    auto file = scratch / ("varnel_screenshot_" + tessik::Uuid::random().toString() + ".png");
    // Made private before the tool writes into it.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::nullopt;
    ::close(fd);
    tessik::ProcessRequest request;
    request.arguments = {options_.xcrun, "simctl", "io", udid, "screenshot", file.string()};
    request.environment = {{"PATH", SetupService::runnerSearchPath()}};
    request.timeout = options_.screenshotTimeout;
    auto ran = tessik::runProcess(request);
    std::optional<tessik::Bytes> bytes;
    // The file exists even when the tool fails, because it was created above; only a successful
    // run makes its contents count. It is removed either way.
    if (ran && ran->succeeded()) bytes = readPrivately(file);
    std::error_code ignored;
    fs::remove(file, ignored);
    return bytes;
}

// The CLI's answer is not read: the frame is found by its fixed path. That is why a leftover file
// has to be removed first, as it would pass for a new one.
std::optional<tessik::Bytes> FigmaComparison::fetchFigmaFrame(const fs::path& scratch, const std::string& url,
                                                              const std::string& claudePath) const {
    auto frame = scratch / kFrameFileName;
    std::error_code ignored;
    fs::remove(frame, ignored);  // only a frame this CLI saves is compared
    std::string prompt = "Use the figma-desktop MCP to get a screenshot of this design:\n" + url +
                         "\nSave the screenshot to " + frame.string() + "\nOnly output the file path, nothing else.";
    tessik::ChildProcessRequest request;
    request.arguments = {claudePath, "-p", prompt, "--max-turns", "5", "--dangerously-skip-permissions",
                         "--output-format", "text"};
    request.environment = {{"PATH", SetupService::runnerSearchPath()}};
    request.workingDirectory = AppPaths::tmpDir();
    request.groupEndsWithParent = true;  // what the agent starts ends with us too
    request.groupEndsWithChild = true;   // and with its answer
    auto child = tessik::ChildProcess::start(std::move(request));  // output to the null device
    if (!child) return std::nullopt;
    // On timeout the CLI is stopped, but a frame it had already saved is still read. Its exit
    // status is not consulted, so the file alone decides.
    if (!(*child)->wait(options_.claudeTimeout)) (*child)->terminate();
    return readPrivately(frame);
}

}  // namespace varnel
