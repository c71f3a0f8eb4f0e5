// Varnel, the desktop application.
//   Varnel               start, or bring the running Varnel's window forward
//   Varnel --url URL     hand a varnel link to the running Varnel, or start with it
#include "VarnelApp.h"
#include "core/platform/ConsoleLine.h"

#include "core/shell/InstanceChannel.h"
#include "core/shell/StartupCleanup.h"

#include "common/Paths.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QtQml/qqmlextensionplugin.h>

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unistd.h>

#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

Q_IMPORT_QML_PLUGIN(Varnel_DSPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_ShellPlugin)

namespace {

int quitPipe[2] = {-1, -1};

void requestQuit(int)
{
    char byte = 1;
    [[maybe_unused]] auto written = ::write(quitPipe[1], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP end the application the normal way, so the terminate hook
// stops a running test and our TessikMCP.
void quitOnSignals(QGuiApplication& application)
{
    if (::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [] { QGuiApplication::quit(); });
    struct sigaction action {};
    action.sa_handler = requestQuit;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

// What the process keeps for good, settled before a thread or the renderer allocates.
void limitHeldMemory()
{
    // Qt sizes its image atlas after the window (2048x1024 pixels for ours, 8 MiB, taken whole
    // for the first small image). Ours holds the picker's thumbnails; the phone's screen and
    // larger images get textures of their own size.
    for (const char* name : {"QSG_ATLAS_WIDTH", "QSG_ATLAS_HEIGHT"}) {
        if (!qEnvironmentVariableIsSet(name)) qputenv(name, "512");
    }
#if defined(__GLIBC__)
    // glibc gives threads that allocate at once arenas of their own (up to eight per core),
    // each keeping what was freed in it for itself: the render thread's, Mesa's and ours. One
    // arena for all: what one thread frees serves the next, and the threads that allocate
    // at the same moment (the renderer's, an agent's reader) are few.
    ::mallopt(M_ARENA_MAX, 1);
#endif
}

}  // namespace

int main(int argc, char* argv[])
{
    // The simulator's tools are found as on a Mac, whatever PATH the user has.
    tessik::addSimulatorToolsToSearchPath();
    std::optional<std::string> url;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--url" && i + 1 < argc) url = argv[++i];
    }
    // One Varnel per user: a later start hands its link (or, without one, the ask for the
    // window) to the running one and ends before it makes or writes anything. The lock is held
    // until the process ends.
    auto instance = varnel::startInstance(varnel::InstanceLock::defaultPath(), varnel::defaultInstanceSocket(),
                                          url.value_or(""));
    if (!instance.line.empty()) varnel::printLine(std::cout, instance.line);
    if (instance.role != varnel::InstanceStart::Role::running)
        return instance.role == varnel::InstanceStart::Role::handedOver ? 0 : 1;

    varnel::removeWhatKilledProcessesLeft();

    limitHeldMemory();
    // Glows are shader effects: the OpenGL scene graph draws them, the software one skips them.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication application(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Varnel"));
    QGuiApplication::setDesktopFileName(QStringLiteral("varnel"));
    quitOnSignals(application);
    // Asked at once, the accessibility bridge connects to the session's bus on a thread of its
    // own while the rest starts. Asked later (the first item sized asks), that ran while the
    // graphics driver loaded, and the views waited for both.
    QAccessible::isActive();

    varnel::VarnelApp app(varnel::VarnelApp::Environment::production(
        QCoreApplication::applicationFilePath().toStdString()));
    if (!app.showWindow()) return 1;
    if (url) app.handleURL(*url);
    return QGuiApplication::exec();
}
