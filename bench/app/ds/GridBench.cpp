// Building the window's background grid at full HD, as its node is on every resize:
// the segments with their fade, written into the scene graph's vertex buffer.
#include "GridCanvas.h"

#include <QSGGeometry>

#include <benchmark/benchmark.h>

namespace {

void gridBackgroundNode(benchmark::State& state)
{
    QSGGeometry geometry(QSGGeometry::defaultAttributes_ColoredPoint2D(), 0, 0, QSGGeometry::UnsignedIntType);
    for (auto _ : state) {
        GridCanvas::fillGeometry(geometry, GridCanvas::segments(1920, 1080));
        benchmark::DoNotOptimize(geometry.vertexData());
    }
    state.counters["segments"] = geometry.vertexCount() / 4;
}
BENCHMARK(gridBackgroundNode)->Unit(benchmark::kMillisecond);

}  // namespace
