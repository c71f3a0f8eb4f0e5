// The yardstick of the window benchmarks: a bare Qt Quick window of the same Qt, the same
// size and graphics API as Varnel's, drawing its background and a line of text, so its first
// frame has loaded a font and filled a glyph cache as any window that shows words must.
//   bare_quick_window                 the window; prints "[bare] First frame"
//   bare_quick_window --agent PATH    and a plain list of what `PATH -p` writes, the least
//                                     Varnel's feed does with an agent's lines: they are read
//                                     and parsed on a thread of their own, the rows waiting
//                                     join the list as one change, and the list follows its
//                                     newest row as the live feed does
//   ... --agent PATH --still          the same list left at its first rows
#include <QAbstractListModel>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QThread>

#include <atomic>
#include <iostream>

namespace {

// The text a line of the agent's stream shows: its words, its tool call or its result.
QString rowOf(const QByteArray& line)
{
    auto event = QJsonDocument::fromJson(line).object();
    auto type = event.value(QLatin1String("type")).toString();
    if (type == QLatin1String("tool_result")) return event.value(QLatin1String("content")).toString();
    if (type != QLatin1String("assistant")) return {};
    auto content = event.value(QLatin1String("message")).toObject().value(QLatin1String("content")).toArray();
    if (content.isEmpty()) return {};
    auto part = content.first().toObject();
    if (part.value(QLatin1String("type")).toString() == QLatin1String("text"))
        return part.value(QLatin1String("text")).toString();
    return part.value(QLatin1String("name")).toString() + u' '
        + QString::fromUtf8(QJsonDocument(part.value(QLatin1String("input")).toObject()).toJson(QJsonDocument::Compact));
}

// Rows of text; those that arrive meanwhile join at the next pass of the event loop.
class PlainRows final : public QAbstractListModel {
public:
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_.size()) return {};
        return rows_[index.row()];
    }
    // From any thread.
    void arrive(QString row) {
        QMutexLocker lock(&mutex_);
        waiting_.append(std::move(row));
        if (waiting_.size() == 1) QMetaObject::invokeMethod(this, [this] { take(); }, Qt::QueuedConnection);
    }

private:
    void take() {
        QStringList arrived;
        {
            QMutexLocker lock(&mutex_);
            arrived.swap(waiting_);
        }
        beginInsertRows({}, int(rows_.size()), int(rows_.size() + arrived.size() - 1));
        rows_.append(arrived);
        endInsertRows();
    }

    QMutex mutex_;
    QStringList waiting_;
    QStringList rows_;
};

constexpr char kWindow[] = R"(
import QtQuick
Window {
    width: 1200; height: 800; visible: true; color: "#0b0b10"
    Text {
        id: title
        x: 24; y: 24
        text: "A bare window, and the rows an agent writes"
        color: "white"
    }
    ListView {
        anchors.fill: parent
        anchors.margins: 24
        anchors.topMargin: title.y + title.height + 16
        spacing: 8
        clip: true
        model: rows
        onCountChanged: if (followsNewest) Qt.callLater(positionViewAtEnd)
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
    PlainRows rows;
    QQmlApplicationEngine engine;
    auto const arguments = QCoreApplication::arguments();
    engine.rootContext()->setContextProperty(QStringLiteral("rows"), &rows);
    engine.rootContext()->setContextProperty(QStringLiteral("followsNewest"),
                                             !arguments.contains(QStringLiteral("--still")));
    engine.loadData(kWindow);
    if (engine.rootObjects().isEmpty()) return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    // Printed on the render thread as the first frame is swapped, as Varnel prints its own;
    // the flag outlives the window, whose last frame may come as main returns.
    static std::atomic<bool> shown = false;
    QObject::connect(
        window, &QQuickWindow::frameSwapped, &application,
        [] {
            if (!shown.exchange(true)) std::cout << "[bare] First frame" << std::endl;
        },
        Qt::DirectConnection);
    std::unique_ptr<QThread> reader;
    if (auto at = arguments.indexOf(QStringLiteral("--agent")); at >= 0 && at + 1 < arguments.size()) {
        QString agent = arguments[at + 1];
        reader.reset(QThread::create([agent, &rows] {
            QProcess process;
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            process.start(agent, {QStringLiteral("-p"), QStringLiteral("go")});
            while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
                if (!process.canReadLine() && !process.waitForReadyRead(1000) && process.state() == QProcess::NotRunning)
                    break;
                while (process.canReadLine())
                    if (auto row = rowOf(process.readLine()); !row.isEmpty()) rows.arrive(std::move(row));
            }
        }));
        reader->start();
    }
    auto status = QGuiApplication::exec();
    if (reader) reader->wait();
    return status;
}
