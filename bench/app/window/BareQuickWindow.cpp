// The yardstick of the window benchmarks: a bare Qt Quick window of the same Qt, the same
// size and graphics API as Varnel's, drawing nothing but its background.
//   bare_quick_window               the window; prints "[bare] First frame"
//   bare_quick_window --rows FILE   and a plain list; SIGUSR1 puts FILE's rows (one a
//                                   line) into it as one change
#include <QAbstractListModel>
#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include <iostream>

namespace {

int arrivals[2] = {-1, -1};

void onSignal(int)
{
    char byte = 1;
    [[maybe_unused]] auto written = ::write(arrivals[1], &byte, 1);
}

// Rows of text, all arriving at once.
class PlainRows final : public QAbstractListModel {
public:
    explicit PlainRows(QStringList waiting) : waiting_(std::move(waiting)) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_.size()) return {};
        return rows_[index.row()];
    }
    void arrive() {
        if (waiting_.isEmpty()) return;
        beginInsertRows({}, int(rows_.size()), int(rows_.size() + waiting_.size() - 1));
        rows_.append(waiting_);
        endInsertRows();
    }

private:
    QStringList waiting_;
    QStringList rows_;
};

constexpr char kWindow[] = R"(
import QtQuick
Window {
    width: 1200; height: 800; visible: true; color: "#0b0b10"
    ListView {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 8
        clip: true
        model: rows
        delegate: Text {
            required property string display
            width: ListView.view.width
            text: display
            color: "white"
            wrapMode: Text.Wrap
            maximumLineCount: 3
        }
    }
})";

}  // namespace

int main(int argc, char** argv) {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication application(argc, argv);
    QStringList lines;
    if (argc == 3 && QByteArray(argv[1]) == "--rows") {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly)) return 2;
        lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
    PlainRows rows(lines);
    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("rows"), &rows);
    engine.loadData(kWindow);
    if (engine.rootObjects().isEmpty()) return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    bool shown = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, &application, [&] {
        if (shown) return;
        shown = true;
        std::cout << "[bare] First frame" << std::endl;
    });
    if (::pipe2(arrivals, O_CLOEXEC | O_NONBLOCK) != 0) return 1;
    QSocketNotifier signalled(arrivals[0], QSocketNotifier::Read);
    QObject::connect(&signalled, &QSocketNotifier::activated, &application, [&] {
        char buffer[16];
        while (::read(arrivals[0], buffer, sizeof buffer) > 0) {
        }
        rows.arrive();
    });
    std::signal(SIGUSR1, onSignal);
    return QGuiApplication::exec();
}
