// The Figma frame comparison: pixelDiff of an iPhone-sized screenshot (1170 x 2532) against
// a frame of the same size, and against one of half the size that is stretched first.

#include "core/agent/FigmaComparison.h"

#include <benchmark/benchmark.h>

namespace {

tessik::RgbaImage pattern(std::uint32_t width, std::uint32_t height, std::uint8_t shift) {
    tessik::RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        auto pixel = i / 4;
        image.rgba[i] = static_cast<std::uint8_t>(pixel * 7 + shift);
        image.rgba[i + 1] = static_cast<std::uint8_t>(pixel / width);
        image.rgba[i + 2] = static_cast<std::uint8_t>(pixel % 251);
        image.rgba[i + 3] = 255;
    }
    return image;
}

void PixelDiff(benchmark::State& state) {
    auto app = pattern(1170, 2532, 0);
    auto frame = state.range(0) ? pattern(585, 1266, 40) : pattern(1170, 2532, 40);
    for (auto _ : state) benchmark::DoNotOptimize(varnel::pixelDiff(app, frame));
}
BENCHMARK(PixelDiff)->ArgName("stretched")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
