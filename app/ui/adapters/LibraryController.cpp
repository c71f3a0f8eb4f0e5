/*
 * Joins three sources for the drawer: the model carries out actions and gives the counts, the
 * store fills the lists, and the state tells when a run starts or ends. Their change signals come
 * in through connections made in the constructor and go out as Qt signals. Row actions take ids as
 * text and pass them on only when they parse. The add and edit sheets share one editor slot, so
 * opening one closes the other.
 */
#include "adapters/LibraryController.h"

#include "core/drawers/LibraryDrawerModel.h"

namespace varnel {

namespace {

// Empty for text that is not a UUID; the callers then do nothing.
std::optional<tessik::Uuid> uuidOf(const QString& id) { return tessik::Uuid::fromString(id.toStdString()); }

}  // namespace

LibraryController::LibraryController(LibraryDrawerModel& model, TestLibraryStore& library, AppState& state,
                                     QObject* parent)
    : QObject(parent), model_(model), library_(library), state_(state) {
    // Fills the lists at once, since the connections below only report later changes.
    refreshLists();
    tabConnection_ = model_.changed.connect([this] { Q_EMIT tabChanged(); });
    libraryConnection_ = library_.changed.connect([this] {
        // Comes before the signal, so whoever handles countsChanged() already finds the new rows.
        refreshLists();
        Q_EMIT countsChanged();
    });
    stateConnection_ = state_.changed.connect([this](StateField field) {
        if (field == StateField::isRunning) Q_EMIT canRunChanged();
    });
}

LibraryController::~LibraryController() {
    // The three callbacks capture this, so they must be gone before the object is.
    model_.changed.disconnect(tabConnection_);
    library_.changed.disconnect(libraryConnection_);
    state_.changed.disconnect(stateConnection_);
    // Ends the syncing begun by shown() even when hidden() was not called before the window went.
    model_.stopAutoSync();
}

void LibraryController::refreshLists() {
    // Each update() compares by id and tells only what differs, so refreshing all three after any
    // library change is cheap for the views.
    flows_.update(library_.tessikFlows());
    checklist_.update(library_.tessikQAItems());
    savedCases_.update(library_.testCases());
}

int LibraryController::selectedTab() const { return static_cast<int>(model_.selectedTab()); }
void LibraryController::setSelectedTab(int tab) {
    // An index from QML outside the tabs, such as -1, is ignored rather than cast to a tab that
    // does not exist.
    if (tab >= 0 && tab < static_cast<int>(kLibraryTabs.size())) model_.setSelectedTab(static_cast<LibraryTab>(tab));
}

QStringList LibraryController::tabTitles() const {
    QStringList titles;
    // The length is passed along, so the title need not end in a null character.
    for (auto tab : kLibraryTabs) titles.append(QString::fromUtf8(title(tab).data(), static_cast<int>(title(tab).size())));
    return titles;
}

int LibraryController::flowCount() const { return static_cast<int>(model_.count(LibraryTab::flows)); }
int LibraryController::savedCount() const { return static_cast<int>(model_.count(LibraryTab::saved)); }
int LibraryController::checklistCount() const { return static_cast<int>(model_.count(LibraryTab::checklist)); }
int LibraryController::totalCount() const { return static_cast<int>(model_.totalCount()); }
bool LibraryController::isSyncing() const { return model_.isSyncing(); }
bool LibraryController::canRun() const { return model_.canRun(); }

void LibraryController::shown() {
    // Each showing starts on this tab, whichever one was selected before.
    model_.setSelectedTab(LibraryTab::flows);
    model_.startAutoSync();
}

void LibraryController::hidden() { model_.stopAutoSync(); }

void LibraryController::sync() { model_.sync(); }

void LibraryController::runFlow(const QString& id) {
    if (auto uuid = uuidOf(id)) model_.runFlow(*uuid);
}
void LibraryController::runQAItem(const QString& id) {
    if (auto uuid = uuidOf(id)) model_.runQAItem(*uuid);
}
void LibraryController::runSavedCase(const QString& id) {
    if (auto uuid = uuidOf(id)) model_.runSavedCase(*uuid);
}
void LibraryController::runAll() { model_.runAll(); }
void LibraryController::remove(const QString& id) {
    if (auto uuid = uuidOf(id)) model_.remove(*uuid);
}

void LibraryController::openAdd() { openEditor("Save Test Case", model_.newCase()); }

void LibraryController::openEdit(const QString& id) {
    auto uuid = uuidOf(id);
    if (!uuid) return;
    // No sheet opens when the model has no copy to give for this id.
    if (auto copy = model_.editCopy(*uuid)) openEditor("Edit Test Case", std::move(*copy));
}

void LibraryController::openEditor(std::string title, SavedTestCase testCase) {
    // With a sheet already open, editorChanged() is emitted twice: first with no editor, then with
    // the new one.
    closeEditor();
    // The controller is the parent, so an editor still open is destroyed with it. Saving goes
    // through the callback to the model and does not close the editor here.
    editor_ = new TestCaseEditorController(std::move(title), std::move(testCase),
                                           [this](const SavedTestCase& saved) { model_.save(saved); }, this);
    Q_EMIT editorChanged();
}

void LibraryController::closeEditor() {
    if (!editor_) return;
    // Later: the sheet may be in the middle of the editor's own signal.
    editor_->deleteLater();
    // Cleared before the signal, so a binding that reads `editor` sees null while the old object
    // waits to be deleted.
    editor_ = nullptr;
    Q_EMIT editorChanged();
}

}  // namespace varnel
