#include "visual/VisualDiff.h"

#include "common/Paths.h"
#include "common/Uuid.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <system_error>

namespace tessik::mcp::visual {

namespace fs = std::filesystem;

namespace {

bool isPlain(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// Colours premultiplied by alpha, as they are drawn.
std::optional<Pixels> decode(const Bytes& png) {
    auto pixels = decodePng(png);
    if (!pixels) return std::nullopt;
    for (std::size_t i = 0; i < pixels->rgba.size(); i += 4) {
        unsigned alpha = pixels->rgba[i + 3];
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
    for (char c : screen) name += (isPlain(c) || c == ' ' || c == '.' || c == '-' || c == '_') ? c : '_';
    for (auto at = name.find(".."); at != std::string::npos; at = name.find("..")) name.replace(at, 2, "__");
    if (name.empty()) name = "_";
    return name;
}

fs::path baselinePath(const fs::path& folder, std::string_view bundleId, std::string_view screen) {
    return folder / std::string(bundleId) / (screenFileName(screen) + ".png");
}

void saveBaseline(const Bytes& png, const fs::path& path) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    // A name of its own per write: two checks of one screen at once (standard I/O and HTTP
    // in one process) must not write into the same temporary file.
    auto temporary = path;
    temporary += ".tmp." + Uuid::random().toString();
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        if (!file.flush()) {
            fs::remove(temporary, error);
            return;
        }
    }
    fs::rename(temporary, path, error);
    if (error) fs::remove(temporary, error);
}

std::optional<Pixels> pixelData(const Bytes& png, std::optional<std::uint32_t> width, std::optional<std::uint32_t> height) {
    auto pixels = decode(png);
    if (!pixels) return std::nullopt;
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
    result.totalPixels = std::int64_t{width} * height;
    for (std::size_t i = 0; i < left.rgba.size(); i += 4) {
        bool differs = false;
        for (std::size_t c = 0; c < 3; ++c) differs |= std::abs(int{left.rgba[i + c]} - int{right.rgba[i + c]}) > 10;
        result.diffPixels += differs ? 1 : 0;
    }
    result.diffPercentage = static_cast<double>(result.diffPixels) / static_cast<double>(result.totalPixels) * 100.0;
    result.passed = result.diffPercentage <= threshold;
    return result;
}

}  // namespace tessik::mcp::visual
