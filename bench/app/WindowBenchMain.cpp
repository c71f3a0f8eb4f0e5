// The main of the benchmarks that draw in a window: the application exists before any
// benchmark runs and is gone before the process's static objects are.
#include <QGuiApplication>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

int main(int argc, char** argv) {
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "%s needs a display: run it through app/ui/tests/with-display.sh\n",
                     std::filesystem::path(argv[0]).filename().c_str());
        return 1;
    }
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
