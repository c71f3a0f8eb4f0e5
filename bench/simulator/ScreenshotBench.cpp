/*
 * Measures the two halves of taking a screenshot apart from each other: drawing a window into a
 * bitmap, at three values of the renderer's second argument, and encoding a bitmap as PNG. Both
 * build their input before the timed loop, so the encoding figure includes no drawing.
 */
#include "simkit/Controls.h"
#include "simkit/Renderer.h"
#include "simkit/ScrollView.h"
#include "simkit/Window.h"

#include <benchmark/benchmark.h>

namespace {

// A window like the product list: a bar, twelve rows with two lines of text each.
std::shared_ptr<simkit::Window> listWindow()
{
    using namespace simkit;
    auto window = Window::create(Rect {0, 0, 390, 844});
    window->setBackgroundColor(Color::white());
    window->setHidden(false);
    auto bar = View::create({0, 0, 390, 91});
    bar->setBackgroundColor(Color {0.97, 0.97, 0.97, 1});
    bar->addSubview(Label::create("Products", {60, 47, 270, 44}));
    // The table spans 91 to 795. Eleven rows of 64 fill its height of 704 exactly, so the twelfth
    // starts at its lower edge.
    auto table = TableView::create({0, 91, 390, 704});
    table->setRowHeight(64);
    table->setRows(12, [](long row) { return TableViewCell::create("Product number " + std::to_string(row), "$12.50"); });
    window->addSubview(table);
    window->addSubview(bar);
    return window;
}

void BM_RenderWindow(benchmark::State& state)
{
    auto window = listWindow();
    for (auto _ : state)
        benchmark::DoNotOptimize(simkit::renderWindow(*window, static_cast<double>(state.range(0))));
}
BENCHMARK(BM_RenderWindow)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_EncodePng(benchmark::State& state)
{
    auto bitmap = simkit::renderWindow(*listWindow(), 2);
    for (auto _ : state)
        benchmark::DoNotOptimize(simkit::encodePng(bitmap));
}
BENCHMARK(BM_EncodePng)->Unit(benchmark::kMillisecond);

}  // namespace
