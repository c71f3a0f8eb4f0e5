/*
 * Compares screenshots pixel by pixel and stores baselines on disk. Both images are decoded,
 * multiplied by alpha and brought to a common size before the share of differing pixels is set
 * against the threshold. Screen names are rewritten into file names, whereas a bundle identifier
 * is only tested by isValidBundleId; baselinePath does not call that test, so it has to run
 * beforehand.
 */
#include "visual/VisualDiff.h"

#include "common/Paths.h"
#include "common/Uuid.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace tessik::mcp::visual {

namespace fs = std::filesystem;

namespace {

// Fixed ranges keep the answer independent of the locale, and a negative char needs no cast.
bool isPlain(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Colours premultiplied by alpha, as they are drawn.
std::optional<Pixels> decode(const Bytes& png) {
    auto pixels = decodePng(png);
    if (!pixels) return std::nullopt;
    for (std::size_t i = 0; i < pixels->rgba.size(); i += 4) {
        unsigned alpha = pixels->rgba[i + 3];
        // Adding 127 rounds to the nearest value: colour 101 at alpha 128 gives (12928 + 127) /
        // 255 = 51, where plain division would give 50. The largest case, 255 at alpha 255, stays
        // 255 and fits the byte.
        for (std::size_t c = 0; c < 3; ++c) pixels->rgba[i + c] = static_cast<std::uint8_t>((pixels->rgba[i + c] * alpha + 127) / 255);
    }
    return pixels;
}

}  // namespace

const fs::path& baselinesDir() {
    static const fs::path folder = [] {
        const char* home = std::getenv("HOME");
        return (home != nullptr ? fs::path(home) : fs::temp_directory_path()) / ".varnel" / "baselines";
    }();
    return folder;
}

bool isValidBundleId(std::string_view bundleId) {
    if (bundleId.empty() || bundleId == "." || bundleId == ".." || bundleId.size() > 255) return false;
    return std::all_of(bundleId.begin(), bundleId.end(), [](char c) { return isPlain(c) || c == '.' || c == '-' || c == '_'; });
}

std::string screenFileName(std::string_view screen) {
    std::string name;
    // The test is per byte, so a letter stored as two UTF-8 bytes becomes two underscores.
    for (char c : screen) name += (isPlain(c) || c == ' ' || c == '.' || c == '-' || c == '_') ? c : '_';
    // Each replacement removes two dots, so searching again from the start must end: "..." becomes
    // "__." and the single dot stays.
    for (auto at = name.find(".."); at != std::string::npos; at = name.find("..")) name.replace(at, 2, "__");
    if (name.empty()) name = "_";
    return name;
}

fs::path baselinePath(const fs::path& folder, std::string_view bundleId, std::string_view screen) {
    return folder / std::string(bundleId) / (screenFileName(screen) + ".png");
}

tessik::Result<void> saveBaseline(const Bytes& png, const fs::path& path) {
    auto failed = [](const std::string& reason) { return tessik::Error{"baseline", reason}; };
    auto describe = [](int code) { return std::error_code(code, std::generic_category()).message(); };
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    if (error) return failed(error.message());
    // A name of its own per write: two checks of one screen at once (standard I/O and HTTP
    // in one process) must not write into the same temporary file. It is short, so only the
    // baseline's own name can be too long.
    auto temporary = path.parent_path() / (".baseline-" + Uuid::random().toString() + ".tmp");
    // The temporary file lies in the baseline's own folder because a rename replaces the target in
    // one step only within one file system. O_EXCL makes the open fail if the name already exists.
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return failed(describe(errno));
    int writeError = 0;
    // An interrupted write changes neither variable and is tried again. A write of zero bytes is
    // turned into an error, so the loop cannot spin without progress.
    for (std::size_t written = 0; written < png.size() && writeError == 0;) {
        auto step = ::write(fd, png.data() + written, png.size() - written);
        if (step > 0) written += static_cast<std::size_t>(step);
        else if (step == 0) writeError = EIO;
        else if (errno != EINTR) writeError = errno;
    }
    // Closing can report a write error that was held back until now; an earlier error is kept
    // because it came first.
    if (::close(fd) != 0 && writeError == 0) writeError = errno;
    std::string reason;
    if (writeError != 0) reason = describe(writeError);
    else if (fs::rename(temporary, path, error); error) reason = error.message();
    if (reason.empty()) return {};
    // The removal overwrites `error`, which is why the text to report was copied into `reason`
    // before.
    fs::remove(temporary, error);
    return failed(reason);
}

std::optional<Pixels> pixelData(const Bytes& png, std::optional<std::uint32_t> width, std::optional<std::uint32_t> height) {
    auto pixels = decode(png);
    if (!pixels) return std::nullopt;
    // Each side falls back to the image's own size separately, so giving only one may change the
    // proportions.
    std::uint32_t w = width.value_or(pixels->width), h = height.value_or(pixels->height);
    if (w == 0 || h == 0) return std::nullopt;
    return scaledNearest(*pixels, w, h);
}

std::optional<Result> compare(const Bytes& current, const Bytes& baseline, double threshold) {
    auto a = decode(current);
    auto b = decode(baseline);
    if (!a || !b) return std::nullopt;
    std::uint32_t width = std::min(a->width, b->width), height = std::min(a->height, b->height);
    auto left = scaledNearest(*a, width, height), right = scaledNearest(*b, width, height);
    Result result;
    // Widened before multiplying: in 32 bits, 65536 by 65536 would wrap to 0.
    result.totalPixels = std::int64_t{width} * height;
    for (std::size_t i = 0; i < left.rgba.size(); i += 4) {
        bool differs = false;
        // As int the difference can be negative before abs: 50 against 61 gives 11 and counts, 50
        // against 60 gives 10 and does not. Alpha itself is left out and acts only through the
        // premultiplied colours.
        for (std::size_t c = 0; c < 3; ++c) differs |= std::abs(int{left.rgba[i + c]} - int{right.rgba[i + c]}) > 10;
        result.diffPixels += differs ? 1 : 0;
    }
    result.diffPercentage = static_cast<double>(result.diffPixels) / static_cast<double>(result.totalPixels) * 100.0;
    result.passed = result.diffPercentage <= threshold;
    return result;
}

}  // namespace tessik::mcp::visual
