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
    if (thread_.joinable()) thread_.join();
}

}  // namespace varnel
