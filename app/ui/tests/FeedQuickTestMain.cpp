// Runs the live feed's Qt Quick tests (tests/feed-qml/tst_*.qml) against a FeedRowModel
// filled with the sixty-item fixture run, with a recording clipboard installed.
#include "FeedClipboard.h"
#include "FeedFixture.h"
#include "FeedRowModel.h"

#include <QLocale>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(Varnel_DSPlugin)
Q_IMPORT_QML_PLUGIN(Varnel_FeedPlugin)

// What the tests reach from QML: the rows, ways to grow the feed, and what was copied.
class FeedFixtureRun : public QObject, public varnel::Clipboard {
    Q_OBJECT
    Q_PROPERTY(FeedRowModel* rows READ rows CONSTANT)
    Q_PROPERTY(QString copied READ copied NOTIFY copiedChanged)

public:
    FeedFixtureRun()
    {
        FeedClipboard::install(this);
        reset();
    }
    ~FeedFixtureRun() override { FeedClipboard::install(nullptr); }

    FeedRowModel* rows() { return &rows_; }
    QString copied() const { return copied_; }
    void setText(std::string const& text) override
    {
        copied_ = QString::fromStdString(text);
        emit copiedChanged();
    }

    Q_INVOKABLE void reset()
    {
        rows_.clear();
        for (auto const& item : fixtureFeed())
            rows_.append(item);
        copied_.clear();
    }
    Q_INVOKABLE void clear() { rows_.clear(); }
    // Kinds by their feed name: setup, thinking, agentText, toolCall, toolResult, error.
    Q_INVOKABLE void append(QString const& kind, QString const& title)
    {
        static const QMap<QString, varnel::FeedItemType> kTypes{{"setup", varnel::FeedItemType::setup},
            {"thinking", varnel::FeedItemType::thinking}, {"agentText", varnel::FeedItemType::agentText},
            {"toolCall", varnel::FeedItemType::toolCall}, {"toolResult", varnel::FeedItemType::toolResult},
            {"error", varnel::FeedItemType::error}};
        rows_.append(varnel::FeedItem(kTypes.value(kind), title.toStdString()));
    }

signals:
    void copiedChanged();

private:
    FeedRowModel rows_;
    QString copied_;
};

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"), &fixture_);
    }

private:
    FeedFixtureRun fixture_;
};

QUICK_TEST_MAIN_WITH_SETUP(feed, Setup)

#include "FeedQuickTestMain.moc"
