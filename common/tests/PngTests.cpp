/*
 * Checks PNG decoding, encoding and nearest-neighbour scaling on small images whose pixels are
 * known in advance. For decoding, a StoredPng description goes through write, which drives libpng
 * directly, so decodePng meets palettes, 16-bit levels and interlacing whatever encodePng itself
 * produces. Refusals start from one good encoded file that is then cut short or given another size
 * by withSize. The tests share no state, so they can run in any order.
 */
#include "common/Png.h"

#include <gtest/gtest.h>

#include <png.h>
#include <zlib.h>

#include <csetjmp>

namespace tessik {
namespace {

// A PNG in any of libpng's stored forms, written sample by sample: `samples` holds each
// row's samples (1, 2, 3 or 4 per pixel by colour type) as 8- or 16-bit values.
struct StoredPng {
    std::uint32_t width = 0;
    // Must not be zero: write divides the sample count by it to get the samples of one row.
    std::uint32_t height = 0;
    int bitDepth = 8;
    int colourType = PNG_COLOR_TYPE_RGBA;
    bool interlaced = false;
    std::vector<png_color> palette;
    // May be shorter than the palette: entries past its end stay opaque, so {0} with two colours
    // gives alphas 0 and 255.
    std::vector<png_byte> paletteAlpha;
    std::vector<unsigned> samples;
};

// libpng calls this for each piece of output; the io pointer is the Bytes that write handed to
// png_set_write_fn.
void appendToBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// Returns empty bytes when libpng reports an error, which it does by jumping back to the setjmp
// below instead of returning.
Bytes write(const StoredPng& stored) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::size_t perRow = stored.samples.size() / stored.height;
    // Built before setjmp, as is the output, so a jump back skips no destructor and both are still
    // released on return.
    std::vector<png_byte> rowBytes(perRow * (stored.bitDepth == 16 ? 2 : 1));
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendToBytes, nullptr);
    png_set_IHDR(png, info, stored.width, stored.height, stored.bitDepth, stored.colourType,
                 stored.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!stored.palette.empty())
        png_set_PLTE(png, info, stored.palette.data(), static_cast<int>(stored.palette.size()));
    if (!stored.paletteAlpha.empty())
        png_set_tRNS(png, info, stored.paletteAlpha.data(), static_cast<int>(stored.paletteAlpha.size()), nullptr);
    png_write_info(png, info);
    // Seven passes for Adam7, otherwise one. Every pass is given all the full rows, and libpng
    // picks out the pixels that belong to it.
    int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (std::uint32_t y = 0; y < stored.height; ++y) {
            for (std::size_t i = 0; i < perRow; ++i) {
                unsigned value = stored.samples[y * perRow + i];
                // PNG stores 16-bit samples high byte first: 32899 is 0x8083 and becomes 128, 131.
                if (stored.bitDepth == 16) {
                    rowBytes[2 * i] = static_cast<png_byte>(value >> 8);
                    rowBytes[2 * i + 1] = static_cast<png_byte>(value & 0xFF);
                } else {
                    rowBytes[i] = static_cast<png_byte>(value);
                }
            }
            png_write_row(png, rowBytes.data());
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

TEST(Png, EveryStoredFormReadsAsStraightRgba) {
    struct Case {
        const char* name;
        StoredPng stored;
        std::vector<std::uint8_t> rgba;
    };
    const Case cases[] = {
        {"rgba 8-bit", {2, 1, 8, PNG_COLOR_TYPE_RGBA, false, {}, {}, {1, 2, 3, 4, 250, 251, 252, 253}},
         {1, 2, 3, 4, 250, 251, 252, 253}},
        {"rgb 8-bit gets full alpha", {1, 1, 8, PNG_COLOR_TYPE_RGB, false, {}, {}, {9, 8, 7}}, {9, 8, 7, 255}},
        {"grey gives equal components", {2, 1, 8, PNG_COLOR_TYPE_GRAY, false, {}, {}, {0, 200}},
         {0, 0, 0, 255, 200, 200, 200, 255}},
        {"grey with alpha", {1, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, false, {}, {}, {77, 128}}, {77, 77, 77, 128}},
        {"palette with transparency",
         {2, 1, 8, PNG_COLOR_TYPE_PALETTE, false, {{10, 20, 30}, {40, 50, 60}}, {0}, {0, 1}},
         {10, 20, 30, 0, 40, 50, 60, 255}},
        // 0.5 and 0.502 of 65535: whole levels 127 and 128, the fraction dropped (not rounded).
        {"16-bit levels are truncated", {2, 1, 16, PNG_COLOR_TYPE_RGB, false, {}, {}, {32767, 32899, 65535, 256, 0, 257}},
         {127, 128, 255, 255, 0, 0, 1, 255}},
        {"interlaced", {3, 3, 8, PNG_COLOR_TYPE_GRAY, true, {}, {}, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
         {1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255, 4, 4, 4, 255, 5, 5, 5, 255, 6, 6, 6, 255, 7, 7, 7, 255,
          8, 8, 8, 255, 9, 9, 9, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = write(c.stored);
        // Empty means that writing the sample failed, which must not pass for a decoder fault.
        ASSERT_FALSE(bytes.empty());
        auto image = decodePng(bytes);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, c.stored.width);
        EXPECT_EQ(image->height, c.stored.height);
        EXPECT_EQ(image->rgba, c.rgba);
    }
}

// The PNG with its header's size replaced (and the header's checksum made right again).
Bytes withSize(Bytes png, std::uint32_t width, std::uint32_t height) {
    // The signature takes 8 bytes and the chunk length 4, so the type starts at 12 and the data at
    // 16; 13 bytes of data put the checksum at 29.
    constexpr std::size_t kIhdrType = 12, kIhdrData = 16, kIhdrCrc = 29;
    for (int i = 0; i < 4; ++i) {
        png[kIhdrData + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        png[kIhdrData + 4 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    // A chunk's checksum covers its type and data but not its length: 4 + 13 = 17 bytes.
    auto crc = crc32(0, &png[kIhdrType], 17);
    for (int i = 0; i < 4; ++i) png[kIhdrCrc + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    return png;
}

TEST(Png, DamagedOrOversizedBytesAreRefused) {
    auto good = encodePng(RgbaImage{2, 2, std::vector<std::uint8_t>(16, 7)});
    ASSERT_FALSE(good.empty());
    EXPECT_FALSE(decodePng(Bytes{}));
    EXPECT_FALSE(decodePng(bytesFromString("not a png at all")));
    // Cut anywhere before its closing 12-byte chunk: the pixels are incomplete.
    for (std::size_t cut = 13; cut < good.size(); ++cut) {
        // Starts at 13 so that at least one byte before the closing chunk goes too, and ends with
        // a single byte left.
        SCOPED_TRACE(cut);
        EXPECT_FALSE(decodePng(std::span(good).first(good.size() - cut)));
    }
    // Headers claiming more than the limits are refused before any pixel is read.
    for (auto [width, height] : {std::pair{kMaxPngSide + 1, 1u}, std::pair{8000u, 7000u}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        EXPECT_FALSE(decodePng(withSize(good, width, height)));
    }
    // Writing the true size back still decodes, so the refusals above do not come from a wrongly
    // patched header.
    EXPECT_TRUE(decodePng(withSize(good, 2, 2)));
}

TEST(Png, EncodedImagesReadBackExactly) {
    RgbaImage image{3, 2, {}};
    // 3 x 2 pixels of 4 bytes make 24 values, 0 to 230. The alphas run from 30 to 230, so colours
    // multiplied by alpha on the way would not compare equal.
    for (int i = 0; i < 24; ++i) image.rgba.push_back(static_cast<std::uint8_t>(i * 10));
    for (auto compression : {PngCompression::Default, PngCompression::Fast}) {
        auto decoded = decodePng(encodePng(image, compression));
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, image);
    }
    EXPECT_TRUE(encodePng(RgbaImage{}).empty());
    // A 2 x 2 image needs 16 bytes, so 15 are one too few.
    EXPECT_TRUE(encodePng(2, 2, std::vector<std::uint8_t>(15)).empty());
}

TEST(Png, NearestScalingStretchesEachAxisOnItsOwn) {
    // Two columns, red then blue, stretched to 4 x 3 (another aspect ratio).
    RgbaImage source{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
    auto stretched = scaledNearest(source, 4, 3);
    ASSERT_EQ(stretched.rgba.size(), 48u);
    for (std::uint32_t y = 0; y < 3; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            // Offset 0 of a pixel is red and offset 2 blue. At x = 2, y = 1 the pixel starts at (4
            // + 2) * 4 = 24, and it comes from the blue column because each source column covers
            // two.
            EXPECT_EQ(stretched.rgba[(y * 4 + x) * 4], x < 2 ? 255 : 0);
            EXPECT_EQ(stretched.rgba[(y * 4 + x) * 4 + 2], x < 2 ? 0 : 255);
        }
    }
    EXPECT_EQ(scaledNearest(source, 2, 1), source);
}

}  // namespace
}  // namespace tessik
