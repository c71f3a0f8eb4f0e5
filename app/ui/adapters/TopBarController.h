#pragma once

// The canvas's top bar for QML: the run's timer and progress, the mode tabs and the project
// folder, the AI tool chip and its menu, the context pills' state and the bar's actions.
// Reads the canvas, the session, the settings and the lessons; each property has its own
// change signal, told when a source it reads changed and its value moved (the run clock's
// tick tells the timer alone). A registration's outcome is told once for the toast.

#include "adapters/PropertyNotices.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace varnel {

class AiToolMenu;
class AppState;
class CanvasModel;
class LiveCaseListModel;
class TestLibraryStore;
class UserSettings;

class TopBarController final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY isRunningChanged)
    Q_PROPERTY(bool showsTimer READ showsTimer NOTIFY showsTimerChanged)
    Q_PROPERTY(QString timerString READ timerString NOTIFY timerStringChanged)
    // The run's cases for the rail (the window's one LiveCaseListModel), keyed: a status that
    // moves changes its pill alone.
    Q_PROPERTY(QObject* progressRail READ progressRail CONSTANT)
    Q_PROPERTY(bool hasProgressRail READ hasProgressRail NOTIFY hasProgressRailChanged)
    Q_PROPERTY(bool canStartNewTest READ canStartNewTest NOTIFY canStartNewTestChanged)
    Q_PROPERTY(bool devModeEnabled READ devModeEnabled NOTIFY devModeEnabledChanged)
    Q_PROPERTY(bool showsProjectRow READ showsProjectRow NOTIFY showsProjectRowChanged)
    Q_PROPERTY(QString projectPathShown READ projectPathShown NOTIFY projectPathShownChanged)
    Q_PROPERTY(QString toolName READ toolName NOTIFY toolNameChanged)
    Q_PROPERTY(QString providerIcon READ providerIcon NOTIFY providerIconChanged)
    Q_PROPERTY(QVariantList toolEntries READ toolEntries NOTIFY toolEntriesChanged)
    Q_PROPERTY(bool knowledgeActive READ knowledgeActive NOTIFY knowledgeActiveChanged)
    Q_PROPERTY(int lessonCount READ lessonCount NOTIFY lessonCountChanged)
    Q_PROPERTY(QString appIconSource READ appIconSource NOTIFY appIconSourceChanged)
    Q_PROPERTY(QString folderChooserMessage READ folderChooserMessage CONSTANT)
    Q_PROPERTY(QString folderChooserPrompt READ folderChooserPrompt CONSTANT)
public:
    TopBarController(CanvasModel& canvas, AppState& state, LiveCaseListModel& liveCases, UserSettings& settings,
                     TestLibraryStore& library, AiToolMenu& toolMenu, QObject* parent = nullptr);
    ~TopBarController() override;

    bool isRunning() const;
    bool showsTimer() const;
    QString timerString() const;
    QObject* progressRail();
    bool hasProgressRail() const;
    bool canStartNewTest() const;
    bool devModeEnabled() const;
    bool showsProjectRow() const;
    QString projectPathShown() const;
    QString toolName() const;
    QString providerIcon() const;
    // {id, name, icon, isChecked, models: [{title, isChecked}]} per detected tool.
    QVariantList toolEntries() const;
    bool knowledgeActive() const;
    int lessonCount() const;
    QString appIconSource() const;
    QString folderChooserMessage() const;
    QString folderChooserPrompt() const;

    // The chip's menu.
    Q_INVOKABLE void chooseModel(const QString& toolId, int modelIndex);
    Q_INVOKABLE void chooseTool(const QString& toolId);
    // The mode tabs and the folder chooser (an empty folder: cancelled).
    Q_INVOKABLE void chooseTestingMode();
    Q_INVOKABLE void applyFolderChoice(const QString& folder);
    // The bar's buttons.
    Q_INVOKABLE void toggleSettings();
    Q_INVOKABLE void toggleKnowledge();
    Q_INVOKABLE void toggleLessons();
    Q_INVOKABLE void stopTest();
    Q_INVOKABLE void newTest();

Q_SIGNALS:
    void isRunningChanged();
    void showsTimerChanged();
    void timerStringChanged();
    void hasProgressRailChanged();
    void canStartNewTestChanged();
    void devModeEnabledChanged();
    void showsProjectRowChanged();
    void projectPathShownChanged();
    void toolNameChanged();
    void providerIconChanged();
    void toolEntriesChanged();
    void knowledgeActiveChanged();
    void lessonCountChanged();
    void appIconSourceChanged();
    void registrationFinished(bool success, const QString& message);

private:
    void sessionChanged();
    void settingsChanged();

    CanvasModel& canvas_;
    AppState& state_;
    UserSettings& settings_;
    TestLibraryStore& library_;
    AiToolMenu& toolMenu_;
    std::uint64_t canvasConnection_ = 0;
    std::uint64_t derivedConnection_ = 0;
    std::uint64_t stateConnection_ = 0;
    std::uint64_t settingsConnection_ = 0;
    std::uint64_t libraryConnection_ = 0;
    std::uint64_t registrationConnection_ = 0;
    LiveCaseListModel& progressRail_;
    // A run changes the canvas with every item: the bar hears of a burst once.
    PropertyNotices notices_{*this, PropertyNotices::Timing::coalesced};
};

}  // namespace varnel
