// feed-gallery: the live feed and the activity log over a recorded run.
//   feed-gallery                      open the window
//   feed-gallery --screenshots DIR    save one PNG per shot into DIR and quit
//   feed-gallery --shot NAME ...      only these shots (with --screenshots)
#include "../GalleryShots.h"
#include "FeedFixture.h"
#include "FeedRowModel.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <QLocale>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Varnel_DSPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_FeedPlugin)

int main(int argc, char* argv[])
{
    // The same times on every machine: the fixture's clock in UTC, in one locale.
    qputenv("TZ", "UTC");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("feed-gallery"));

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption screenshots(QStringLiteral("screenshots"), QStringLiteral("Save every shot into <dir> and quit."),
        QStringLiteral("dir"));
    QCommandLineOption shot(QStringLiteral("shot"), QStringLiteral("Only this shot (repeatable)."), QStringLiteral("name"));
    parser.addOptions({screenshots, shot});
    parser.process(app);

    FeedRowModel rows;
    for (auto const& item : fixtureFeed())
        rows.append(item);

    QQmlApplicationEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.setInitialProperties({{QStringLiteral("rows"), QVariant::fromValue(&rows)}});
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Varnel/FeedGallery/feed/FeedGallery.qml")));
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
