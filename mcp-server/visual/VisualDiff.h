#pragma once

// Screenshot baselines and the pixel comparison of the visual check. Stateless.

#include "common/Base64.h"
#include "common/Png.h"
#include "common/Result.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessik::mcp::visual {

struct Result {
    double diffPercentage = 0;  // 0 to 100
    bool passed = false;        // diffPercentage <= threshold
    std::int64_t totalPixels = 0;
    std::int64_t diffPixels = 0;
};

// An image drawn into a buffer: 4 bytes per pixel, red, green, blue, alpha, rows one after
// another; colours premultiplied by alpha where pixelData hands it out.
using Pixels = RgbaImage;

// "$HOME/.varnel/baselines", or under the temporary folder without HOME; fixed at first use.
const std::filesystem::path& baselinesDir();

// Whether a bundle identifier may name a baseline folder: letters, digits, ".", "-", "_",
// not "." or "..".
bool isValidBundleId(std::string_view bundleId);
// The screen name as a file name: "/" becomes "_", and so does any character other than
// letters, digits, " ", ".", "-", "_"; ".." becomes "__"; empty becomes "_".
std::string screenFileName(std::string_view screen);
// <folder>/<bundle>/<screen file name>.png
std::filesystem::path baselinePath(const std::filesystem::path& folder, std::string_view bundleId,
                                   std::string_view screen);

// Writes the PNG bytes through a temporary file renamed over the baseline, so a reader
// never sees half a file. A failure (a screen name too long for a file name, a folder that
// cannot be made) gives the system's reason; nothing is left behind.
tessik::Result<void> saveBaseline(const Bytes& png, const std::filesystem::path& path);

// Decodes a PNG and draws it scaled to width by height (nearest pixel); none when the
// bytes are not a PNG or the size is empty.
std::optional<Pixels> pixelData(const Bytes& png, std::optional<std::uint32_t> width = std::nullopt,
                                std::optional<std::uint32_t> height = std::nullopt);

// Both images drawn at the smaller width by the smaller height; a pixel differs when red,
// green or blue differ by more than 10. None when either image does not decode.
std::optional<Result> compare(const Bytes& current, const Bytes& baseline, double threshold);

// Encodes RGBA pixels (not premultiplied) as PNG; for tests and fixtures.
using tessik::encodePng;

}  // namespace tessik::mcp::visual
