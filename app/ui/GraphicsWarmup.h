#pragma once

// Loads the graphics driver on a thread of its own while the main thread builds views. Qt
// checks the driver as the first window is made, and loading it (a software renderer brings
// a compiler) takes as long as building the window's views: done meanwhile, the window is
// made in a moment. While the driver loads it holds the dynamic loader's lock, which loading a
// library or starting a thread waits for: the plugins of the QML modules the views import are
// loaded first, on the calling thread, and the engine finds them loaded (accessibility is
// asked before too: see main).
#include <QStringList>

#include <memory>
#include <thread>
#include <vector>

class QPluginLoader;

namespace varnel {

class GraphicsWarmup {
public:
    // `qmlModules` by their import names ("QtQuick.Layouts"); a module without a plugin of
    // its own, or not installed, is passed over.
    explicit GraphicsWarmup(QStringList const& qmlModules);
    // Makes Qt's check of the driver, then waits until the driver is loaded (or failed to
    // load: the window says why, as it would).
    ~GraphicsWarmup();
    GraphicsWarmup(const GraphicsWarmup&) = delete;
    GraphicsWarmup& operator=(const GraphicsWarmup&) = delete;

private:
    // Held until the driver is loaded: the engine's loader of the same file shares the loaded
    // library instead of opening it again, which would wait for the driver.
    std::vector<std::unique_ptr<QPluginLoader>> plugins_;
    std::thread thread_;
};

}  // namespace varnel
