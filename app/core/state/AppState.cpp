/*
 * Takes a test run from the user's request to a live feed. runTest checks the settings and may
 * wait for a look-up of Claude Code and for the server's start; beginRun and continueRunTest then
 * reset the session and build the config, and startRunner hands the runner to the worker. Items
 * and the runner's end come back through the executor, where a lifetime guard and a generation
 * ticket decide whether they still count. Both stopTest and the runner's return end the run
 * through finish. Apart from runs, checkSetup keeps the library on the chosen app and refreshes
 * the setup status.
 */
#include "core/state/AppState.h"
#include "core/state/AppStateInternal.h"

#include "core/mcp/MCPService.h"
#include "core/platform/AppPaths.h"
#include "core/platform/BatchedHandOver.h"
#include "common/Text.h"
#include "core/platform/PrivateFile.h"
#include "core/state/TestCaseTracking.h"

#include <algorithm>

namespace varnel {

using appstate::errorText;
using appstate::presentIfNotEmpty;

// Fills in the paths alone; the references in Services must be bound by whoever builds it.
void AppState::useDefaultPlaces(Services& services) {
    services.varnelDir = AppPaths::varnelDir();
    services.navPathsDir = NavPathStore::defaultBaseDir();
    services.followUpLog = AppPaths::tmpDir() / "varnel-followup.log";
}

AppState::AppState(Services services) : services_(std::move(services)) {}

// The lifetime ends first, so a callback that is already queued finds its guard false and leaves
// this object alone. Then the two timers are cancelled.
AppState::~AppState() {
    lifetime_.end();
    if (timer_) services_.executor.cancel(*timer_);
    if (watchdog_) services_.executor.cancel(*watchdog_);
}

void AppState::setTestPlan(std::string plan) {
    assignAndTell(testPlan_, std::move(plan), changed, StateField::testPlan);
}
void AppState::setFigmaUrl(std::string url) { assignAndTell(figmaUrl_, std::move(url), changed, StateField::figmaUrl); }
void AppState::setFollowUpText(std::string text) {
    assignAndTell(followUpText_, std::move(text), changed, StateField::followUpText);
}
void AppState::setIsWarmed(bool warmed) { assignAndTell(isWarmed_, warmed, changed, StateField::isWarmed); }
void AppState::setShouldPromptFeedback(bool prompt) {
    assignAndTell(shouldPromptFeedback_, prompt, changed, StateField::shouldPromptFeedback);
}
void AppState::setQueueActive(bool active) {
    assignAndTell(isQueueActive_, active, changed, StateField::isQueueActive);
    // Pays out a prompt that came due while the queue was active. The flag is cleared before
    // observers are told, so one that calls back in here does not raise the prompt twice.
    if (!active && feedbackOwed_) {
        feedbackOwed_ = false;
        setShouldPromptFeedback(true);
    }
}

// A session id alone is not enough: onRunItems stores an id whichever provider reported it, and
// sets sessionIsClaudeCode_ only for the Claude CLI.
bool AppState::canFollowUp() const {
    return !isRunning_ && !feedItems_.empty() && sessionId_.has_value() && sessionIsClaudeCode_;
}

// Any mode other than android is keyed by the bundle identifier under "ios".
AppState::AppKey AppState::appKeyOf(const SettingsSnapshot& settings) {
    if (settings.testingMode == TestingMode::android) return {settings.androidPackageName, "android"};
    return {settings.bundleIdentifier, "ios"};
}

// ---- Starting a run ----

bool AppState::runTest(UserSettings& settings, std::optional<tessik::Uuid> caseId) {
    // A plan of nothing but white space counts as empty. startingRun_ also blocks a second start
    // while the first is still waiting, when isRunning_ is not yet true.
    if (isRunning_ || startingRun_ || tessik::trimmed(testPlan_).empty()) return false;
    auto refuse = [&](const char* title, std::string detail) {
        appendItem(FeedItem(FeedItemType::error, title, std::move(detail)));
        return false;
    };
    if (settings.devModeEnabled()) {
        if (settings.projectPath().empty()) return refuse("No project path", "Set it in Settings (Cmd+,)");
        // With the error_code overload, a path that cannot be examined does not throw; it reads as
        // not found and the run is refused.
        std::error_code error;
        if (!std::filesystem::exists(settings.projectPath(), error))
            return refuse("Project path not found", "'" + settings.projectPath() + "' doesn't exist");
    }
    if (settings.selectedAIProvider() == AIProvider::claudeCLI && !settings.resolvedClaudePath()) {
        // Installed since the last look (a fix, a terminal)? Looked up again, off the main
        // thread, before the run is refused.
        startingRun_ = true;
        // `settings` is captured by reference and must live until the look-up has answered.
        settings.refreshClaudeDiscovery([this, alive = lifetime_.guard(), &settings, caseId] {
            // stopTest clears startingRun_, so a start given up during the look-up ends here
            // without a run or an error item.
            if (!alive || !startingRun_) return;
            startingRun_ = false;
            if (settings.resolvedClaudePath()) {
                beginRunOnceServerStarted(settings, caseId);
            } else {
                appendItem(FeedItem(FeedItemType::error, "Claude CLI not found", "Install or set path in Settings"));
                // The start that was under way ended: a queue waiting on it moves on.
                changed.emit(StateField::isRunning);
            }
        });
        // The callback may already have run inside the call above. Both flags are then false if
        // Claude Code was not found, and one of them is true if the run began or now waits for the
        // server.
        return startingRun_ || isRunning_;
    }
    if (settings.selectedAIProvider() == AIProvider::anthropicAPI && settings.anthropicAPIKey().empty())
        return refuse("API key required", "Set your Anthropic API key in Settings");
    beginRunOnceServerStarted(settings, caseId);
    return true;
}

// Runs at once when there is nothing to wait for. Otherwise startingRun_ has to be set before the
// call: if the callback came back at once and found it false, it would drop the run, and the flag
// set afterwards would block every later start.
void AppState::beginRunOnceServerStarted(const UserSettings& settings, std::optional<tessik::Uuid> caseId) {
    if (!services_.afterServerStart) return beginRun(settings, caseId);
    startingRun_ = true;
    services_.afterServerStart([this, alive = lifetime_.guard(), &settings, caseId] {
        if (!alive || !startingRun_) return;
        startingRun_ = false;
        beginRun(settings, caseId);
    });
}

// The run works from a snapshot, so settings edited while it is under way do not reach it. The
// snapshot is kept as a member because continueRunTest takes it by reference.
void AppState::beginRun(const UserSettings& settings, std::optional<tessik::Uuid> caseId) {
    lastUsedSettings_ = settings.snapshot();
    runCaseId_ = caseId;
    assignAndTell(isRunning_, true, changed, StateField::isRunning);
    clearFeed();
    continueRunTest(*lastUsedSettings_);
}

void AppState::continueRunTest(const SettingsSnapshot& settings) {
    // Tickets of earlier runs go stale here, so their late items and endings are dropped.
    // isCurrent needs both a current ticket and active_.
    generation_.next();
    active_ = true;
    stoppedByUser_ = false;
    runAppKey_ = appKeyOf(settings);
    runProvider_ = settings.selectedAIProvider;
    clearFeed();
    if (!liveTestCases_.empty()) {
        liveTestCases_.clear();
        changed.emit(StateField::liveTestCases);
    }
    assignAndTell(elapsedSeconds_, std::int64_t{0}, changed, StateField::elapsedSeconds);
    // A session belongs to the run that reported it; a new run starts without one.
    assignAndTell(sessionId_, std::optional<std::string>{}, changed, StateField::sessionId);
    sessionIsClaudeCode_ = false;
    sessionSetup_.reset();

    // A clock left over from before must go first: with two running, the count would rise by 2 per
    // interval. The clock counts ticks, so it shows seconds at an interval of 1000 ms and runs
    // ahead at a shorter one.
    if (timer_) services_.executor.cancel(*timer_);
    timer_ = services_.executor.startRepeating(services_.clockInterval, [this, alive = lifetime_.guard()] {
        if (alive) assignAndTell(elapsedSeconds_, elapsedSeconds_ + 1, changed, StateField::elapsedSeconds);
    });
    services_.sounds.playTestStarted();
    // False as long as no setup check has answered, even if the server is already up.
    bool tessikAvailable = setupStatus_ && setupStatus_->tessikMCP.state == StepStatus::State::ready;
    services_.analytics.trackTestStarted(std::string(rawValue(settings.testingMode)),
                                         std::string(rawValue(settings.selectedModel)), tessikAvailable);

    // With a case id, the id alone decides: if no saved case has it, the run goes without a
    // playbook and recorded flow, even if a prompt equals the plan. `saved` points into `cases`
    // and is read again while the config is filled, so the list must not change before that.
    const auto& cases = services_.testLibrary.testCases();
    auto saved = std::find_if(cases.begin(), cases.end(), [&](const SavedTestCase& c) {
        return runCaseId_ ? c.id == *runCaseId_ : c.prompt == testPlan_;
    });
    bool hasSaved = saved != cases.end();

    TestConfig config;
    config.testPlan = testPlan_;
    config.figmaUrl = presentIfNotEmpty(figmaUrl_);
    config.model = settings.selectedModel;
    config.mode = settings.testingMode;
    config.projectPath = settings.effectiveProjectPath();
    // Comes from the run's app key, so in android mode this holds the package name.
    config.bundleIdentifier = presentIfNotEmpty(runAppKey_.bundle);
    config.selectedSimulatorUDID = presentIfNotEmpty(settings.selectedSimulatorUDID);
    config.devModeEnabled = settings.devModeEnabled;
    config.claudePath = settings.resolvedClaudePath;
    config.anthropicAPIKey = presentIfNotEmpty(settings.anthropicAPIKey);
    config.maxTurns = settings.maxTurns;
    config.testTimeoutMinutes = settings.testTimeoutMinutes;
    config.tessikAvailable = tessikAvailable;
    config.appShortcuts = settings.appShortcuts;
    if (hasSaved) config.recordedFlow = saved->recordedFlow;
    config.tessikFlows = services_.testLibrary.tessikFlows();
    if (hasSaved) config.playbook = saved->playbook;
    config.knowledgeBase = presentIfNotEmpty(settings.knowledgeBase);
    config.lessons = presentIfNotEmpty(services_.testLibrary.lessonsText());
    config.androidAPKPath = presentIfNotEmpty(settings.androidAPKPath);
    config.androidEmulatorSerial = presentIfNotEmpty(settings.androidEmulatorSerial);
    config.aiProvider = settings.selectedAIProvider;
    // Where our TessikMCP runs, which is elsewhere when another account holds the settings' port.
    config.tessikMCPURL = MCPService::serverURL(settings.tessikMCPURL);

    std::shared_ptr<AgentRunner> runner;
    // Set for Claude CLI runs alone. Cleared first, so that a run with another provider does not
    // cancel or question the runner of an earlier one.
    agentService_.reset();
    switch (settings.selectedAIProvider) {
    case AIProvider::claudeCLI:
        runner = services_.runners.claudeCodeRunner();
        agentService_ = runner;
        break;
    case AIProvider::anthropicAPI:
        runner = services_.runners.directAPIRunner(settings.anthropicAPIKey, config.tessikMCPURL);
        break;
    case AIProvider::httpObserver:
        runner = settings.selectedToolName == "Codex" ? services_.runners.codexRunner()
                                                       : services_.runners.httpObserverRunner(config.tessikMCPURL);
        break;
    }
    currentRunner_ = runner;
    startRunner(std::move(runner), std::move(config));
}

// Called on the executor's thread, where the ticket is taken before any work starts. The task
// shares ownership of the runner, which therefore lives until run returns, even if currentRunner_
// has been replaced by then.
void AppState::startRunner(std::shared_ptr<AgentRunner> runner, TestConfig config) {
    auto& executor = services_.executor;
    // A burst of items reaches the feed as a few batches, not a task per item.
    ItemCallback onItem = batchedHandOver<FeedItem>(
        executor, [this, alive = lifetime_.guard(), generation = generation_.current()](std::vector<FeedItem>& items) {
            if (alive) onRunItems(generation, items);
        });
    // The worker must not touch `this`, which may be gone by the time the runner returns. It is
    // passed on to the posted callback, which tests the guard first; the executor is captured by
    // itself for the same reason.
    services_.worker.runLong([this, &executor, alive = lifetime_.guard(), generation = generation_.current(),
                              runner = std::move(runner), config = std::move(config), onItem = std::move(onItem)] {
        std::optional<std::string> failure;
        // A throwing runner is turned into text and carried to the executor, so a failure reaches
        // finish just like a normal return. Without the catch, the run would have no end.
        try {
            runner->run(config, onItem);
        } catch (...) {
            failure = errorText(std::current_exception());
        }
        executor.post([this, alive, generation, failure = std::move(failure)] {
            // After a stop or a newer run the ticket no longer counts, and the runner's late
            // return adds no error and finishes nothing.
            if (!alive || !isCurrent(generation)) return;
            if (failure) appendItem(FeedItem(FeedItemType::error, "Agent Failed", *failure));
            finish(false, generation);
        });
    });
}

// Takes a batch in one of two cases: the run is live and gets all its items in, or the user
// stopped it and just its closing item is let through. Anything else, such as a batch from an
// older run, is dropped.
void AppState::onRunItems(Generation::Ticket generation, std::span<FeedItem> items) {
    // A stopped run's closing item still ends its feed, after "Stopped".
    bool stopped = generation_.isCurrent(generation) && !active_ && stoppedByUser_ && currentRunner_;
    bool live = isCurrent(generation) && !isFollowUpRunning_;
    if (!stopped && !live) return;
    // The row where this batch begins: with 10 rows and 3 new items, observers get index 10 and
    // count 3. Growth at least doubles the capacity: with room for 8, 7 rows and 3 new items, 10
    // exceeds 8 and room is made for 16.
    auto first = feedItems_.size();
    // One move of the feed per batch at most, however many items it brings.
    if (first + items.size() > feedItems_.capacity())
        feedItems_.reserve(std::max(2 * feedItems_.capacity(), first + items.size()));
    for (auto& item : items) {
        if (live || currentRunner_->isClosingItem(item)) {
            item.imageBase64.reset();  // the feed keeps no images
            feedItems_.push_back(std::move(item));
        }
    }
    // A stopped run's batch without a closing item adds no row, so observers get no empty change.
    if (feedItems_.size() == first) return;
    feedChanged.emit({FeedChange::Kind::appended, first, feedItems_.size() - first});
    if (!live) return;
    // Gathered over the whole batch, so observers hear of the test cases once, not once per item.
    bool casesChanged = false;
    for (auto i = first, end = feedItems_.size(); i < end; ++i) {
        const auto& item = feedItems_[i];
        if (item.detail()) casesChanged |= trackTestCases(liveTestCases_, *item.detail());
        // The runner reports its session as an ordinary feed item with this title and the id as
        // its detail. The session setup is taken along at the same moment, since a later follow-up
        // has to pass it again.
        if (item.title() == kSessionIdTitle && item.detail()) {
            assignAndTell(sessionId_, item.detail(), changed, StateField::sessionId);
            sessionIsClaudeCode_ = runProvider_ == AIProvider::claudeCLI;
            sessionSetup_ = sessionIsClaudeCode_ && agentService_ ? agentService_->sessionSetup() : std::nullopt;
        }
    }
    if (casesChanged) changed.emit(StateField::liveTestCases);
}

// ---- Stopping and finishing ----

void AppState::stopTest() {
    startingRun_ = false;  // a run still waiting for Claude Code or our TessikMCP never starts
    if (!isRunning_) return;
    // isRunning_ is true during a follow-up too, so this case must be told apart before anything
    // of the run itself is cancelled.
    if (isFollowUpRunning_) {
        stopFollowUp();
        return;
    }
    // In a Claude CLI run both pointers hold the same runner, so its cancel is called twice and
    // has to bear that.
    if (agentService_) agentService_->cancel();
    if (currentRunner_) currentRunner_->cancel();
    appendItem(FeedItem(FeedItemType::error, kStoppedTitle, "Cancelled by user"));
    services_.sessionLogger.logError("Test cancelled by user");
    services_.analytics.track("test.stopped");
    services_.sounds.playTestStopped();
    // Set before finish, so wasStoppedByUser() is already true while the run is being ended.
    // onRunItems also needs it to let the closing item in.
    stoppedByUser_ = true;
    finish(false, generation_.current());
}

// ---- Environment check ----

bool AppState::followChosenApp(const UserSettings& settings) {
    auto key = appKeyOf(settings.snapshot());
    // Without a chosen app the library stays with the one it had, and checkSetup loads no
    // knowledge base.
    if (key.bundle.empty()) return false;
    services_.testLibrary.setBundleId(key.bundle, key.platform);
    return true;
}

void AppState::checkSetup(UserSettings& settings) {
    services_.testLibrary.setProjectPath(settings.effectiveProjectPath());
    if (followChosenApp(settings)) settings.loadKnowledgeBaseForBundle();
    // A switch in the device strip (or the mode tabs) must not leave the library, and what is
    // saved in it, with the app chosen before.
    if (followedSettings_ != &settings) {
        // Compared by address: repeated checks with the same settings keep the one connection,
        // while another settings object replaces it.
        followedSettings_ = &settings;
        followedConnection_ = ScopedConnection(settings.changed, [this, &settings](Setting which) {
            if (which == Setting::bundleIdentifier || which == Setting::androidPackageName ||
                which == Setting::testingMode)
                followChosenApp(settings);
        });
    }
    // The ticket is tested twice, before the check is started and before its answer is stored. If
    // a second check begins during the first, the first stops at whichever test comes next.
    auto generation = setupCheck_.next();
    // Claude Code may have been installed since the last look: it is looked up again first.
    settings.refreshClaudeDiscovery([this, alive = lifetime_.guard(), generation, &settings] {
        if (!alive || !setupCheck_.isCurrent(generation)) return;
        auto& checker = services_.setupChecker;
        // The snapshot is taken here, on the executor's thread, so the worker does not read
        // settings that may change under it.
        runInBackground(
            services_.worker, services_.executor,
            [&checker, snapshot = settings.snapshot()] { return checker.check(snapshot); },
            [this, alive, generation](SetupStatus status) {
                if (!alive || !setupCheck_.isCurrent(generation)) return;
                setupStatus_ = std::move(status);
                changed.emit(StateField::setupStatus);
            });
    });
}

// ---- The feed ----

void AppState::appendFeedItem(FeedItem item) { appendItem(std::move(item)); }

void AppState::newTest() {
    // One test covers runs and follow-ups, as isRunning_ is true in both.
    if (isRunning_) return;
    setTestPlan({});
    clearFeed();
    if (!liveTestCases_.empty()) {
        liveTestCases_.clear();
        changed.emit(StateField::liveTestCases);
    }
    assignAndTell(elapsedSeconds_, std::int64_t{0}, changed, StateField::elapsedSeconds);
    assignAndTell(sessionId_, std::optional<std::string>{}, changed, StateField::sessionId);
    sessionIsClaudeCode_ = false;
    setFollowUpText({});
}

void AppState::appendItem(FeedItem item) {
    feedItems_.push_back(std::move(item));
    feedChanged.emit({FeedChange::Kind::appended, feedItems_.size() - 1});
}

// An empty feed sends no change, so the calls in beginRun and continueRunTest, one after the
// other, do not report the same clearing twice.
void AppState::clearFeed() {
    if (feedItems_.empty()) return;
    feedItems_.clear();
    feedChanged.emit({FeedChange::Kind::cleared, 0});
}

// Goes from the last row to the first, so an erased row does not shift those still to be visited,
// and each index sent is right for a list that has followed the changes so far. With thinking
// items at rows 1 and 3, observers hear of 3, then 1. Testing `i` before it is lowered also keeps
// the unsigned index from wrapping on an empty feed.
void AppState::removeThinkingItems() {
    for (std::size_t i = feedItems_.size(); i-- > 0;) {
        if (feedItems_[i].type() != FeedItemType::thinking) continue;
        feedItems_.erase(feedItems_.begin() + static_cast<std::ptrdiff_t>(i));
        feedChanged.emit({FeedChange::Kind::removed, i});
    }
}

}  // namespace varnel
