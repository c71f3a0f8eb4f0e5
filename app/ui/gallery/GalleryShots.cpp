/*
 * Starts a gallery page and, when asked for screenshots, steps through its shots and saves each as
 * a PNG. The work is a chain of single-shot timers, so the event loop keeps drawing between steps:
 * wait for the window, show a shot, wait until it is ready, save it, take the next. The finished
 * signal carries the exit code out of the event loop.
 */
#include "GalleryShots.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QImage>
#include <QQuickWindow>
#include <QStyleHints>
#include <QTimer>
#include <QVariant>

namespace {

// Time to let pass after a change, so effects and loaders have settled.
constexpr int kSettleMs = 250;
// How long a slow machine may take to show the window at all.
constexpr int kExposeTimeoutMs = 20000;

}  // namespace

// Shots keep the page's order, whatever order the names were asked in: a page listing a, b with b,
// a requested still gives a, b. Requested names the page does not list are dropped silently.
GalleryShots::GalleryShots(QQuickWindow& window, QString directory, QStringList only)
    : window_(window)
    , directory_(std::move(directory))
{
    for (QVariant const& shot : window_.property("shotNames").toList()) {
        QString const name = shot.toString();
        if (only.isEmpty() || only.contains(name))
            pending_.append(name);
    }
}

void GalleryShots::start()
{
    if (!QDir().mkpath(directory_)) {
        qWarning("%s: cannot create %s", qUtf8Printable(QCoreApplication::applicationName()), qUtf8Printable(directory_));
        emit finished(1);
        return;
    }
    waitForExposure(0);
}

void GalleryShots::waitForExposure(int waitedMs)
{
    if (window_.isExposed()) {
        QTimer::singleShot(kSettleMs, this, &GalleryShots::takeNext);
        return;
    }
    if (waitedMs >= kExposeTimeoutMs) {
        qWarning("%s: the window was never shown", qUtf8Printable(QCoreApplication::applicationName()));
        emit finished(1);
        return;
    }
    // Counts the timer steps, not the clock: 20000 ms in steps of 50 makes 400 tries, which may
    // take longer on a busy machine.
    QTimer::singleShot(50, this, [this, waitedMs] { waitForExposure(waitedMs + 50); });
}

void GalleryShots::takeNext()
{
    if (pending_.isEmpty()) {
        emit finished(failures_ == 0 ? 0 : 1);
        return;
    }
    QString const name = pending_.takeFirst();
    // Functions written in QML take their arguments as QVariant, so the name is wrapped to match
    // the signature.
    QMetaObject::invokeMethod(&window_, "showShot", Q_ARG(QVariant, name));
    waitUntilReady(name, 0);
}

void GalleryShots::waitUntilReady(QString const& name, int waitedMs)
{
    // A page that places its content over several frames says when it is done.
    QVariant const ready = window_.property("shotReady");
    // A page without shotReady gives an invalid QVariant and goes straight to the settle delay.
    // One that never becomes ready is still captured after the timeout.
    if (ready.isValid() && !ready.toBool() && waitedMs < kExposeTimeoutMs) {
        QTimer::singleShot(20, this, [this, name, waitedMs] { waitUntilReady(name, waitedMs + 20); });
        return;
    }
    QTimer::singleShot(kSettleMs, this, [this, name] {
        QImage const image = window_.grabWindow();
        QString const path = QDir(directory_).filePath(name + QStringLiteral(".png"));
        if (image.isNull() || !image.save(path)) {
            qWarning("%s: could not save %s", qUtf8Printable(QCoreApplication::applicationName()), qUtf8Printable(path));
            // A failed shot does not stop the others; it only turns the final exit code into 1.
            ++failures_;
        }
        // The next shot starts only after this one is saved, since all of them share one window.
        takeNext();
    });
}

int runGallery(QGuiApplication& app, QQmlApplicationEngine& engine, QUrl const& page)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption screenshots(QStringLiteral("screenshots"), QStringLiteral("Save every shot into <dir> and quit."),
        QStringLiteral("dir"));
    QCommandLineOption shot(QStringLiteral("shot"), QStringLiteral("Only this shot (repeatable)."), QStringLiteral("name"));
    parser.addOptions({screenshots, shot});
    // On --help or an unknown option this prints its text and ends the process, before the page is
    // loaded.
    parser.process(app);

    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(page);
    if (engine.rootObjects().isEmpty())
        return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (!window)
        return 1;
    // Without --screenshots the window simply stays open, and --shot has no effect.
    if (!parser.isSet(screenshots))
        return QGuiApplication::exec();

    // A caret that stays lit: a shot does not depend on the blink's phase.
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    // Lives on the stack, which is enough because exec below returns only when the application
    // quits.
    GalleryShots shots(*window, parser.value(screenshots), parser.values(shot));
    QObject::connect(&shots, &GalleryShots::finished, &app, &QGuiApplication::exit);
    shots.start();
    return QGuiApplication::exec();
}
