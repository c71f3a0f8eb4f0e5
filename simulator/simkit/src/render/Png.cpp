/*
 * Converts between the canvas bitmap and PNG bytes through the shared codec, turning its failures
 * into named errors.
 */
#include "simkit/Renderer.h"

#include "common/Png.h"

namespace simkit {

tessik::Result<std::vector<std::uint8_t>> encodePng(const Bitmap& bitmap)
{
    // Checked before the casts to unsigned, which would turn a negative size into a huge one.
    if (bitmap.width <= 0 || bitmap.height <= 0)
        return tessik::Error {"png.empty", "Cannot encode an empty image"};
    // Screenshots are taken often and thrown away soon: speed over size.
    auto bytes = tessik::encodePng(static_cast<std::uint32_t>(bitmap.width), static_cast<std::uint32_t>(bitmap.height),
        bitmap.pixels, tessik::PngCompression::Fast);
    // The codec's empty output is treated as failure.
    if (bytes.empty())
        return tessik::Error {"png.encode", "PNG encoding failed"};
    return bytes;
}

tessik::Result<Bitmap> decodePng(const std::vector<std::uint8_t>& bytes)
{
    auto image = tessik::decodePng(bytes);
    if (!image)
        return tessik::Error {"png.decode", "Not a PNG image"};
    Bitmap bitmap;
    bitmap.width = static_cast<int>(image->width);
    bitmap.height = static_cast<int>(image->height);
    // Moves the pixels out of the decoded image, which is not used afterwards.
    bitmap.pixels = std::move(image->rgba);
    return bitmap;
}

}  // namespace simkit
