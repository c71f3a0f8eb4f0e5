#pragma once

// The test library drawer (core LibraryDrawerModel) for QML: the tab, the counts, the run
// and sync states, the three lists as models keyed by id, the row actions and the add and
// edit sheets, each an editor made when the sheet opens. Lives with the window; the drawer's
// content calls shown() and hidden() as it comes and goes. GUI thread, where the core lives.

#include "adapters/LibraryListModels.h"
#include "adapters/TestCaseEditorController.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace varnel {

class LibraryDrawerModel;
class TestLibraryStore;
class AppState;

class LibraryController final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the application")
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY tabChanged)
    Q_PROPERTY(QStringList tabTitles READ tabTitles CONSTANT)
    Q_PROPERTY(int flowCount READ flowCount NOTIFY countsChanged)
    Q_PROPERTY(int savedCount READ savedCount NOTIFY countsChanged)
    Q_PROPERTY(int checklistCount READ checklistCount NOTIFY countsChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY countsChanged)
    Q_PROPERTY(bool isSyncing READ isSyncing NOTIFY countsChanged)
    Q_PROPERTY(bool canRun READ canRun NOTIFY canRunChanged)
    Q_PROPERTY(QObject* flows READ flows CONSTANT)
    Q_PROPERTY(QObject* checklist READ checklist CONSTANT)
    Q_PROPERTY(QObject* savedCases READ savedCases CONSTANT)
    // Named with its namespace, as the QML tools know it.
    Q_PROPERTY(varnel::TestCaseEditorController* editor READ editor NOTIFY editorChanged)
public:
    LibraryController(LibraryDrawerModel& model, TestLibraryStore& library, AppState& state, QObject* parent = nullptr);
    ~LibraryController() override;

    int selectedTab() const;
    void setSelectedTab(int tab);
    QStringList tabTitles() const;
    int flowCount() const;
    int savedCount() const;
    int checklistCount() const;
    int totalCount() const;
    bool isSyncing() const;
    bool canRun() const;
    QObject* flows() { return &flows_; }
    QObject* checklist() { return &checklist_; }
    QObject* savedCases() { return &savedCases_; }
    // The open sheet's editor; null while none is open.
    TestCaseEditorController* editor() const { return editor_; }

    // The drawer's content came on screen (on the Flows tab, syncing every minute) or left it.
    Q_INVOKABLE void shown();
    Q_INVOKABLE void hidden();
    Q_INVOKABLE void sync();
    Q_INVOKABLE void runFlow(const QString& id);
    Q_INVOKABLE void runQAItem(const QString& id);
    Q_INVOKABLE void runSavedCase(const QString& id);
    Q_INVOKABLE void runAll();
    Q_INVOKABLE void remove(const QString& id);
    // "Save Test Case" on the session's plan, or "Edit Test Case" on a copy of a saved case.
    Q_INVOKABLE void openAdd();
    Q_INVOKABLE void openEdit(const QString& id);
    // The sheet went away (Escape, Cancel, Save).
    Q_INVOKABLE void closeEditor();

Q_SIGNALS:
    void tabChanged();
    void countsChanged();
    void canRunChanged();
    void editorChanged();

private:
    void refreshLists();
    void openEditor(std::string title, SavedTestCase testCase);

    LibraryDrawerModel& model_;
    TestLibraryStore& library_;
    AppState& state_;
    FlowListModel flows_;
    QAItemListModel checklist_;
    SavedCaseListModel savedCases_;
    QPointer<TestCaseEditorController> editor_;
    std::uint64_t tabConnection_ = 0;
    std::uint64_t libraryConnection_ = 0;
    std::uint64_t stateConnection_ = 0;
};

}  // namespace varnel
