// Goals: handing one decoded 1179 x 2556 frame over on the main thread (the mirror's result
// taken, the image given to the "mirror" provider, the views told) under 1 ms, with the
// decoding on the worker reported beside it; ToolAnimationRule::detect on a tool call with
// a 2 KB detail under 5 us.

#include "adapters/FrameImages.h"
#include "core/canvas/ScreenMirror.h"
#include "core/canvas/ToolAnimation.h"

#include "varnel/testing/ManualExecutor.h"
#include "varnel/testing/ManualWorker.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace varnel {
namespace {

std::string screenPng() {
    QImage image(1179, 2556, QImage::Format_RGB32);
    image.fill(QColor(240, 240, 245));
    QPainter painter(&image);
    for (int row = 0; row < 30; ++row) painter.fillRect(40, 200 + row * 75, 1100, 50, QColor(30 + row * 5, 90, 160));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// As captured (0), and for a mockup's screen 230 pixels wide, as the mirror decodes it.
void BM_DecodeA1179x2556Frame(benchmark::State& state) {
    auto png = screenPng();
    auto width = static_cast<int>(state.range(0));
    PixelSize shownAt{width, width * 2556 / 1179};
    for (auto _ : state) benchmark::DoNotOptimize(decodeFrame(png, shownAt));
}
BENCHMARK(BM_DecodeA1179x2556Frame)->Arg(0)->Arg(230)->Unit(benchmark::kMillisecond);

// Each iteration: the worker's decoded frame comes back; only the main thread's part is timed.
// The worker hands out one decoded image each time (a frame shares its pixels, as a freshly
// decoded one would), so the untimed part stays short and the run ends soon.
void BM_HandOverADecodedFrameOnTheMainThread(benchmark::State& state) {
    auto png = screenPng();
    QImage decoded = imageOf(decodeFrame(png, {}));
    ManualExecutor executor;
    ManualWorker worker;
    FrameImageProvider provider;
    int serial = 0;
    ScreenMirror mirror(executor, worker,
                        {[&](const MirroredDevice&) { return png; },
                         [&](std::string_view, PixelSize) -> FramePtr { return std::make_shared<QtFrame>(decoded); }},
                        std::chrono::milliseconds(1));
    mirror.frameChanged.connect([&] {
        provider.put(QStringLiteral("SIM"), imageOf(mirror.frame()));
        ++serial;
    });
    mirror.setDevice(MirroredDevice{"SIM", false});
    mirror.addViewer();
    for (auto _ : state) {
        state.PauseTiming();
        worker.runPending();  // capture and decode, off the timed part
        state.ResumeTiming();
        executor.runPending();
        state.PauseTiming();
        executor.advance(std::chrono::milliseconds(1));  // the next tick starts the next capture
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(serial);
}
BENCHMARK(BM_HandOverADecodedFrameOnTheMainThread)->Unit(benchmark::kMicrosecond);

void BM_DetectOnA2KBDetail(benchmark::State& state) {
    std::string detail = "@@mcp__TessikMCP__tap@@\nelement: ";
    while (detail.size() < 2000) detail += "button.cell.product-row ";
    detail += "\nx: 120\ny: 300";
    FeedItem item(FeedItemType::toolCall, "mcp__TessikMCP__tap", detail);
    DetectedDevice device{"A1B2C3D4-0000-4000-8000-00000000000A", "iPhone", "iOS", false, "iphone", 393, 852};
    for (auto _ : state) benchmark::DoNotOptimize(ToolAnimationRule::detect(&item, {240, 518.4}, device));
}
BENCHMARK(BM_DetectOnA2KBDetail)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace varnel
