#pragma once

// The canvas's top bar for QML: the run's timer and progress, the mode tabs and the project
// folder, the AI tool chip and its menu, the context pills' state and the bar's actions.
// Reads the canvas, the session, the settings and the lessons; every change of any of them
// is told through `changed`. A registration's outcome is told once for the toast.

#include "CoalescedNotice.h"

#include <QObject>
#include <QString>
#include <QVariantList>

#include <cstdint>

namespace varnel {

class AiToolMenu;
class AppState;
class CanvasModel;
class TestLibraryStore;
class UserSettings;

class TopBarController final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning NOTIFY changed)
    Q_PROPERTY(bool showsTimer READ showsTimer NOTIFY changed)
    Q_PROPERTY(QString timerString READ timerString NOTIFY changed)
    Q_PROPERTY(QVariantList progressRailData READ progressRailData NOTIFY changed)
    Q_PROPERTY(bool canStartNewTest READ canStartNewTest NOTIFY changed)
    Q_PROPERTY(bool devModeEnabled READ devModeEnabled NOTIFY changed)
    Q_PROPERTY(bool showsProjectRow READ showsProjectRow NOTIFY changed)
    Q_PROPERTY(QString projectPathShown READ projectPathShown NOTIFY changed)
    Q_PROPERTY(QString toolName READ toolName NOTIFY changed)
    Q_PROPERTY(QString providerIcon READ providerIcon NOTIFY changed)
    Q_PROPERTY(QVariantList toolEntries READ toolEntries NOTIFY changed)
    Q_PROPERTY(bool knowledgeActive READ knowledgeActive NOTIFY changed)
    Q_PROPERTY(int lessonCount READ lessonCount NOTIFY changed)
    Q_PROPERTY(QString appIconSource READ appIconSource NOTIFY changed)
    Q_PROPERTY(QString folderChooserMessage READ folderChooserMessage CONSTANT)
    Q_PROPERTY(QString folderChooserPrompt READ folderChooserPrompt CONSTANT)
public:
    TopBarController(CanvasModel& canvas, AppState& state, UserSettings& settings, TestLibraryStore& library,
                     AiToolMenu& toolMenu, QObject* parent = nullptr);
    ~TopBarController() override;

    bool isRunning() const;
    bool showsTimer() const;
    QString timerString() const;
    QVariantList progressRailData() const;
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
    void changed();
    void registrationFinished(bool success, const QString& message);

private:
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
    // A run changes the canvas with every item: the bar hears of a burst once.
    CoalescedNotice notice_{[this] { Q_EMIT changed(); }};
};

}  // namespace varnel
