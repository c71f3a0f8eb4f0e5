#pragma once

// Where plans handed over by other programs (URLs, the inbox file) meet the session. Any web
// page can open a varnel URL, so nothing of a request enters the session before the user
// said yes in the window: the question shows the whole plan, its size, the Figma frame link,
// where it came from and the mode; "Run Test" when the request asks to run, "Use Plan"
// otherwise. The question is not answerable for kAnswerDelay after it is shown (a keystroke
// meant for something else cannot answer it), and declining is the default. A Figma address
// that is no frame link, or a plan longer than kMaxHandedOverPlanCharacters, refuses the
// request. Taking requests without asking is a setting, off by default and never in dev mode.
// A request that arrives while a question is open, a run (or a queue of runs) is in progress
// waits (one at a time, the newest wins) and is offered afterwards. A plan taken over a
// finished run's debrief begins the next test with it (New Test's clearing, then the plan).
// Main thread.

#include "core/platform/Executor.h"
#include "core/platform/Lifetime.h"
#include "core/shell/PlanRequest.h"
#include "core/shell/ShellPorts.h"
#include "core/state/AppState.h"

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

namespace varnel {

class PlanHandover {
public:
    static constexpr std::chrono::milliseconds kAnswerDelay{500};

    struct Services {
        Executor& executor;
        AppState& appState;
        UserSettings& settings;
        AlertPresenter& alerts;
        std::ostream& log;
        // Between a request to run taken without asking and its start.
        std::chrono::milliseconds autorunDelay{500};
    };

    // The question shown before a handed-over request is taken.
    struct Confirmation {
        std::string plan;      // what the plan will be: the request's, or the current one
        std::string figmaUrl;  // the frame link that comes along; empty for none
        std::string source;    // "Link: <URL>" or "Inbox file: <path>"
        std::string mode;      // the testing mode's title
        bool runs = false;     // yes starts the run; otherwise it only takes the plan
        bool operator==(const Confirmation&) const = default;
    };

    explicit PlanHandover(Services services);
    ~PlanHandover();
    PlanHandover(const PlanHandover&) = delete;
    PlanHandover& operator=(const PlanHandover&) = delete;

    // Checks the request, then asks, takes it (the setting) or holds it.
    void submit(PlanRequest request);

    const std::optional<Confirmation>& confirmation() const { return confirmation_; }
    const std::optional<PlanRequest>& pending() const { return pending_; }
    // The window shows the question now; it becomes answerable kAnswerDelay later.
    void confirmationShown();
    bool isAnswerable() const { return confirmation_ && answerable_; }
    // Yes takes the request (and starts the run it asks for when none is in progress); it
    // is ignored until the question is answerable. No leaves the session as it was.
    void accept();
    void decline();

    // Told when the confirmation, its answerability or the pending request changed.
    Signal<> changed;

    static std::string sourceText(const PlanRequest& request);

private:
    void offer(PlanRequest request);
    void take(const PlanRequest& request);
    void refuse(const std::string& title, const std::string& message);
    bool changesNothing(const PlanRequest& request) const;
    bool mayTakeWithoutAsking() const;
    // A run, or a queue of runs, is in progress.
    bool isBusy() const;
    void offerPendingLater();

    Services services_;
    std::optional<Confirmation> confirmation_;
    std::optional<PlanRequest> asked_;  // the request behind the confirmation
    bool answerable_ = false;
    std::uint64_t questionNumber_ = 0;
    std::optional<PlanRequest> pending_;
    Lifetime lifetime_;
    ScopedConnection stateConnection_;  // last: ends first
};

}  // namespace varnel
