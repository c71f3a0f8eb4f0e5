#pragma once

// Loads the graphics driver on a thread of its own while the main thread builds views. Qt
// checks the driver as the first window is made, and loading it (a software renderer brings
// a compiler) takes as long as building the window's views: done meanwhile, the window is
// made in a moment. Start it once the window's type is loaded: that loads the controls'
// plugins, and while the driver loads it holds the dynamic loader's lock, which loading a
// plugin or starting a thread waits for (so accessibility is asked before: see main).
#include <thread>

namespace varnel {

class GraphicsWarmup {
public:
    GraphicsWarmup();
    // Makes Qt's check of the driver, then waits until the driver is loaded (or failed to
    // load: the window says why, as it would).
    ~GraphicsWarmup();
    GraphicsWarmup(const GraphicsWarmup&) = delete;
    GraphicsWarmup& operator=(const GraphicsWarmup&) = delete;

private:
    std::thread thread_;
};

}  // namespace varnel
