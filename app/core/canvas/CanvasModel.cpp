/*
 * Keeps the canvas's state between the views and the services: it listens to the run state, the
 * feed and the settings, stores what is shown in fields_ and tells each change through a signal.
 * Feed changes refresh the step count, activity, provider and, outside a run, the report. A run's
 * start records its conditions, and its end settles what was held back meanwhile. Showing the
 * canvas starts tool and device detection and a repeating poll, which hiding or destruction stops.
 * Slow work runs on the worker and answers on the executor, where a lifetime guard and a ticket
 * decide whether the answer still counts.
 */
#include "core/canvas/CanvasModel.h"

#include "common/Characters.h"
#include "common/Text.h"
#include "core/canvas/ActivityText.h"
#include "core/canvas/DevModePath.h"
#include "core/canvas/ReportExport.h"
#include "core/canvas/SaveName.h"
#include "core/drawers/LibraryDrawerModel.h"
#include "core/library/TestLibrary.h"
#include "core/model/TestReportParser.h"
#include "core/platform/Assign.h"

#include <algorithm>
#include <cstdio>

namespace varnel {

namespace {

// The name and colour of whoever acts now; refreshFromFeed copies them into two separate cached
// fields.
struct Provider {
    std::string name;
    DsColor color;
};

// Who acts now, from the newest item: the first matching row wins.
Provider providerOf(const FeedItem* newest, const std::string& toolName) {
    // With no item the title is empty, no part matches, and the result is the tool's own name in
    // green.
    std::string_view title = newest ? std::string_view(newest->title()) : std::string_view();
    auto contains = [&](std::string_view part) { return title.find(part) != std::string_view::npos; };
    // The order of the rows matters: a title such as "tessik_tap" also contains "tap", but is
    // credited to the SDK because this row comes first. The match is case-sensitive.
    if (contains("Tessik") || contains("tessik_")) return {"Tessik SDK", DsColor::neonPurple};
    if (contains("Figma")) return {"Figma", DsColor::neonPink};
    if (contains("tap") || contains("swipe")) return {"Device", DsColor::neonBlue};
    // The type is looked at only after the title rows, so an error whose title contains "swipe" is
    // shown as the device and not in red.
    if (newest && newest->type() == FeedItemType::error) return {toolName, DsColor::neonRed};
    if (newest && newest->type() == FeedItemType::thinking) return {"Thinking", DsColor::neonPurple};
    return {toolName, DsColor::neonGreen};
}

// What the agent does now, from the newest thinking, text or tool-call item.
std::optional<std::string> activityOf(const std::vector<FeedItem>& items) {
    // Items of other types are passed over, so an error after a tool call does not hide what the
    // agent was last doing.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
        switch (it->type()) {
        case FeedItemType::agentText:
            // Long agent text is cut to its first 80 characters; an item without detail shows its
            // title whole.
            return it->detail() ? tessik::firstCharacters(*it->detail(), 80) : it->title();
        case FeedItemType::thinking:
            return std::string("Thinking...");
        case FeedItemType::toolCall:
            return ActivityText::friendlyAction(it->title());
        default:
            break;
        }
    }
    // No value means there is nothing to report, and refreshFromFeed then leaves the previous
    // activity text standing.
    return std::nullopt;
}

}  // namespace

std::string timerString(bool isRunning, std::int64_t elapsedSeconds) {
    // A run at 0 seconds shows "00:00", while an idle canvas at 0 shows nothing. After a run of 75
    // seconds the idle canvas keeps showing "01:15".
    if (!isRunning && elapsedSeconds < 1) return {};
    char text[32];
    // Minutes are not carried into hours: 3725 seconds gives "62:05".
    std::snprintf(text, sizeof text, "%02lld:%02lld", static_cast<long long>(elapsedSeconds / 60),
                  static_cast<long long>(elapsedSeconds % 60));
    return text;
}

// Both timers are built from services_.executor, so services_ has to be initialised before them,
// which the order of the members in the class decides. The connections are made last, in the body,
// when the fields their handlers use exist.
CanvasModel::CanvasModel(Services services)
    : services_(std::move(services)),
      pulseHide_(services_.executor, kTapPulseTime,
                 [this] { assignAndTell(fields_.tapPulseVisible, false, changed, CanvasField::tapPulseVisible); }),
      scanEnd_(services_.executor, kScanTime,
               [this] { assignAndTell(fields_.isScanningScreen, false, changed, CanvasField::isScanningScreen); }) {
    // The model's own fields are brought up to date before derivedChanged is emitted, so whoever
    // listens to it reads values that match the new state. The feed connection keeps the same
    // order.
    stateConnection_ = ScopedConnection(services_.state.changed, [this](StateField field) {
        onStateChanged(field);
        derivedChanged.emit();
    });
    feedConnection_ = ScopedConnection(services_.state.feedChanged, [this](const FeedChange& change) {
        refreshFromFeed(change);
        derivedChanged.emit();
    });
    settingsConnection_ = ScopedConnection(services_.settings.changed, [this](Setting setting) { onSettingChanged(setting); });
}

CanvasModel::~CanvasModel() {
    // The lifetime ends first, so a poll tick or worker answer still queued finds its guard down;
    // then the repeating timer itself is cancelled.
    lifetime_.end();
    stopPolling();
}

AppPhase CanvasModel::phase() const {
    const auto& state = services_.state;
    // A follow-up does not count as live: it goes on in the debrief of the run it asks about, as
    // long as the feed has items.
    if (state.isRunning() && !state.isFollowUpRunning()) return AppPhase::live;
    if (!state.feedItems().empty()) return AppPhase::debrief;
    return AppPhase::briefing;
}

std::optional<DetectedDevice> CanvasModel::selectedDevice() const {
    const auto& devices = fields_.detectedDevices;
    if (fields_.selectedDeviceId) {
        auto it = std::find_if(devices.begin(), devices.end(),
                               [&](const DetectedDevice& d) { return d.id == *fields_.selectedDeviceId; });
        // A selected id that is no longer listed falls through to the rule below: with A selected
        // but only B listed, B is returned.
        if (it != devices.end()) return *it;
    }
    // With two or more devices and no listed selection there is no sensible default, so the result
    // is empty. Callers get a copy, which stays valid when the list is replaced.
    if (devices.size() == 1) return devices.front();
    return std::nullopt;
}

std::string CanvasModel::timerString() const {
    return varnel::timerString(services_.state.isRunning(), services_.state.elapsedSeconds());
}

DebriefSummary CanvasModel::debriefSummary() const {
    const auto& state = services_.state;
    return DebriefSummary::of(state.feedItems(), state.liveTestCases(), fields_.cachedTestReport,
                              state.lastRunOutcome());
}

std::string CanvasModel::reportMarkdown() const {
    const auto& settings = services_.settings;
    ReportExport::Header header;
    // The snapshot describes the run as it started, so changing the mode or model afterwards does
    // not alter its report. Without one, the current settings and time stand in.
    if (runSnapshot_) {
        // The duration is filled in when the run ends; until then the elapsed time is used.
        header = {ReportExport::headerDate(runSnapshot_->startedAt), runSnapshot_->mode, runSnapshot_->model,
                  runSnapshot_->durationSeconds.value_or(services_.state.elapsedSeconds())};
    } else {
        header = {ReportExport::headerDate(tessik::Date::now()), settings.testingMode(), settings.selectedModel(),
                  services_.state.elapsedSeconds()};
    }
    return ReportExport::buildReportMarkdown(header, extractReport(services_.state.feedItems()));
}

bool CanvasModel::saveReport(const std::filesystem::path& path, std::string_view text) {
    auto written = ReportExport::writeReport(path, text);
    if (written) return true;
    // Without an alert service, the returned false is the only sign that saving failed.
    if (services_.alerts) {
        services_.alerts->present({Alert::Style::critical, kExportFailedTitle,
                                   "Could not save " + path.filename().string() + ": " + written.error().message,
                                   {"OK"}},
                                  [](std::size_t) {});
    }
    return false;
}

void CanvasModel::askToReplaceReport(const std::filesystem::path& path, std::function<void(bool)> answer) {
    if (!services_.alerts) {
        // With nobody to ask, the answer is no, so an existing file is not replaced unasked.
        answer(false);
        return;
    }
    services_.alerts->present(SaveName::replaceQuestion(path), [answer = std::move(answer)](std::size_t button) {
        // Any button other than the replace button counts as a refusal.
        answer(button == SaveName::kReplace);
    });
}

// ---- lifecycle ----

void CanvasModel::show() {
    // The ticket is taken now and not when the start runs. If hide() comes before the first frame,
    // the ticket is stale by then and startShowing does nothing.
    auto start = [this, alive = lifetime_.guard(), ticket = tools_.next()] {
        if (alive) startShowing(ticket);
    };
    if (services_.afterFirstFrame)
        services_.afterFirstFrame(std::move(start));
    else
        start();
}

void CanvasModel::startShowing(Generation::Ticket ticket) {
    if (!tools_.isCurrent(ticket)) return;
    auto alive = lifetime_.guard();
    // The tools and the icon are fetched in one job, so both arrive together and share one ticket.
    runInBackground(
        services_.worker, services_.executor,
        [detect = services_.detectTools, load = services_.loadAppIcon] { return std::make_pair(detect(), load()); },
        [this, alive, ticket](std::pair<std::vector<AIToolDetector::DetectedTool>, std::optional<std::string>> found) {
            // Checked a second time because the canvas may have been hidden, or shown anew, while
            // the worker was busy.
            if (!alive || !tools_.isCurrent(ticket)) return;
            replaceAndTell(fields_.cachedTools, std::move(found.first), changed, CanvasField::cachedTools);
            assignAndTell(fields_.cachedAppIcon, std::move(found.second), changed, CanvasField::cachedAppIcon);
        });
    detectDevices();
    // A canvas shown again may still hold a device from before; its apps are read again without
    // waiting for the detection to answer.
    if (selectedDevice()) refreshInstalledApps();
    startDevicePolling();
}

void CanvasModel::hide() {
    // Makes stale both a start still waiting for the first frame and a tool detection still on the
    // worker.
    tools_.invalidate();
    stopPolling();
    // Shown again (after Reset All Settings and a second onboarding), the canvas opens as a new
    // one does: no drawer or sheet left open from before.
    setShowSettings(false);
    setShowFeedbackSheet(false);
    setShowLibrary(false);
    setShowSetup(false);
    setShowLessons(false);
    setShowRecording(false);
    setShowKnowledge(false);
    setShowSaveSheet(false);
    setShowFullLog(false);
}

void CanvasModel::stopPolling() {
    if (!fields_.devicePollTimer) return;
    // Cancelled before the field is emptied, since the field holds the only id used to cancel it.
    services_.executor.cancel(*fields_.devicePollTimer);
    assignAndTell(fields_.devicePollTimer, std::optional<TimerId>(), changed, CanvasField::devicePollTimer);
}

void CanvasModel::startDevicePolling() {
    // Showing twice without hiding would otherwise leave two timers running, with only the later
    // id kept to cancel.
    stopPolling();
    auto timer = services_.executor.startRepeating(services_.pollInterval, [this, alive = lifetime_.guard()] {
        if (alive) pollTick();
    });
    assignAndTell(fields_.devicePollTimer, std::optional<TimerId>(timer), changed, CanvasField::devicePollTimer);
}

// ---- change handlers ----

void CanvasModel::onStateChanged(StateField field) {
    auto& state = services_.state;
    if (field == StateField::shouldPromptFeedback && state.shouldPromptFeedback()) {
        // Without a backend the sheet stays closed, but the prompt is still used up below.
        if (services_.hasBackend && services_.hasBackend())
            assignAndTell(fields_.showFeedbackSheet, true, changed, CanvasField::showFeedbackSheet);
        // Lowered whether or not the sheet opened, so the next request is a fresh change. A notice
        // caused by this line would find the flag down and match no branch.
        state.setShouldPromptFeedback(false);
    } else if (field == StateField::isRunning && state.isRunning()) {
        // A follow-up is flagged before it runs, so this is a new run.
        if (!state.isFollowUpRunning()) {
            auto device = selectedDevice();
            // The duration starts out empty and is filled in when the run ends.
            runSnapshot_ = RunSnapshot{services_.settings.testingMode(), services_.settings.selectedModel(),
                                       device ? std::optional<std::string>(device->name) : std::nullopt,
                                       tessik::Date::now(), std::nullopt};
        }
    } else if (field == StateField::isRunning && !state.isRunning()) {
        // A follow-up's end leaves the original run's duration alone. This relies on the follow-up
        // flag still being up when isRunning falls.
        if (!state.isFollowUpRunning() && runSnapshot_) runSnapshot_->durationSeconds = state.elapsedSeconds();
        // refreshFromFeed does not parse the report while running, so the items added during the
        // run are read here.
        replaceAndTell(fields_.cachedTestReport, TestReportParser::parseTestReport(state.feedItems()), changed,
                       CanvasField::cachedTestReport);
        // What the run kept frozen: a selection whose device left, a pre-warm owed.
        applySelection(DeviceDiscovery::selectionFor(fields_.detectedDevices, fields_.selectedDeviceId));
        // This comes after the selection is settled: if selectDevice has just launched the app on
        // a new device, preWarmDevice has already cleared the debt and there is no second launch.
        if (preWarmOwed_) preWarmDevice();
    }
}

void CanvasModel::onSettingChanged(Setting setting) {
    const auto& settings = services_.settings;
    auto device = selectedDevice();
    bool android = device && device->isAndroid;
    // Only the setting of the selected device's platform counts: a new Android package name is
    // ignored while a simulator is selected. With no device, the bundle identifier is the one that
    // counts.
    bool relevant = (setting == Setting::bundleIdentifier && !settings.bundleIdentifier().empty() && !android) ||
                    (setting == Setting::androidPackageName && !settings.androidPackageName().empty() && android);
    if (!relevant) return;
    // The earlier pre-warm was for another app; with the flag still up, preWarmDevice would return
    // without launching the new one.
    assignAndTell(fields_.isPreWarmed, false, changed, CanvasField::isPreWarmed);
    preWarmDevice();
}

void CanvasModel::refreshFromFeed(const FeedChange& change) {
    const auto& state = services_.state;
    const auto& items = state.feedItems();
    auto isToolCall = [](const FeedItem& item) { return item.type() == FeedItemType::toolCall; };
    // Counted as the feed grows, so an append costs the same in a long run.
    bool grew = change.kind == FeedChange::Kind::appended && change.index + change.count == items.size();
    // Take 10 items holding 3 tool calls, then an append at index 10 of 2 items: 10 + 2 is the new
    // size of 12, so only items 10 and 11 are counted and added to the 3. After any other change
    // the count starts again from zero over the whole feed.
    auto counted = grew ? items.begin() + static_cast<std::ptrdiff_t>(change.index) : items.begin();
    auto steps = (grew ? fields_.cachedCompletedSteps : 0) + std::count_if(counted, items.end(), isToolCall);
    assignAndTell(fields_.cachedCompletedSteps, steps, changed, CanvasField::cachedCompletedSteps);
    // When the feed has nothing to report, for example after it is cleared, the last activity text
    // is kept.
    if (auto activity = activityOf(items))
        assignAndTell(fields_.cachedCurrentActivity, std::move(*activity), changed, CanvasField::cachedCurrentActivity);
    auto provider = providerOf(items.empty() ? nullptr : &items.back(), services_.settings.selectedToolName());
    assignAndTell(fields_.cachedCurrentProvider, std::move(provider.name), changed, CanvasField::cachedCurrentProvider);
    assignAndTell(fields_.cachedProviderColor, provider.color, changed, CanvasField::cachedProviderColor);
    // Parsing goes over the whole feed, so during a run it is put off to the end instead of being
    // repeated for each new item.
    if (!state.isRunning())
        replaceAndTell(fields_.cachedTestReport, TestReportParser::parseTestReport(items), changed, CanvasField::cachedTestReport);
    // An append's items each in turn; after another change, the newest item as before.
    animateTool(grew ? change.index : items.size() - std::min<std::size_t>(items.size(), 1));
}

// ---- run control ----

bool CanvasModel::canRun() const {
    const auto& state = services_.state;
    // A plan of blanks does not count as a plan. A lone device is as good as a chosen one, because
    // runTest selects it first.
    return !tessik::trimmed(state.testPlan()).empty() && !state.isRunning() &&
           (fields_.selectedDeviceId || fields_.detectedDevices.size() == 1);
}

void CanvasModel::runTest() {
    if (!canRun()) return;
    // Past canRun, no selection means exactly one device is listed. It is selected before the run
    // starts, so that the testing mode and device id are already in the settings handed over
    // below.
    if (!fields_.selectedDeviceId && !fields_.detectedDevices.empty()) selectDevice(fields_.detectedDevices.front().id);
    services_.state.runTest(services_.settings);
}

bool CanvasModel::showsFollowUpBar() const {
    const auto& state = services_.state;
    // A running follow-up keeps the bar in place even while no further one can be sent.
    return phase() == AppPhase::debrief && (state.canFollowUp() || state.isFollowUpRunning());
}

void CanvasModel::runFromPlanField() {
    // While the follow-up bar is showing, the plan field must not start a new run over the
    // debrief.
    if (!showsFollowUpBar()) runTest();
}

void CanvasModel::generateFromDiff() {
    const auto& settings = services_.settings;
    // A second request is refused while one is under way, so the flag has one owner at a time.
    if (!worksOnProject(settings) || fields_.isGeneratingDiff) return;
    assignAndTell(fields_.isGeneratingDiff, true, changed, CanvasField::isGeneratingDiff);
    auto ticket = diff_.next();
    runInBackground(
        services_.worker, services_.executor,
        [generate = services_.generateTestPrompt, path = settings.projectPath()] { return generate(path); },
        [this, alive = lifetime_.guard(), ticket](tessik::Result<std::optional<std::string>> prompt) {
            // After newTest() this answer is stale. It must not touch the flag either, which may
            // already belong to a newer request.
            if (!alive || !diff_.isCurrent(ticket)) return;
            assignAndTell(fields_.isGeneratingDiff, false, changed, CanvasField::isGeneratingDiff);
            auto& state = services_.state;
            // There are three outcomes: a failure, a prompt, or success without a prompt, meaning
            // there were no changes to test. The first and last are told as error items in the
            // feed, and only a prompt replaces the plan.
            if (!prompt) {
                state.appendFeedItem(FeedItem(FeedItemType::error, kDiffFailedTitle, prompt.error().message));
            } else if (*prompt) {
                state.setTestPlan(std::move(**prompt));
            } else {
                state.appendFeedItem(FeedItem(FeedItemType::error, kNoChangesTitle, std::string(kNoChangesDetail)));
            }
        });
}

void CanvasModel::newTest() {
    // Clearing mid-run would cut the history of the run or follow-up still writing to it.
    if (services_.state.isRunning()) return;
    // A diff asked for before belongs to the old session.
    diff_.invalidate();
    // The stale answer returns before it lowers the flag, so it is lowered here; left up, it would
    // make generateFromDiff refuse every later request.
    assignAndTell(fields_.isGeneratingDiff, false, changed, CanvasField::isGeneratingDiff);
    services_.state.newTest();
    replaceAndTell(fields_.cachedTestReport, std::optional<TestReport>(), changed, CanvasField::cachedTestReport);
}

void CanvasModel::stopTest() { services_.state.stopTest(); }
void CanvasModel::sendFollowUp() { services_.state.sendFollowUp(services_.settings); }
void CanvasModel::stopFollowUp() { services_.state.stopFollowUp(); }

void CanvasModel::runOrStop() {
    auto& state = services_.state;
    // The follow-up is asked about first because isRunning can be true during one as well, and
    // stopTest would then be called for the wrong kind of run.
    if (state.isFollowUpRunning()) {
        state.stopFollowUp();
    } else if (state.isRunning()) {
        state.stopTest();
    } else if (canRun()) {
        runTest();
    }
}

void CanvasModel::requestSave() {
    const auto& state = services_.state;
    // A test case is drafted from the current state, so there must be a finished feed to draft
    // from.
    if (!state.isRunning() && !state.feedItems().empty()) setShowSaveSheet(true);
}

SavedTestCase CanvasModel::draftTestCase() const { return LibraryDrawerModel::newCaseFrom(services_.state); }

void CanvasModel::saveTestCase(const SavedTestCase& testCase) {
    // Without a save service nothing is stored and the sheet just closes.
    if (services_.saveTestCase) services_.saveTestCase(testCase);
    setShowSaveSheet(false);
}

// ---- what the views set ----

void CanvasModel::setPhonePanelWidth(double width) {
    assignAndTell(fields_.phonePanelWidth, width, changed, CanvasField::phonePanelWidth);
}
void CanvasModel::setShowSettings(bool show) {
    assignAndTell(fields_.showSettings, show, changed, CanvasField::showSettings);
    // Closing forgets the section, so that settings opened next time without one do not land where
    // the last visit was sent.
    if (!show)
        assignAndTell(fields_.settingsInitialSection, std::optional<std::string>(), changed,
                      CanvasField::settingsInitialSection);
}
void CanvasModel::openSettings(std::optional<std::string> section) {
    // The section is set before the settings are shown, so whoever opens them on the second change
    // already finds it.
    assignAndTell(fields_.settingsInitialSection, std::move(section), changed, CanvasField::settingsInitialSection);
    setShowSettings(true);
}
void CanvasModel::openSystemStatus() {
    // Settings are closed before setup is opened, so the two are not up together, and closing them
    // also clears the initial section.
    setShowSettings(false);
    setShowSetup(true);
}
void CanvasModel::setShowFeedbackSheet(bool show) {
    assignAndTell(fields_.showFeedbackSheet, show, changed, CanvasField::showFeedbackSheet);
}
void CanvasModel::setShowLibrary(bool show) {
    assignAndTell(fields_.showLibrary, show, changed, CanvasField::showLibrary);
}
void CanvasModel::setShowSetup(bool show) { assignAndTell(fields_.showSetup, show, changed, CanvasField::showSetup); }
void CanvasModel::setShowLessons(bool show) {
    assignAndTell(fields_.showLessons, show, changed, CanvasField::showLessons);
}
void CanvasModel::setShowRecording(bool show) {
    assignAndTell(fields_.showRecording, show, changed, CanvasField::showRecording);
}
void CanvasModel::setShowKnowledge(bool show) {
    assignAndTell(fields_.showKnowledge, show, changed, CanvasField::showKnowledge);
}
void CanvasModel::setShowSaveSheet(bool show) {
    assignAndTell(fields_.showSaveSheet, show, changed, CanvasField::showSaveSheet);
}
void CanvasModel::setShowFullLog(bool show) {
    assignAndTell(fields_.showFullLog, show, changed, CanvasField::showFullLog);
}
void CanvasModel::setShowInstallApp(bool show) {
    assignAndTell(fields_.showInstallApp, show, changed, CanvasField::showInstallApp);
}
void CanvasModel::setShowInstallAPK(bool show) {
    assignAndTell(fields_.showInstallAPK, show, changed, CanvasField::showInstallAPK);
}
void CanvasModel::setDebriefTab(DebriefTab tab) {
    assignAndTell(fields_.debriefTab, tab, changed, CanvasField::debriefTab);
}
void CanvasModel::setSelectedTestCase(std::optional<std::string> id) {
    assignAndTell(fields_.selectedTestCase, std::move(id), changed, CanvasField::selectedTestCase);
}
// Sets the pulse fields directly and does not start the hide timer; showTapPulse is the way to a
// pulse that ends by itself.
void CanvasModel::setTapPulse(bool visible, std::optional<CanvasPoint> point) {
    assignAndTell(fields_.tapPulseVisible, visible, changed, CanvasField::tapPulseVisible);
    assignAndTell(fields_.tapPulsePoint, point, changed, CanvasField::tapPulsePoint);
}
// Leaves scanStarts and the end timer alone, unlike showScanAnimation.
void CanvasModel::setScanning(bool scanning, double lineY) {
    assignAndTell(fields_.isScanningScreen, scanning, changed, CanvasField::isScanningScreen);
    assignAndTell(fields_.scanLineY, lineY, changed, CanvasField::scanLineY);
}
void CanvasModel::setDividerDragStart(std::optional<double> start) {
    assignAndTell(fields_.dividerDragStart, start, changed, CanvasField::dividerDragStart);
}
void CanvasModel::setDeviceScreenshot(const std::string& deviceId, FramePtr frame) {
    // The map is changed as a copy and then assigned whole, so the new screenshot is announced
    // like any other field. A device's earlier frame is replaced, and those of other devices are
    // kept.
    auto screenshots = fields_.deviceScreenshots;
    screenshots[deviceId] = std::move(frame);
    assignAndTell(fields_.deviceScreenshots, std::move(screenshots), changed, CanvasField::deviceScreenshots);
}

void CanvasModel::setCachedToolHasMCP(const std::string& toolId, bool hasMCP) {
    auto tools = fields_.cachedTools;
    bool found = false;
    for (auto& tool : tools) {
        // A tool already in the wanted state is skipped, so a repeated report or an unknown id
        // announces nothing.
        if (tool.id != toolId || tool.hasMCP == hasMCP) continue;
        tool.hasMCP = hasMCP;
        found = true;
    }
    if (found) replaceAndTell(fields_.cachedTools, std::move(tools), changed, CanvasField::cachedTools);
}

}  // namespace varnel
