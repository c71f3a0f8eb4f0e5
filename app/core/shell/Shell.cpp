/*
 * Joins the parts of the shell and decides when their start-up work may run. The canvas and the
 * first frame may come in either order; the later one leads to startUp(), whose steps run once.
 * Work that comes too early is held as closures or flags until its event: tasks for the first
 * frame, callers waiting for the server, the flows fetch for the tool copy. Blocking calls go to
 * the worker, and their completions check a lifetime guard before they touch the shell.
 */
#include "core/shell/Shell.h"

#include "core/platform/ConsoleLine.h"
#include "core/platform/FileQuarantine.h"

#include <utility>

namespace varnel {

// The parts are built from services_, not from the moved-from parameter, and two of them take
// handover_, so both must stay declared ahead of them in the class.
Shell::Shell(Services services)
    : services_(std::move(services)),
      handover_({services_.executor, services_.appState, services_.settings, services_.alerts, services_.log,
                 services_.autorunDelay}),
      urlHandler_({services_.executor, services_.worker, services_.settings, handover_, services_.app,
                   services_.diffPlanner, services_.log}),
      inbox_({services_.executor, handover_, services_.app, services_.varnelDir, services_.log, services_.claimInbox}),
      updates_({services_.executor, services_.worker, services_.alerts, services_.app, services_.preCheck,
                services_.currentVersion, services_.downloadPage, services_.hasBackend}),
      commands_(services_.appState, services_.settings) {}

// Ends the guards before any member is destroyed, so a completion that arrives later finds the
// shell gone and does nothing.
Shell::~Shell() { lifetime_.end(); }

void Shell::windowShown() {
    // Whatever view comes first (a file set aside may be why the onboarding shows again).
    tellOfFilesSetAside();
    // Both the window and startUp() come through here, so the rest is done by whichever is first.
    if (analyticsStarted_) return;
    analyticsStarted_ = true;
    services_.analytics.start(services_.settings.analyticsEnabled());
    // Held in a member because the watch for an opt-out lasts only as long as this connection.
    analyticsOptOut_ = stopAnalyticsOnOptOut(services_.settings, services_.analytics);
    tellOfRefusedFolder();
    if (const auto& failure = services_.settings.apiKeyStoreFailure())
        warn("The API key could not be moved", *failure);
}

void Shell::canvasShown() {
    canvasShown_ = true;
    if (firstFrameShown_) startUp();
}

void Shell::firstFrameShown() {
    if (!firstFrameShown_) {
        firstFrameShown_ = true;
        refreshToolCopy();
        // The list is taken out before it is walked: a task may call afterFirstFrame() itself,
        // which then runs its task at once, as the flag is already set.
        for (auto& task : std::exchange(waitingForFrame_, {})) task();
    }
    if (canvasShown_) startUp();
}

void Shell::afterFirstFrame(std::function<void()> task) {
    if (firstFrameShown_)
        task();
    else
        waitingForFrame_.push_back(std::move(task));
}

void Shell::laterStart(const std::string& link) {
    if (link.empty())
        services_.app.activate();
    else
        urlHandler_.handleURL(link);
}

void Shell::refreshToolCopy() {
    // With nothing to refresh, the copy counts as refreshed at once; otherwise the flows fetch
    // would wait for a completion that never comes.
    if (!services_.refreshToolCopy) {
        toolCopyRefreshed_ = true;
        return;
    }
    auto alive = lifetime_.guard();
    runInBackground(services_.worker, services_.executor, services_.refreshToolCopy, [this, alive] {
        if (!alive) return;
        toolCopyRefreshed_ = true;
        // If start-up came before this completion, it left the flag set and the fetch happens
        // here; if it comes after, it fetches directly. Clearing the flag keeps it to one fetch.
        if (std::exchange(fetchWaitsForCopy_, false) && services_.fetchFlows) services_.fetchFlows();
    });
}

void Shell::fetchFlowsOnceCopyRefreshed() {
    if (!toolCopyRefreshed_)
        fetchWaitsForCopy_ = true;
    else if (services_.fetchFlows)
        services_.fetchFlows();
}

void Shell::startUp() {
    // Showing the canvas again (a new window, a returning view) must not repeat alerts or
    // start a second watch.
    if (started_) return;
    // Set before the steps below, so a call that comes back here from one of them returns at the
    // test above.
    started_ = true;
    windowShown();
    updates_.checkForUpdates();
    services_.appState.checkSetup(services_.settings);
    fetchFlowsOnceCopyRefreshed();
    urlHandler_.setReady();
    inbox_.start();
    services_.app.activate();
    // windowShown() told of the files known at that point; this call catches those set aside by
    // the steps since.
    tellOfFilesSetAside();
    if (services_.healRegistration) {
        auto alive = lifetime_.guard();
        // Copied so that the worker's closure does not reach into the shell, which may be
        // destroyed while the repair runs.
        auto heal = services_.healRegistration;
        runInBackground(services_.worker, services_.executor, [heal] { return heal(); },
                        [this, alive](MCPService::HealOutcome outcome) {
                            // A failed repair is said too: the user's agent would not find TessikMCP.
                            if (alive) printLine(services_.log, "[Varnel] TessikMCP: ", outcome.message);
                        });
    }
    if (services_.installSkill && services_.installSkill())
        printLine(services_.log, "[Varnel] Skill installed at ~/.claude/skills/varnel");
}

void Shell::tellOfFilesSetAside() {
    auto all = filesSetAside();
    // told_ is a position in the list, which must therefore only grow at its end. With 2 told and
    // 3 files now listed, only index 2 is warned about and told_ becomes 3.
    for (auto i = told_; i < all.size(); ++i) warn("A file was set aside", setAsideNotice(all[i]));
    told_ = all.size();
}

void Shell::tellOfRefusedFolder() {
    auto refusal = services_.refusedFolder ? services_.refusedFolder() : std::nullopt;
    if (!refusal) return;
    warn("A folder was refused", "Varnel cannot trust its usual private folder (" + refusal->reason +
                                     "), so Varnel, TessikMCP and the app under test keep their files in " +
                                     refusal->used.string() + " instead.");
}

void Shell::startServer(std::function<std::optional<MCPService::StartNotice>()> start) {
    // Set now rather than when the worker begins, so that a caller of afterServerStart() is also
    // held while the first frame is still awaited.
    serverStarting_ = true;
    afterFirstFrame([this, alive = lifetime_.guard(), start = std::move(start)] {
        if (!alive) return;
        runInBackground(services_.worker, services_.executor, start,
                        [this, alive](std::optional<MCPService::StartNotice> notice) {
                            if (!alive) return;
                            // Cleared before the waiting callers run, so one that calls
                            // afterServerStart() again goes straight on. They run whether or not
                            // there is a notice, so a start that went wrong does not hold them
                            // back.
                            serverStarting_ = false;
                            for (auto& then : std::exchange(waitingForServer_, {})) then();
                            if (notice) warn(notice->title, notice->text);
                        });
    });
}

void Shell::afterServerStart(std::function<void()> then) {
    if (serverStarting_)
        waitingForServer_.push_back(std::move(then));
    else
        then();
}

void Shell::warn(const std::string& title, const std::string& notice) {
    printLine(services_.log, "[Varnel] \u26A0\uFE0F ", notice);
    services_.alerts.present(Alert{Alert::Style::critical, title, notice, {"OK"}, {}}, [](std::size_t) {});
}

void Shell::terminate() {
    // Stopping records the run as stopped, so only a run that is still going is stopped.
    if (services_.appState.isRunning()) services_.appState.stopTest();
    if (services_.stopServer) services_.stopServer();
}

}  // namespace varnel
