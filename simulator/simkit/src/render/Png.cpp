#include "simkit/Renderer.h"

#include <png.h>

#include <cstring>

namespace simkit {

tessik::Result<std::vector<std::uint8_t>> encodePng(const Bitmap& bitmap)
{
    if (bitmap.width <= 0 || bitmap.height <= 0)
        return tessik::Error {"png.empty", "Cannot encode an empty image"};
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(bitmap.width);
    image.height = static_cast<png_uint_32>(bitmap.height);
    image.format = PNG_FORMAT_RGBA;
    // Screenshots are taken often and thrown away soon: speed over size.
    image.flags = PNG_IMAGE_FLAG_FAST;
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, bitmap.pixels.data(), 0, nullptr))
        return tessik::Error {"png.encode", std::string("PNG encoding failed: ") + image.message};
    std::vector<std::uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, bitmap.pixels.data(), 0, nullptr))
        return tessik::Error {"png.encode", std::string("PNG encoding failed: ") + image.message};
    bytes.resize(size);
    return bytes;
}

tessik::Result<Bitmap> decodePng(const std::vector<std::uint8_t>& bytes)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return tessik::Error {"png.decode", std::string("Not a PNG image: ") + image.message};
    image.format = PNG_FORMAT_RGBA;
    Bitmap bitmap(static_cast<int>(image.width), static_cast<int>(image.height));
    if (!png_image_finish_read(&image, nullptr, bitmap.pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return tessik::Error {"png.decode", std::string("PNG decoding failed: ") + image.message};
    }
    return bitmap;
}

}  // namespace simkit
