#pragma once

// The shell (core Shell) for QML: the Test menu's enabled states and actions, the named
// actions the canvas takes over, the confirmation of a handed-over plan, the update check
// and the canvas's appearance.

#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace varnel {

class Shell;

class ShellAdapter final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(bool canNewTest READ canNewTest NOTIFY commandsChanged)
    Q_PROPERTY(bool canRunTest READ canRunTest NOTIFY commandsChanged)
    Q_PROPERTY(bool canStopTest READ canStopTest NOTIFY commandsChanged)
    // The named actions a view has taken over, so the menu's items bind to them.
    Q_PROPERTY(QStringList enabledActions READ enabledActions NOTIFY commandsChanged)
    Q_PROPERTY(bool hasConfirmation READ hasConfirmation NOTIFY confirmationChanged)
    Q_PROPERTY(QString confirmationPlan READ confirmationPlan NOTIFY confirmationChanged)
    Q_PROPERTY(QString confirmationSource READ confirmationSource NOTIFY confirmationChanged)
    Q_PROPERTY(QString confirmationMode READ confirmationMode NOTIFY confirmationChanged)
    Q_PROPERTY(QString confirmationFigma READ confirmationFigma NOTIFY confirmationChanged)
    Q_PROPERTY(QString confirmationSize READ confirmationSize NOTIFY confirmationChanged)
    Q_PROPERTY(bool confirmationRuns READ confirmationRuns NOTIFY confirmationChanged)
    Q_PROPERTY(bool confirmationAnswerable READ confirmationAnswerable NOTIFY confirmationChanged)
    Q_PROPERTY(bool hasStarted READ hasStarted NOTIFY startedChanged)
public:
    explicit ShellAdapter(Shell& shell, QObject* parent = nullptr);
    ~ShellAdapter() override;

    bool canNewTest() const;
    bool canRunTest() const;
    bool canStopTest() const;
    QStringList enabledActions() const;
    bool hasConfirmation() const;
    QString confirmationPlan() const;
    QString confirmationSource() const;
    QString confirmationMode() const;
    QString confirmationFigma() const;
    QString confirmationSize() const;
    bool confirmationRuns() const;
    bool confirmationAnswerable() const;
    bool hasStarted() const;

    Q_INVOKABLE void newTest();
    Q_INVOKABLE void runTest();
    Q_INVOKABLE void stopTest();
    Q_INVOKABLE void triggerAction(const QString& name);
    // A view takes over a named action; `actionTriggered(name)` tells it when it is chosen.
    Q_INVOKABLE void connectAction(const QString& name);
    Q_INVOKABLE void disconnectAction(const QString& name);
    Q_INVOKABLE void confirmationShown();
    Q_INVOKABLE void acceptConfirmation();
    Q_INVOKABLE void declineConfirmation();
    Q_INVOKABLE void checkForUpdates();
    Q_INVOKABLE void quit();
    Q_INVOKABLE void canvasShown();
    // The window's first frame is on the screen (from the application, not the views).
    void firstFrameShown();

Q_SIGNALS:
    void commandsChanged();
    void confirmationChanged();
    void startedChanged();
    void actionTriggered(const QString& name);

private:
    // Runs `step` and tells the views when it started the canvas's start-up.
    void tellIfStarted(void (Shell::*step)());

    Shell& shell_;
    std::uint64_t commandsConnection_ = 0;
    std::uint64_t handoverConnection_ = 0;
};

}  // namespace varnel
