#include "GraphicsWarmup.h"

#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace varnel {

GraphicsWarmup::GraphicsWarmup() {
    if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL) return;
    // A context made and dropped: the driver stays loaded for the window's check and its
    // render thread.
    thread_ = std::thread([] {
        QOpenGLContext context;
        context.create();
    });
}

GraphicsWarmup::~GraphicsWarmup() {
    if (!thread_.joinable()) return;
    // Qt's own check of the driver, a context made on this thread, which the first window
    // would make: made now, while the driver's first context is being made.
    QOpenGLContext::supportsThreadedOpenGL();
    thread_.join();
}

}  // namespace varnel
