#pragma once

// The application shell without its windows: the plans handed over by links and the inbox,
// the update check, the Test menu's rules, the start-up that runs when the canvas first
// appears and the work done when the application ends. Made once per process by the
// application (and by tests, with fakes for the outside). Main thread.

#include "common/Paths.h"
#include "core/backend/Analytics.h"
#include "core/mcp/MCPService.h"
#include "core/platform/Lifetime.h"
#include "core/shell/InboxWatcher.h"
#include "core/shell/PlanHandover.h"
#include "core/shell/ShellPorts.h"
#include "core/shell/TestCommands.h"
#include "core/shell/URLSchemeHandler.h"
#include "core/shell/UpdateCheck.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace varnel {

class Shell {
public:
    struct Services {
        Executor& executor;
        Worker& worker;
        AppState& appState;
        UserSettings& settings;
        Analytics& analytics;
        AppControl& app;
        AlertPresenter& alerts;
        std::ostream& log;
        std::filesystem::path varnelDir;  // watched for the inbox file
        UpdateCheck::PreCheck preCheck;
        std::string currentVersion;
        std::string downloadPage;
        URLSchemeHandler::DiffPlanner diffPlanner;
        // Starts fetching the test library's flows and checklist; returns at once.
        std::function<void()> fetchFlows;
        // Makes the copy of TessikMCP that other AI tools and the flows fetch run
        // (~/.varnel/bin) the shipped one again after an update; blocks, runs on the worker.
        std::function<void()> refreshToolCopy;
        // Repairs TessikMCP's Claude Code registration; blocks, runs on the worker.
        std::function<MCPService::HealOutcome()> healRegistration;
        std::function<bool()> installSkill;
        std::function<void()> stopServer;
        InboxWatcher::Claim claimInbox;  // empty: a plain rename
        // The usual private folder refused at start, told when the window first shows.
        std::function<std::optional<tessik::TmpDirRefusal>()> refusedFolder = tessik::tmpDirRefusal;
        std::chrono::milliseconds autorunDelay{500};
        bool hasBackend = true;  // false: no update server is set
    };

    explicit Shell(Services services);
    ~Shell();
    Shell(const Shell&) = delete;
    Shell& operator=(const Shell&) = delete;

    PlanHandover& handover() { return handover_; }
    URLSchemeHandler& urlHandler() { return urlHandler_; }
    InboxWatcher& inbox() { return inbox_; }
    UpdateCheck& updates() { return updates_; }
    TestCommands& commands() { return commands_; }

    // The window appeared: the files set aside at start are told, whatever view it shows; the
    // first time, analytics start, so the onboarding's own signals are recorded too, and an
    // API key that could not move to the secret store is told.
    void windowShown();
    // The canvas appeared (at launch it is built before its window). The first time only (at
    // launch after the onboarding, or when it ends), once the window's first frame is on the
    // screen too: analytics when the window did not start them, the update check, the setup
    // check, the flows fetch, the hand-over of the session to the link handler, the inbox
    // watch, activation, the TessikMCP registration repair and the skill install. The checks'
    // processes and answers would otherwise compete with that frame, which shows none of them.
    void canvasShown();
    // The window's first frame is on the screen: the copy of TessikMCP for other tools is
    // refreshed (off the main thread, after the frame it must not delay), what waited for the
    // frame runs, and a canvas start-up waiting for it runs; its flows fetch waits for the copy.
    void firstFrameShown();
    // Runs `task` once the window's first frame is on the screen (at once when it is): the
    // start's outside processes (TessikMCP, the device listing) would compete with that frame,
    // which shows none of them.
    void afterFirstFrame(std::function<void()> task);
    bool hasStarted() const { return started_; }
    // A later start of Varnel for this user handed `link` over and ended: a link is handled as
    // any other; without one (an empty link) the window comes forward.
    void laterStart(const std::string& link);
    // The user asked to quit: the application ends as when its last window closes, through
    // its normal quit, so terminate() runs.
    void quit() { services_.app.quit(); }
    // The application ends: a test still running is stopped, then TessikMCP.
    void terminate();
    // Starts our TessikMCP on the worker with `start` (its status probe waits) once the first
    // frame is shown; the notice it returns, if any, reaches the log and the window.
    void startServer(std::function<std::optional<MCPService::StartNotice>()> start);
    // Runs `then` once a start asked of startServer has run (at once when none waits): a run
    // that starts before it would find no TessikMCP, or the wrong port.
    void afterServerStart(std::function<void()> then);

private:
    // The canvas's start-up, once both the canvas and the first frame are shown.
    void startUp();
    void refreshToolCopy();
    // The flows fetch runs the copy of TessikMCP: once it has been refreshed.
    void fetchFlowsOnceCopyRefreshed();
    // Each settings, secrets, history or case file set aside whole since the last time: in the
    // log and the window.
    void tellOfFilesSetAside();
    // The private folder in /tmp refused because another account took its name.
    void tellOfRefusedFolder();
    // Something the user must know, whatever view shows: in the log and the window.
    void warn(const std::string& title, const std::string& notice);

    Services services_;
    PlanHandover handover_;
    URLSchemeHandler urlHandler_;
    InboxWatcher inbox_;
    UpdateCheck updates_;
    TestCommands commands_;
    bool canvasShown_ = false;
    bool firstFrameShown_ = false;
    bool started_ = false;
    bool analyticsStarted_ = false;
    bool toolCopyRefreshed_ = false;
    bool fetchWaitsForCopy_ = false;
    bool serverStarting_ = false;
    std::vector<std::function<void()>> waitingForFrame_;
    std::vector<std::function<void()>> waitingForServer_;
    std::size_t told_ = 0;  // files set aside already told
    Lifetime lifetime_;
    ScopedConnection analyticsOptOut_;  // last: ends first
};

}  // namespace varnel
