/*
 * Turns PNG bytes in memory into 8-bit RGBA pixels, writes such pixels back as PNG, and resizes
 * them by picking nearest pixels. Decoding runs in two guarded steps: the header is read and the
 * output format set, then the caller allocates the rows and has them filled. The allocation sits
 * between the steps because a libpng error jumps out of either one, and a jump must not skip C++
 * destructors. Failure comes back as an empty optional from decoding and as empty bytes from
 * encoding.
 */
#include "common/Png.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>

namespace tessik {
namespace {

struct MemoryReader {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
};

// libpng asks for exactly `count` bytes and takes no short read, so running out is an error. The
// offset never passes the size, so the subtraction cannot wrap.
void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* reader = static_cast<MemoryReader*>(png_get_io_ptr(png));
    if (count > reader->bytes.size() - reader->offset) png_error(png, "truncated");
    std::memcpy(out, reader->bytes.data() + reader->offset, count);
    reader->offset += count;
}

void ignoreWarning(png_structp, png_const_charp) {}
// Jumps to the setjmp made last, in readHeader or readRows, which then returns false. An error
// handler of libpng must not return.
[[noreturn]] void quietError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool sixteenBit = false;
};

// libpng reports errors by longjmp, so these two keep no C++ objects of their own across
// a call into it; they say false when it failed.
bool readHeader(png_structp png, png_infop info, Header& header) {
    if (setjmp(png_jmpbuf(png))) return false;
    // Set before the header is read, so that an image with a longer side fails there, before rows
    // are allocated for it.
    png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
    png_read_info(png, info);
    header.width = png_get_image_width(png, info);
    header.height = png_get_image_height(png, info);
    int colourType = png_get_color_type(png, info);
    header.sixteenBit = png_get_bit_depth(png, info) == 16;
    png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // The expansion above already turns tRNS into alpha, so only an image with neither gets an
    // opaque fourth channel. Its value must match the sample depth: 0xFFFF for 16 bits, 0xFF for
    // 8.
    if (!(colourType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, header.sixteenBit ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // decodePng spaces its rows at 4 or 8 bytes a pixel; any other row size would make libpng
    // write past them or leave gaps.
    return png_get_rowbytes(png, info) == std::size_t{header.width} * (header.sixteenBit ? 8 : 4);
}

bool readRows(png_structp png, png_bytepp rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_read_image(png, rows);
    return true;
}

}  // namespace

bool isPng(std::span<const std::uint8_t> bytes) { return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0; }

std::optional<RgbaImage> decodePng(std::span<const std::uint8_t> bytes) {
    if (!isPng(bytes)) return std::nullopt;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quietError, ignoreWarning);
    if (png == nullptr) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    MemoryReader reader{bytes};
    Header header;
    std::vector<std::uint8_t> samples;
    std::vector<png_bytep> rows;
    bool ok = info != nullptr;
    if (ok) {
        png_set_read_fn(png, &reader, readFromMemory);
        // The product is taken in 64 bits, since two 32-bit sides can overflow 32. The limit on
        // pixels holds before memory is asked for.
        ok = readHeader(png, info, header) && header.width > 0 && header.height > 0 &&
             std::uint64_t{header.width} * header.height <= kMaxPngPixels;
    }
    std::size_t rowBytes = std::size_t{header.width} * (header.sixteenBit ? 8 : 4);
    if (ok) {
        samples.resize(rowBytes * header.height);
        rows.resize(header.height);
        // The pointers lead into `samples`, which must not be resized until the rows are read.
        for (std::uint32_t y = 0; y < header.height; ++y) rows[y] = samples.data() + y * rowBytes;
        ok = readRows(png, rows.data());
    }
    // Reached on success and failure alike, so each path past the creation of `png` frees it.
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    if (!ok) return std::nullopt;

    RgbaImage image{header.width, header.height, {}};
    if (!header.sixteenBit) {
        image.rgba = std::move(samples);
        return image;
    }
    image.rgba.resize(samples.size() / 2);
    for (std::size_t i = 0; i < image.rgba.size(); ++i) {
        unsigned value = (unsigned{samples[2 * i]} << 8) | samples[2 * i + 1];  // big-endian
        // 65535 / 257 = 255 and 256 / 257 = 0, so full scale stays full and the result fits a
        // byte.
        image.rgba[i] = static_cast<std::uint8_t>(value / 257);  // = value * 255 / 65535, truncated
    }
    return image;
}

Bytes encodePng(std::uint32_t width, std::uint32_t height, std::span<const std::uint8_t> rgba,
                PngCompression compression) {
    // Four bytes a pixel without padding between rows; the write below relies on it, as it passes
    // a row stride of 0.
    if (width == 0 || height == 0 || rgba.size() != std::size_t{width} * height * 4) return {};
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    if (compression == PngCompression::Fast) image.flags = PNG_IMAGE_FLAG_FAST;
    // Encoded once into room for the largest result: asked for its size first, libpng
    // compresses the whole image twice.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    if (size == 0) return {};  // too large to encode in memory
    std::unique_ptr<std::uint8_t[]> room(new std::uint8_t[size]);
    if (!png_image_write_to_memory(&image, room.get(), &size, 0, rgba.data(), 0, nullptr)) return {};
    return Bytes(room.get(), room.get() + size);
}

RgbaImage scaledNearest(const RgbaImage& source, std::uint32_t width, std::uint32_t height) {
    if (source.width == width && source.height == height) return source;
    RgbaImage out{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 0)};
    if (source.width == 0 || source.height == 0) return out;
    std::vector<std::uint32_t> columns(width);
    // The centre of each target column, mapped to the source in whole numbers: from 4 columns to
    // 2, x = 0 gives 1 * 4 / 4 = 1 and x = 1 gives 3 * 4 / 4 = 3. As 2x + 1 is below 2 * width,
    // the result stays below source.width.
    for (std::uint32_t x = 0; x < width; ++x)
        columns[x] = static_cast<std::uint32_t>((std::uint64_t{x} * 2 + 1) * source.width / (std::uint64_t{width} * 2));
    for (std::uint32_t y = 0; y < height; ++y) {
        auto sy = static_cast<std::uint32_t>((std::uint64_t{y} * 2 + 1) * source.height / (std::uint64_t{height} * 2));
        const auto* from = &source.rgba[std::size_t{sy} * source.width * 4];
        auto* to = &out.rgba[std::size_t{y} * width * 4];
        for (std::uint32_t x = 0; x < width; ++x) std::memcpy(to + std::size_t{x} * 4, from + std::size_t{columns[x]} * 4, 4);
    }
    return out;
}

}  // namespace tessik
