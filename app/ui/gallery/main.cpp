// ds-gallery: shows every design-system component in every state.
//   ds-gallery                      open the gallery window
//   ds-gallery --screenshots DIR    save one PNG per shot into DIR and quit
//   ds-gallery --shot NAME ...      only these shots (with --screenshots)
#include "GalleryShots.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Varnel_DSPlugin)

int main(int argc, char* argv[])
{
    // Glows are shader effects: the OpenGL scene graph draws them, the software one skips them.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("ds-gallery"));

    QQmlApplicationEngine engine;
    return runGallery(app, engine, QUrl(QStringLiteral("qrc:/qt/qml/Varnel/Gallery/Gallery.qml")));
}
