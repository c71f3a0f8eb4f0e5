// Screenshots and design frames as the Figma comparison reads them: any bytes to RGBA, then
// compared with themselves stretched.
#include "core/agent/FigmaComparison.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto image = tessik::decodePng(std::span(data, size));
    if (image && std::uint64_t{image->width} * image->height <= 1'000'000) {
        (void)varnel::pixelDiff(*image, tessik::scaledNearest(*image, image->width / 2 + 1, image->height + 3));
    }
    return 0;
}
