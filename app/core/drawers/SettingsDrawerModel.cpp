/*
 * Drives the settings drawer by changing its view fields, handing slow calls to the worker and
 * applying their answers, with `changed` naming the field that moved. Two checks guard an answer:
 * the lifetime guard stops it once the model is gone, and the showing number tells whether its
 * drawer is still the one on screen. Detection and health checks add a generation each, so an
 * older answer cannot overwrite a newer one. Busy flags can outlast a showing, so they are cleared
 * even when the drawer has closed and the data is dropped.
 */
#include "core/drawers/SettingsDrawerModel.h"

#include "core/library/RunSounds.h"
#include "core/platform/Assign.h"

#include <algorithm>

namespace varnel {

namespace {

// The section opened by the expandAISettings event, which carries no id of its own.
constexpr char kAISection[] = "ai_provider";

}  // namespace

SettingsDrawerModel::SettingsDrawerModel(Services services) : services_(std::move(services)) {}

SettingsDrawerModel::~SettingsDrawerModel() {
    // Ended first, so worker answers and a folder choice that arrive later are discarded instead
    // of reaching a destroyed model.
    lifetime_.end();
    if (shown_) disappear();
}

// `deliver` is called whenever the model is still alive, even for an old showing; its first
// argument says whether the result belongs to the drawer now on screen. Callers can thus clear a
// busy flag in either case and drop only the data. If work starts in one showing and the drawer is
// closed and reopened, shown_ is true again but the number has moved on, so the argument is false.
template <typename Work, typename Deliver>
void SettingsDrawerModel::forThisShowing(Work work, Deliver deliver) {
    auto alive = lifetime_.guard();
    // The showing number is captured now, when the work is requested, and compared when the answer
    // arrives.
    auto guarded = [this, alive, showing = showing_.current(), deliver = std::move(deliver)](auto&&... result) mutable {
        if (alive) deliver(showing_.isCurrent(showing) && shown_, std::forward<decltype(result)>(result)...);
    };
    runInBackground(services_.worker, services_.executor, std::move(work), std::move(guarded));
}

// ---- the drawer ----

void SettingsDrawerModel::appear(std::optional<std::string> initialSection) {
    // Opening an already open drawer counts as closing and reopening it, so the old event
    // connections go first.
    if (shown_) disappear();
    shown_ = true;
    // Must precede the requests below, which capture this number; answers to earlier requests
    // become stale here.
    showing_.next();
    // A new showing starts from the initial view state; installs still running keep their flags.
    assignAndTell(fields_.expandedSection, std::move(initialSection), changed, SettingsDrawerField::expandedSection);
    replaceAndTell(fields_.healthResults, std::optional<HealthResults>(), changed, SettingsDrawerField::healthResults);
    assignAndTell(fields_.detectedTools, std::vector<AIToolDetector::DetectedTool>(), changed,
                  SettingsDrawerField::detectedTools);
    if (!fields_.installFailures.empty()) {
        fields_.installFailures.clear();
        changed.emit(SettingsDrawerField::toolInstalls);
    }
    assignAndTell(fields_.showFeedbackSheet, false, changed, SettingsDrawerField::showFeedbackSheet);
    sectionEvent_ = ScopedConnection(services_.events.expandSettingsSection, [this](const EventObject& object) {
        expandFromEvent(object);
    });
    aiEvent_ = ScopedConnection(services_.events.expandAISettings, [this] {
        assignAndTell(fields_.expandedSection, std::optional<std::string>(kAISection), changed,
                      SettingsDrawerField::expandedSection);
    });
    detect();
    checkHealthNow();
    // The path is not reset above, so the last known one stays visible until this lookup answers;
    // an answer without a path clears it.
    if (services_.stableTessikPath) {
        forThisShowing([find = services_.stableTessikPath] { return find(); },
                       [this](bool current, std::optional<std::string> path) {
                           if (current)
                               assignAndTell(fields_.stableTessikPath, std::move(path), changed,
                                             SettingsDrawerField::stableTessikPath);
                       });
    }
}

// Running work is not cancelled; with shown_ false its answers arrive as not current. The fields
// keep their values until the next appear.
void SettingsDrawerModel::disappear() {
    if (!shown_) return;
    shown_ = false;
    sectionEvent_.reset();
    aiEvent_.reset();
}

void SettingsDrawerModel::expandFromEvent(const EventObject& object) {
    // An event whose object is not a string is ignored.
    if (const auto* id = std::get_if<std::string>(&object))
        assignAndTell(fields_.expandedSection, std::optional<std::string>(*id), changed,
                      SettingsDrawerField::expandedSection);
}

// At most one section is open: with "a" open, toggling "a" closes it, while toggling "b" closes
// "a" and opens "b".
void SettingsDrawerModel::toggleSection(const std::string& id) {
    std::optional<std::string> next;
    if (fields_.expandedSection != id) next = id;
    assignAndTell(fields_.expandedSection, std::move(next), changed, SettingsDrawerField::expandedSection);
}

void SettingsDrawerModel::checkHealthNow(std::function<void()> done) {
    auto generation = health_.next();
    // The settings are copied here, on the calling thread, so the worker does not read the live
    // object while it may be edited.
    forThisShowing([check = services_.checkHealth, snapshot = services_.settings.snapshot()] { return check(snapshot); },
                   [this, generation, done = std::move(done)](bool current, HealthResults results) {
                       // The newest check started wins, whichever finishes last.
                       if (current && health_.isCurrent(generation))
                           replaceAndTell(fields_.healthResults, std::optional<HealthResults>(std::move(results)),
                                          changed, SettingsDrawerField::healthResults);
                       // Runs even when the results were dropped, because installEnabled relies on
                       // it to clear its busy flag.
                       if (done) done();
                   });
}

void SettingsDrawerModel::setShowFeedbackSheet(bool show) {
    // Only opening can be refused; closing the sheet works without a backend too.
    if (show && !canSendFeedback()) return;
    assignAndTell(fields_.showFeedbackSheet, show, changed, SettingsDrawerField::showFeedbackSheet);
}

// ---- AI configuration ----

void SettingsDrawerModel::detect() {
    auto generation = detection_.next();
    assignAndTell(fields_.isDetecting, true, changed, SettingsDrawerField::isDetecting);
    forThisShowing([detectTools = services_.detectTools] { return detectTools(); },
                   [this, generation](bool current, std::vector<AIToolDetector::DetectedTool> tools) {
                       // A superseded detection leaves before touching the flag: if a second one
                       // starts while the first runs, isDetecting stays true until the second
                       // answers.
                       if (!detection_.isCurrent(generation)) return;
                       // Cleared before `current` is looked at, otherwise closing the drawer
                       // during a detection would leave the flag set.
                       assignAndTell(fields_.isDetecting, false, changed, SettingsDrawerField::isDetecting);
                       if (current)
                           assignAndTell(fields_.detectedTools, std::move(tools), changed,
                                         SettingsDrawerField::detectedTools);
                   });
}

void SettingsDrawerModel::refreshTools() { detect(); }

void SettingsDrawerModel::chooseTool(const std::string& toolId) {
    auto found = std::find_if(fields_.detectedTools.begin(), fields_.detectedTools.end(),
                              [&](const auto& tool) { return tool.id == toolId; });
    // Only tools from the latest detection can be chosen; other ids change nothing.
    if (found == fields_.detectedTools.end()) return;
    // A copy, since the calls below change settings and fields and the entry should not depend on
    // the list staying put.
    auto tool = *found;
    varnel::chooseTool(services_.settings, tool);
    // Another tool reaches TessikMCP only through its own entry.
    if (tool.id != kClaudeCodeToolId && !tool.hasMCP) install(tool.id, ToolInstall::onChoice);
}

void SettingsDrawerModel::chooseAnthropicAPI() { varnel::chooseAnthropicAPI(services_.settings); }

void SettingsDrawerModel::installMCP(const std::string& toolId) { install(toolId, ToolInstall::mcp); }

void SettingsDrawerModel::installSkill(const std::string& toolId) { install(toolId, ToolInstall::skill); }

bool SettingsDrawerModel::isInstallingTool(const std::string& toolId) const {
    return fields_.installingTools.count(toolId) > 0;
}

std::string SettingsDrawerModel::installFailure(const std::string& toolId) const {
    auto found = fields_.installFailures.find(toolId);
    return found == fields_.installFailures.end() ? std::string() : found->second;
}

// Sets both maps together. Starting an install passes no failure, which also erases the message
// left by the previous attempt.
void SettingsDrawerModel::setToolInstall(const std::string& toolId, bool busy, std::optional<std::string> failure) {
    auto installing = fields_.installingTools;
    auto failures = fields_.installFailures;
    if (busy) installing[toolId] = true;
    else installing.erase(toolId);
    if (failure) failures[toolId] = *failure;
    else failures.erase(toolId);
    // Working on copies allows this comparison, so listeners get one toolInstalls signal for both
    // maps, or none when nothing changed.
    if (installing == fields_.installingTools && failures == fields_.installFailures) return;
    fields_.installingTools = std::move(installing);
    fields_.installFailures = std::move(failures);
    changed.emit(SettingsDrawerField::toolInstalls);
}

void SettingsDrawerModel::install(const std::string& toolId, ToolInstall kind) {
    // The flag is per tool and shared by all kinds: a skill install waits for no other tool but is
    // ignored while the same tool's MCP install runs.
    if (isInstallingTool(toolId)) return;
    setToolInstall(toolId, true, std::nullopt);
    // Both ToolInstall::mcp and onChoice use installMCP; they differ only in how the outcome is
    // treated. The function and id are copied so the work needs nothing from the model.
    auto work = [install = kind == ToolInstall::skill ? services_.installSkill : services_.installMCP, toolId] {
        return install(toolId);
    };
    forThisShowing(std::move(work), [this, toolId, kind](bool current, AIToolDetector::Outcome outcome) {
        // A choice's install is not judged: the list is read again either way.
        bool failed = kind != ToolInstall::onChoice && !outcome.success;
        std::optional<std::string> failure;
        // A failure that arrives after the drawer closed is not recorded, so it cannot show up in
        // a later showing.
        if (current && failed) failure = outcome.message.empty() ? std::string("Install failed") : outcome.message;
        setToolInstall(toolId, false, std::move(failure));
        // Detects again so that the list reflects what the install changed; a reported failure
        // leaves the list alone.
        if (current && !failed) detect();
    });
}

void SettingsDrawerModel::copyStableTessikPath() {
    if (fields_.stableTessikPath && services_.clipboard) services_.clipboard->setText(*fields_.stableTessikPath);
}

// ---- General ----

void SettingsDrawerModel::autoDetectClaude() {
    if (fields_.isFindingClaude) return;
    assignAndTell(fields_.isFindingClaude, true, changed, SettingsDrawerField::isFindingClaude);
    forThisShowing([find = services_.findClaude] { return find(); },
                   [this](bool current, std::optional<std::string> path) {
                       assignAndTell(fields_.isFindingClaude, false, changed, SettingsDrawerField::isFindingClaude);
                       // A lookup that finds nothing keeps the path already configured.
                       if (current && path) services_.settings.setClaudeCLIPath(*path);
                   });
}

void SettingsDrawerModel::setMaxTurnsFromSlider(double value) {
    services_.settings.setMaxTurns(maxTurnsFromSlider(value));
}

void SettingsDrawerModel::browseProjectFolder() {
    if (!services_.chooseFolder) return;
    auto alive = lifetime_.guard();
    // Bound to the model's lifetime but not to the showing, so a folder picked after the drawer
    // closed is still stored. No folder leaves the project path as it was.
    services_.chooseFolder([this, alive](std::optional<std::string> folder) {
        if (alive && folder) services_.settings.setProjectPath(*folder);
    });
}

// ---- MCP integrations ----

void SettingsDrawerModel::addCustomMCP() {
    // The settings take the list as a whole, so adding, editing and removing each build a new list
    // and write it back.
    auto list = services_.settings.customMCPs();
    list.push_back(newCustomMCP());
    services_.settings.setCustomMCPs(std::move(list));
}

void SettingsDrawerModel::editCustomMCP(std::size_t index, CustomMCPField field, const std::string& text, bool enabled) {
    services_.settings.setCustomMCPs(withCustomMCPEdited(services_.settings.customMCPs(), index, field, text, enabled));
}

void SettingsDrawerModel::removeCustomMCP(std::size_t index) {
    services_.settings.setCustomMCPs(withCustomMCPRemoved(services_.settings.customMCPs(), index));
}

// A chain of steps, each started from the callback of the one before: register Figma, register
// Linear, check the health, clear the flag. The commands therefore do not overlap, and the health
// check sees their effect. Only the lifetime guard is tested between steps, so closing the drawer
// does not break the chain.
void SettingsDrawerModel::installEnabled() {
    if (fields_.isInstalling) return;
    assignAndTell(fields_.isInstalling, true, changed, SettingsDrawerField::isInstalling);
    // Without a resolved path the bare command name is used.
    std::string claude = services_.settings.resolvedClaudePath().value_or("claude");
    bool figma = services_.settings.enableFigmaMCP();
    auto alive = lifetime_.guard();
    // Captures `this` unguarded, so both callers test `alive` before calling it. The flag falls
    // only once the health check has answered.
    auto finish = [this] {
        checkHealthNow(
            [this] { assignAndTell(fields_.isInstalling, false, changed, SettingsDrawerField::isInstalling); });
    };
    auto afterFigma = [this, alive, claude, finish] {
        if (!alive) return;
        // Read only now: switching Linear while Figma registers decides.
        if (!services_.settings.enableLinearMCP()) return finish();
        auto command = linearAddCommand(claude, services_.linearMCPURL);
        runInBackground(services_.worker, services_.executor, [run = services_.runCommand, command] { run(command); },
                        [alive, finish] {
                            if (alive) finish();
                        });
    };
    runInBackground(
        services_.worker, services_.executor,
        [run = services_.runCommand, figma, command = figmaAddCommand(claude)] {
            // The job is queued even with Figma off and then does nothing, so Linear follows by
            // the same route in both cases.
            if (figma) run(command);
        },
        std::move(afterFigma));
}

// ---- About ----

bool SettingsDrawerModel::isSoundOn() const { return !(services_.sounds && services_.sounds->isMuted()); }

void SettingsDrawerModel::setSoundOn(bool on) {
    // Without a sounds object isSoundOn reports true and this call changes nothing. What is stored
    // is the muted state, hence the negation.
    if (!services_.sounds) return;
    services_.sounds->setMuted(!on);
    changed.emit(SettingsDrawerField::muted);
}

void SettingsDrawerModel::openWebsite() {
    if (services_.urlOpener) services_.urlOpener->open(services_.websiteURL);
}

// Does not itself reset the drawer's view fields or emit `changed`.
void SettingsDrawerModel::resetAllSettings() { services_.settings.reset(); }

}  // namespace varnel
