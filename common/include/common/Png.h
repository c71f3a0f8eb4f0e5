#pragma once

// PNG images as plain 8-bit RGBA pixels, on libpng: the one decoder and encoder for
// screenshots, baselines and design frames.

#include "common/Base64.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tessik {

// 4 bytes per pixel (red, green, blue, alpha; alpha not premultiplied), rows top to bottom.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;

    bool operator==(const RgbaImage&) const = default;
};

// Larger images are not screenshots; they are refused before their pixels are read.
inline constexpr std::uint32_t kMaxPngSide = 16384;
inline constexpr std::uint64_t kMaxPngPixels = 50'000'000;

// Whether `bytes` start as a PNG does (its eight-byte signature); nothing more is checked.
bool isPng(std::span<const std::uint8_t> bytes);

// Any PNG (grey, palette, with or without alpha, 16-bit, interlaced) as stored, without
// colour management: grey gives equal red, green and blue, and a 16-bit sample v becomes
// the whole level v * 255 / 65535 (the fraction dropped). None when the bytes are no PNG,
// are damaged or exceed the limits.
std::optional<RgbaImage> decodePng(std::span<const std::uint8_t> bytes);

enum class PngCompression { Default, Fast };
// Empty when the image is empty, `rgba` is not width * height * 4 bytes, or it cannot be encoded.
Bytes encodePng(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                PngCompression compression = PngCompression::Default);
inline Bytes encodePng(const RgbaImage& image, PngCompression compression = PngCompression::Default) {
    return encodePng(image.width, image.height, image.rgba, compression);
}

// `image` stretched or shrunk to width by height, each pixel taken from the source pixel
// under its centre.
RgbaImage scaledNearest(const RgbaImage& image, std::uint32_t width, std::uint32_t height);

}  // namespace tessik
