// The run's end: the run's record, its sound and verdict, the history, result.json, the
// navigation paths and lessons written off the main thread, and the feedback prompt. The run
// itself is in AppState.cpp.

#include "core/state/AppState.h"
#include "core/state/AppStateInternal.h"

#include "common/Characters.h"
#include "core/model/TestReportParser.h"

namespace varnel {

// A ticket that is no longer current does nothing here, so a late callback cannot end a newer run.
// The clean-up down to the isFollowUp return serves both kinds of end; the verdict, history, files
// and feedback count below it are for runs alone.
void AppState::finish(bool isFollowUp, Generation::Ticket generation) {
    if (!isCurrent(generation)) return;
    active_ = false;
    // Observers hear of the end before the record and verdict below exist, so a listener that
    // reads lastRunOutcome() in this callback still gets the previous run's. RunQueue therefore
    // posts its next step to the executor instead of starting a case from the signal.
    assignAndTell(isRunning_, false, changed, StateField::isRunning);
    assignAndTell(isFollowUpRunning_, false, changed, StateField::isFollowUpRunning);
    if (timer_) services_.executor.cancel(*timer_);
    timer_.reset();
    if (watchdog_) services_.executor.cancel(*watchdog_);
    watchdog_.reset();
    agentService_.reset();
    followUpService_.reset();

    RunRecord run;
    run.testPlan = testPlan_;
    run.elapsedSeconds = elapsedSeconds_;
    run.total = static_cast<std::int64_t>(liveTestCases_.size());
    // Each comparison adds 1 or 0, and cases in other states count only in the total: three
    // passed, one failed and one pending give passed 3, failed 1, total 5.
    for (const auto& c : liveTestCases_) {
        run.passed += c.status == TCStatus::pass;
        run.failed += c.status == TCStatus::fail;
    }
    // A follow-up scans no cases: its end would count the run's cases a second time.
    if (isFollowUp) return;
    if (run.total > 0) services_.analytics.trackTestCompleted(run.passed, run.total, run.elapsedSeconds);

    run.feedItems = feedItems_;
    run.liveTestCases = liveTestCases_;
    run.stoppedByUser = stoppedByUser_;
    // So result.json agrees with the debrief's verdict.
    auto report = TestReportParser::parseTestReport(feedItems_);
    // A report that is absent or cannot be decoded leaves this false, so it does not fail the run
    // by itself. It must be set before runOutcome() reads the record.
    run.reportFailed = report && !report->passed();
    services_.sessionLogger.endSession(run.passed, run.failed, run.total, run.elapsedSeconds);
    // One verdict for the sound, result.json and the top bar.
    auto outcome = runOutcome(run);
    // Stopped, incomplete and no-tests outcomes also take the else branch.
    if (outcome == RunOutcome::fail || outcome == RunOutcome::error)
        services_.sounds.playTestFailed();
    else
        services_.sounds.playTestPassed();
    assignAndTell(lastRunOutcome_, std::optional<RunOutcome>(outcome), changed, StateField::lastRunOutcome);

    const auto& settings = lastUsedSettings_;
    if (run.total > 0) {
        services_.testHistory.record({tessik::firstCharacters(testPlan_, 100), testPlan_, run.elapsedSeconds,
                                      run.passed, run.failed, run.total,
                                      settings ? std::string(rawValue(settings->selectedModel)) : "sonnet",
                                      settings ? std::string(rawValue(settings->testingMode)) : "simulator",
                                      settings ? std::optional<std::string>(runAppKey_.bundle) : std::nullopt,
                                      run.reportFailed, outcome});
    }

    // Without settings the bundle is empty, which skips both the navigation paths and the
    // setBundleId() call below.
    auto key = settings ? runAppKey_ : AppKey{"", "ios"};
    auto& executor = services_.executor;
    // The job owns copies of the key and folders and takes over the record, so later changes to
    // the feed cannot reach it. The executor is held by reference and must outlive the job.
    services_.worker.run([this, &executor, alive = lifetime_.guard(), run = std::move(run), key,
                          varnelDir = services_.varnelDir, navPathsDir = services_.navPathsDir] {
        writeResultFileAsync(run, varnelDir);
        if (!key.bundle.empty()) {
            std::string text;
            for (std::size_t i = 0; i < run.feedItems.size(); ++i) {
                // Items A with detail x and B without detail become "A\nx\nB\n": the title's line
                // break is written even when no detail follows.
                if (i > 0) text.push_back('\n');
                text += run.feedItems[i].title() + "\n" + run.feedItems[i].detail().value_or("");
            }
            NavPathStore(navPathsDir).extractAndSaveFromText(text, key.bundle, key.platform);
        }
        executor.post([this, alive, feed = run.feedItems, key] {
            if (!alive) return;
            // The lessons belong to the app the run tested, whatever is chosen now; the
            // library then shows the chosen one again.
            if (!key.bundle.empty()) services_.testLibrary.setBundleId(key.bundle, key.platform);
            services_.testLibrary.extractAndSaveLessons(feed);
            if (followedSettings_) followChosenApp(*followedSettings_);
        });
    });

    auto& defaults = services_.defaults;
    auto runs = defaults.integer(kTotalTestsRunKey).value_or(0) + 1;
    defaults.set(kTotalTestsRunKey, runs);
    auto last = defaults.integer(kLastFeedbackPromptAtKey).value_or(0);
    // The record was moved into the job above, but moving a struct copies its integers, so
    // run.failed is still valid; its lists and strings are not to be read here. With no failures
    // and no earlier prompt, the prompt comes after run 2 (none shown yet), then after run 5.
    if (run.failed > 0 || runs % 5 == 0 || (last == 0 && runs > 1)) {
        defaults.set(kLastFeedbackPromptAtKey, runs);
        scheduleFeedbackPrompt();
    }
    // Appended after the record copied the feed, so the tip appears on screen but not in
    // result.json.
    if (runs == 1) appendItem(FeedItem(FeedItemType::setup, kFirstRunTipTitle, std::string(kFirstRunTipDetail)));
}

void AppState::scheduleFeedbackPrompt() {
    services_.executor.postDelayed(services_.feedbackDelay, [this, alive = lifetime_.guard()] {
        if (!alive) return;
        // Judged when the delay ends, not when it was scheduled, because a queue may have started
        // or ended in between.
        if (isQueueActive_)
            feedbackOwed_ = true;
        else
            setShouldPromptFeedback(true);
    });
}

void AppState::writeResultFileAsync(const RunRecord& run, const std::filesystem::path& varnelDir) {
    writeResultFile(run, varnelDir);
}

}  // namespace varnel
