// feed-gallery: the live feed and the activity log over a recorded run.
//   feed-gallery                      open the window
//   feed-gallery --screenshots DIR    save one PNG per shot into DIR and quit
//   feed-gallery --shot NAME ...      only these shots (with --screenshots)
#include "../GalleryShots.h"
#include "FeedFixture.h"
#include "FeedRowModel.h"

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

    FeedRowModel rows;
    for (auto const& item : fixtureFeed())
        rows.append(item);

    QQmlApplicationEngine engine;
    engine.setInitialProperties({{QStringLiteral("rows"), QVariant::fromValue(&rows)}});
    return runGallery(app, engine, QUrl(QStringLiteral("qrc:/qt/qml/Varnel/FeedGallery/feed/FeedGallery.qml")));
}
