// Runs the design system's Qt Quick tests (tests/qml/tst_*.qml) with the module linked in.
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

Q_IMPORT_QML_PLUGIN(Varnel_DSPlugin)

class Setup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        // Glows are shader effects: render with OpenGL as the application does.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    }

    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(ds, Setup)

#include "QuickTestMain.moc"
