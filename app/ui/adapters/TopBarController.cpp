/*
 * Gathers state from the canvas, the session, the settings, the lesson library and the tool menu
 * into values QML can bind to. Each source's change callback posts the signals of the properties
 * that depend on it to notices_, which passes them on to QML. Getters compute their value from the
 * source on every read, so nothing is cached here. Actions from QML go the other way, into the
 * canvas, the settings or the tool menu, and their effects return through the same callbacks.
 */
#include "adapters/TopBarController.h"
#include "adapters/LiveCaseListModel.h"

#include "core/canvas/AiToolMenu.h"
#include "core/canvas/CanvasModel.h"
#include "core/canvas/DevModePath.h"
#include "core/library/TestLibraryStore.h"

#include <QUrl>
#include <QVariantMap>

#include <algorithm>

namespace varnel {

namespace {

// Passes the length explicitly, because a string_view need not end in a null character.
QString qs(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The result points into the canvas's own list, so it is good only until that list changes; null
// means no tool has this id.
const AIToolDetector::DetectedTool* findTool(const CanvasModel& canvas, const QString& id) {
    const auto& tools = canvas.fields().cachedTools;
    auto found = std::find_if(tools.begin(), tools.end(), [&](const auto& tool) { return qs(tool.id) == id; });
    return found == tools.end() ? nullptr : &*found;
}

}  // namespace

TopBarController::TopBarController(CanvasModel& canvas, AppState& state, LiveCaseListModel& liveCases,
                                   UserSettings& settings, TestLibraryStore& library, AiToolMenu& toolMenu,
                                   QObject* parent)
    : QObject(parent), canvas_(canvas), state_(state), settings_(settings), library_(library), toolMenu_(toolMenu),
      progressRail_(liveCases) {
    using C = TopBarController;
    // Only these two canvas fields matter to the bar here; the drawers' flags, for one, back no
    // property.
    canvasConnection_ = canvas_.changed.connect([this](CanvasField field) {
        if (field == CanvasField::cachedTools) notices_.post(&C::toolEntriesChanged);
        if (field == CanvasField::cachedAppIcon) notices_.post(&C::appIconSourceChanged);
    });
    // The timer's text comes from the canvas, not from AppState, so the canvas's derived values
    // must trigger the session notices too.
    derivedConnection_ = canvas_.derivedChanged.connect([this] { sessionChanged(); });
    // Any state field leads to the session notices, while the rail's visibility depends on the
    // live cases alone.
    stateConnection_ = state_.changed.connect([this](StateField field) {
        if (field == StateField::liveTestCases) notices_.post(&C::hasProgressRailChanged);
        sessionChanged();
    });
    settingsConnection_ = settings_.changed.connect([this](Setting) { settingsChanged(); });
    libraryConnection_ = library_.changed.connect([this] { notices_.post(&C::lessonCountChanged); });
    // The canvas's record of the tool is updated before the signal goes out, so a handler that
    // reads it sees the new value. The outcome is emitted directly instead of through notices_,
    // since it is an event with arguments and not a property change.
    registrationConnection_ = toolMenu_.registered.connect([this](const AiToolMenu::Registration& done) {
        canvas_.setCachedToolHasMCP(done.toolId, done.hasMCP);
        Q_EMIT registrationFinished(done.outcome.success, qs(done.outcome.message));
    });
    notices_.start();
}

void TopBarController::sessionChanged() {
    using C = TopBarController;
    // Every property that reads the run state or the clock belongs in this list; one left out
    // would keep its old value in QML.
    notices_.post<C>({&C::isRunningChanged, &C::showsTimerChanged, &C::timerStringChanged, &C::canStartNewTestChanged});
}

void TopBarController::settingsChanged() {
    // The tool menu reads the settings too.
    using C = TopBarController;
    // Post the signal of any new property that reads the settings here as well.
    notices_.post<C>({&C::devModeEnabledChanged, &C::showsProjectRowChanged, &C::projectPathShownChanged,
                      &C::toolNameChanged, &C::providerIconChanged, &C::toolEntriesChanged, &C::knowledgeActiveChanged});
}

// The sources are held by reference and their callbacks capture this, so each of the six
// connections made in the constructor is undone here. A new connection needs its own line, or a
// later change would call into a destroyed controller.
TopBarController::~TopBarController() {
    canvas_.changed.disconnect(canvasConnection_);
    canvas_.derivedChanged.disconnect(derivedConnection_);
    state_.changed.disconnect(stateConnection_);
    settings_.changed.disconnect(settingsConnection_);
    library_.changed.disconnect(libraryConnection_);
    toolMenu_.registered.disconnect(registrationConnection_);
}

bool TopBarController::isRunning() const { return state_.isRunning(); }
// The timer stays after a run ends: stopped at 72 seconds it still shows, and it hides only when
// nothing runs and the elapsed time is 0.
bool TopBarController::showsTimer() const { return state_.isRunning() || state_.elapsedSeconds() > 0; }
QString TopBarController::timerString() const { return qs(canvas_.timerString()); }

QObject* TopBarController::progressRail() { return &progressRail_; }
bool TopBarController::hasProgressRail() const { return !state_.liveTestCases().empty(); }

// A follow-up blocks a new test just as a run does, although isRunning does not report it.
bool TopBarController::canStartNewTest() const { return !state_.isRunning() && !state_.isFollowUpRunning(); }
bool TopBarController::devModeEnabled() const { return settings_.devModeEnabled(); }
bool TopBarController::showsProjectRow() const { return worksOnProject(settings_); }
QString TopBarController::projectPathShown() const {
    return qs(abbreviateDevPath(settings_.projectPath(), currentHomeFolder()));
}
QString TopBarController::toolName() const { return qs(toolMenu_.toolName()); }
QString TopBarController::providerIcon() const { return qs(toolMenu_.providerIcon()); }

// Nests plain maps and lists that QML can read without a registered type. The keys are the names
// the QML side looks up, so renaming one here means renaming it there.
QVariantList TopBarController::toolEntries() const {
    QVariantList entries;
    for (const auto& entry : toolMenu_.entries(canvas_.fields().cachedTools)) {
        QVariantList models;
        for (const auto& model : entry.models)
            models.append(QVariantMap{{"title", qs(model.title)}, {"isChecked", model.isChecked}});
        entries.append(QVariantMap{{"id", qs(entry.id)},
                                   {"name", qs(entry.name)},
                                   {"icon", qs(entry.icon)},
                                   {"isChecked", entry.isChecked},
                                   {"models", models}});
    }
    return entries;
}

bool TopBarController::knowledgeActive() const { return !settings_.knowledgeBase().empty(); }
int TopBarController::lessonCount() const { return static_cast<int>(library_.lessons().size()); }

QString TopBarController::appIconSource() const {
    const auto& icon = canvas_.fields().cachedAppIcon;
    return icon ? QUrl::fromLocalFile(qs(*icon)).toString() : QString();
}

QString TopBarController::folderChooserMessage() const { return qs(kFolderChooserMessage); }
QString TopBarController::folderChooserPrompt() const { return qs(kFolderChooserPrompt); }

// Index 0 picks sonnet and 1 picks opus. Any other index, such as -1 or 2, or an id that is not in
// the canvas's list, changes nothing.
void TopBarController::chooseModel(const QString& toolId, int modelIndex) {
    const auto* tool = findTool(canvas_, toolId);
    if (!tool || modelIndex < 0 || modelIndex > 1) return;
    toolMenu_.chooseModel(*tool, modelIndex == 0 ? AgentModel::sonnet : AgentModel::opus);
}

void TopBarController::chooseTool(const QString& toolId) {
    // A copy: the registration may change the canvas's list.
    const auto* tool = findTool(canvas_, toolId);
    // An id no longer in the list is ignored.
    if (!tool) return;
    auto chosen = *tool;
    toolMenu_.chooseTool(chosen);
}

void TopBarController::chooseTestingMode() { settings_.setDevModeEnabled(false); }

void TopBarController::applyFolderChoice(const QString& folder) {
    // The namespace is spelled out because this method's own name hides the free function. An
    // empty string becomes nullopt, which stands for a cancelled chooser.
    varnel::applyFolderChoice(settings_, folder.isEmpty() ? std::nullopt : std::optional(folder.toStdString()));
}

void TopBarController::toggleSettings() {
    // The gear opens the drawer without a section, and closes it on a second click.
    if (canvas_.fields().showSettings) {
        canvas_.setShowSettings(false);
    } else {
        canvas_.openSettings(std::nullopt);
    }
}

// The canvas holds the open or closed flag, so the toggle also works after something else has
// moved the drawer.
void TopBarController::toggleKnowledge() { canvas_.setShowKnowledge(!canvas_.fields().showKnowledge); }
void TopBarController::toggleLessons() { canvas_.setShowLessons(!canvas_.fields().showLessons); }
void TopBarController::stopTest() { canvas_.stopTest(); }
void TopBarController::newTest() {
    // Checked again here because the notices are coalesced: the button may still look enabled for
    // a moment after a run has begun.
    if (canStartNewTest()) canvas_.newTest();
}

}  // namespace varnel
