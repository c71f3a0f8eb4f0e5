#include "GraphicsWarmup.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QOpenGLContext>
#include <QPluginLoader>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace varnel {

namespace {

// The plugins a module's qmldir names ("plugin name" or "optional plugin name"), as files
// of its folder.
QStringList pluginsOf(QString const& module)
{
    QDir const folder(QLibraryInfo::path(QLibraryInfo::QmlImportsPath) + u'/' + QString(module).replace(u'.', u'/'));
    QFile qmldir(folder.filePath(QStringLiteral("qmldir")));
    // A module's qmldir is a few lines; one that is not is no module of Qt's.
    constexpr qint64 kLongestQmldir = 64 * 1024;
    if (qmldir.size() > kLongestQmldir || !qmldir.open(QIODevice::ReadOnly)) return {};
    QStringList plugins;
    for (auto const& line : QString::fromUtf8(qmldir.readAll()).split(u'\n')) {
        auto words = line.simplified().split(u' ');
        if (words.value(0) == QLatin1String("optional")) words.removeFirst();
        if (words.size() >= 2 && words[0] == QLatin1String("plugin")) plugins.append(folder.filePath(words[1]));
    }
    return plugins;
}

}  // namespace

GraphicsWarmup::GraphicsWarmup(QStringList const& qmlModules) {
    if (QQuickWindow::graphicsApi() != QSGRendererInterface::OpenGL) return;
    for (auto const& module : qmlModules) {
        for (auto const& plugin : pluginsOf(module)) {
            auto loader = std::make_unique<QPluginLoader>(plugin);
            // One that does not load is the engine's to report, as it would without this.
            if (loader->load()) plugins_.push_back(std::move(loader));
        }
    }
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
