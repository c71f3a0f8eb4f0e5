// ds-gallery: shows every design-system component in every state.
//   ds-gallery                      open the gallery window
//   ds-gallery --screenshots DIR    save one PNG per shot into DIR and quit
//   ds-gallery --shot NAME ...      only these shots (with --screenshots)
#include "GalleryShots.h"

#include <QCommandLineParser>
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

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption screenshots(QStringLiteral("screenshots"), QStringLiteral("Save every shot into <dir> and quit."),
        QStringLiteral("dir"));
    QCommandLineOption shot(QStringLiteral("shot"), QStringLiteral("Only this shot (repeatable)."), QStringLiteral("name"));
    parser.addOptions({screenshots, shot});
    parser.process(app);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Varnel/Gallery/Gallery.qml")));
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!window)
        return 1;

    if (!parser.isSet(screenshots))
        return QGuiApplication::exec();

    GalleryShots shots(*window, parser.value(screenshots), parser.values(shot));
    QObject::connect(&shots, &GalleryShots::finished, &app, &QGuiApplication::exit);
    shots.start();
    return QGuiApplication::exec();
}
