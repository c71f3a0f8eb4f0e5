#include "GraphicsWarmup.h"

#include <QAccessible>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace varnel {

GraphicsWarmup::GraphicsWarmup() {
    if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL) return;
    // The first item sized asks whether accessibility is on, which starts the bridge's thread:
    // asked now, before the driver's loading takes the loader's lock, which starting a thread
    // waits for, the views are built without waiting for the driver.
    QAccessible::isActive();
    // A context made and dropped: the driver stays loaded for the window's check and its
    // render thread.
    thread_ = std::thread([] {
        QOpenGLContext context;
        context.create();
    });
}

GraphicsWarmup::~GraphicsWarmup() {
    if (thread_.joinable()) thread_.join();
}

}  // namespace varnel
