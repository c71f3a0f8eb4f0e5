#pragma once

// The session: the plan being edited, the live feed of the current run, the test cases
// recognised in it, the run clock, the last environment check and the follow-up questions.
// It drives a run from start to finish. Lives on the executor's thread; runners and
// background writes report back through the executor.
//
// Each run and each follow-up has a generation: items, completions and watchdogs of an
// older one are dropped, and a generation finishes once, so a cancelled runner that returns
// late never records twice or ends a newer run.

#include "core/agent/AgentRunner.h"
#include "core/backend/Analytics.h"
#include "core/library/TestHistoryStore.h"
#include "core/library/TestLibrary.h"
#include "core/model/FeedItem.h"
#include "core/model/LiveTestCase.h"
#include "core/model/SetupStatus.h"
#include "core/platform/DefaultsStore.h"
#include "core/platform/Executor.h"
#include "core/platform/Generation.h"
#include "core/platform/Lifetime.h"
#include "core/platform/Signal.h"
#include "core/platform/Worker.h"
#include "core/settings/UserSettings.h"
#include "core/library/NavPathStore.h"
#include "core/state/RunResult.h"
#include "core/platform/SessionLogger.h"
#include "core/state/SetupChecker.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace varnel {

// The fields observers are told about.
enum class StateField {
    setupStatus,
    isRunning,
    testPlan,
    figmaUrl,
    liveTestCases,
    elapsedSeconds,
    followUpText,
    sessionId,
    isFollowUpRunning,
    isWarmed,
    shouldPromptFeedback,
    lastRunOutcome,
    isQueueActive,
};

// How the feed changed, so a list model can follow it row by row. The items a runner sent
// since the last hand-over arrive as one change.
struct FeedChange {
    enum class Kind { appended, removed, cleared };
    Kind kind;
    std::size_t index = 0;  // the first appended row, or the removed row
    std::size_t count = 1;  // the rows appended
};

inline constexpr char kTotalTestsRunKey[] = "totalTestsRun";
inline constexpr char kLastFeedbackPromptAtKey[] = "lastFeedbackPromptAt";
inline constexpr char kFirstRunTipTitle[] = "Tip: Record flows for faster testing";
inline constexpr char kFirstRunTipDetail[] =
    "Open your app with Tessik \u2192 tap the debug bubble \u2192 Record. Walk through a user journey once. "
    "Varnel will replay it 10x faster in future tests.";

class AppState {
public:
    struct Services {
        Executor& executor;
        Worker& worker;  // runners, checks and the result files
        DefaultsStore& defaults;
        TestLibrary& testLibrary;
        TestHistoryStore& testHistory;
        SoundEffects& sounds;
        RunnerFactory& runners;
        SetupChecker& setupChecker;
        SessionLogger& sessionLogger;
        Analytics& analytics;
        std::filesystem::path varnelDir;     // result.json
        std::filesystem::path navPathsDir;   // learned routes
        std::filesystem::path followUpLog;   // varnel-followup.log
        std::chrono::milliseconds clockInterval{1000};
        std::chrono::milliseconds feedbackDelay{2000};
        std::chrono::milliseconds followUpTimeout{60'000};
        // Calls back once our TessikMCP's start, if one is under way, has run (none: nothing
        // to wait for): a run asked for first waits for it.
        std::function<void(std::function<void()>)> afterServerStart;
    };
    // The application's places: ~/.varnel, its nav-paths, the follow-up trace in the temporary folder.
    static void useDefaultPlaces(Services& services);

    explicit AppState(Services services);
    ~AppState();
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    const std::optional<SetupStatus>& setupStatus() const { return setupStatus_; }
    bool isRunning() const { return isRunning_; }
    const std::string& testPlan() const { return testPlan_; }
    const std::string& figmaUrl() const { return figmaUrl_; }
    const std::vector<FeedItem>& feedItems() const { return feedItems_; }
    const std::vector<LiveTestCase>& liveTestCases() const { return liveTestCases_; }
    std::int64_t elapsedSeconds() const { return elapsedSeconds_; }
    const std::string& followUpText() const { return followUpText_; }
    const std::optional<std::string>& sessionId() const { return sessionId_; }
    bool isFollowUpRunning() const { return isFollowUpRunning_; }
    bool isWarmed() const { return isWarmed_; }
    bool shouldPromptFeedback() const { return shouldPromptFeedback_; }
    // The outcome of the last finished run, as result.json reports it.
    const std::optional<RunOutcome>& lastRunOutcome() const { return lastRunOutcome_; }
    // The last run ended by the user's stop.
    bool wasStoppedByUser() const { return stoppedByUser_; }
    // A run queue holds the session between its runs: handed-over plans and the feedback
    // prompt wait until it ends.
    bool isQueueActive() const { return isQueueActive_; }
    void setQueueActive(bool active);
    // The runner of the current (or last) run.
    const std::shared_ptr<AgentRunner>& currentRunner() const { return currentRunner_; }

    void setTestPlan(std::string plan);
    void setFigmaUrl(std::string url);
    void setFollowUpText(std::string text);
    void setIsWarmed(bool warmed);
    void setShouldPromptFeedback(bool prompt);

    // Not running, a feed to ask about and a Claude Code session to resume.
    bool canFollowUp() const;

    // Starts a run when its checks pass; else appends one error item (or nothing when a run
    // is in progress or the plan is blank). True when a run started, or is starting once
    // Claude Code, not found at the last look, has been looked up again, and our TessikMCP's
    // start under way has run (`isStartingRun`).
    // The run takes the playbook and recorded flow of the saved case with `caseId`, or
    // without one, of the case whose prompt equals the plan.
    bool runTest(UserSettings& settings, std::optional<tessik::Uuid> caseId = std::nullopt);
    bool isStartingRun() const { return startingRun_; }
    // Ends the run early; during a follow-up, abandons the follow-up; idle: nothing.
    void stopTest();
    // Empties the session for a new plan: plan, feed, live test cases, clock, agent session
    // (so no follow-up revives it) and follow-up text; the Figma URL stays. Nothing during a
    // run or follow-up, whose feed it would empty.
    void newTest();
    // Points the library at the project and app, loads the app's knowledge base and
    // refreshes `setupStatus` in the background; only the newest check's answer is kept.
    // From then on the library follows every change of the chosen app (the app, the Android
    // package, the testing mode) as it does here; `settings` must outlive the state.
    void checkSetup(UserSettings& settings);
    // Adds an item of the application's own (not a runner's) to the end of the feed.
    void appendFeedItem(FeedItem item);

    // Asks `followUpText` in the last session; false when no question can be asked.
    bool sendFollowUp(const UserSettings& settings);
    void stopFollowUp();

    // Writes ~/.varnel/result.json for a finished run (called off the main thread).
    static void writeResultFileAsync(const RunRecord& run, const std::filesystem::path& varnelDir);

    Signal<StateField> changed;
    Signal<FeedChange> feedChanged;

private:
    struct AppKey {
        std::string bundle;
        std::string platform;
    };
    static AppKey appKeyOf(const SettingsSnapshot& settings);
    // Points the library at the app `settings` choose, when they choose one.
    bool followChosenApp(const UserSettings& settings);

    void beginRun(const UserSettings& settings, std::optional<tessik::Uuid> caseId);
    // beginRun once our TessikMCP's start under way has run.
    void beginRunOnceServerStarted(const UserSettings& settings, std::optional<tessik::Uuid> caseId);
    void continueRunTest(const SettingsSnapshot& settings);
    void startRunner(std::shared_ptr<AgentRunner> runner, TestConfig config);
    void onRunItems(Generation::Ticket generation, std::span<FeedItem> items);
    void finish(bool isFollowUp, Generation::Ticket generation);
    void continueFollowUp(const std::string& question, const std::string& sessionId, const SettingsSnapshot& settings);
    void onFollowUpItem(Generation::Ticket generation, FeedItem item);
    void onFollowUpEnded(Generation::Ticket generation, std::optional<std::string> error);
    void onWatchdog(Generation::Ticket generation);
    bool isCurrent(Generation::Ticket generation) const { return generation_.isCurrent(generation) && active_; }
    void scheduleFeedbackPrompt();

    void appendItem(FeedItem item);
    void clearFeed();
    void removeThinkingItems();
    void flog(const std::string& message) const;

    Services services_;
    std::optional<SetupStatus> setupStatus_;
    bool isRunning_ = false;
    std::string testPlan_;
    std::string figmaUrl_;
    std::vector<FeedItem> feedItems_;
    std::vector<LiveTestCase> liveTestCases_;
    std::int64_t elapsedSeconds_ = 0;
    std::string followUpText_;
    std::optional<std::string> sessionId_;
    bool sessionIsClaudeCode_ = false;
    // What the session's run gave the agent; a follow-up passes it again.
    std::optional<SessionSetup> sessionSetup_;
    bool isFollowUpRunning_ = false;
    bool isWarmed_ = false;
    bool shouldPromptFeedback_ = false;
    std::optional<RunOutcome> lastRunOutcome_;
    bool isQueueActive_ = false;
    bool feedbackOwed_ = false;  // a prompt that came due while a queue held the session
    std::optional<tessik::Uuid> runCaseId_;

    std::optional<SettingsSnapshot> lastUsedSettings_;
    AppKey runAppKey_;
    AIProvider runProvider_ = AIProvider::claudeCLI;
    bool stoppedByUser_ = false;
    std::shared_ptr<AgentRunner> agentService_;
    std::shared_ptr<AgentRunner> currentRunner_;
    std::shared_ptr<FollowUpService> followUpService_;
    std::optional<TimerId> timer_;
    std::optional<TimerId> watchdog_;
    Generation generation_;  // of the run or follow-up
    bool startingRun_ = false;  // looking up Claude Code, or waiting for our TessikMCP's start
    bool active_ = false;
    Generation setupCheck_;
    Lifetime lifetime_;
    // The settings whose chosen app the library follows, from the first setup check on.
    const UserSettings* followedSettings_ = nullptr;
    ScopedConnection followedConnection_;
};

}  // namespace varnel
