#pragma once

// Where plans handed over by other programs (URLs, the inbox file) meet the session. A
// request fills in the plan and the Figma frame; a request to run asks the user first, in
// the window, showing the plan, where it came from and the mode, because any web page can
// open a varnel URL. Running without asking is a setting, off by default and never in dev
// mode. A request that arrives during a run (or a queue of runs) waits (one at a time, the newest wins) and is
// offered when the run ends, so it never replaces the plan of the run in progress. Plans
// longer than kMaxPlanCharacters are refused. Main thread.

#include "core/platform/Executor.h"
#include "core/shell/PlanRequest.h"
#include "core/shell/ShellPorts.h"
#include "core/state/AppState.h"

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace varnel {

class PlanHandover {
public:
    static constexpr std::size_t kMaxPlanCharacters = 100'000;

    struct Services {
        Executor& executor;
        AppState& appState;
        UserSettings& settings;
        AlertPresenter& alerts;
        std::ostream& log;
        // Between an unconfirmed autorun and its start.
        std::chrono::milliseconds autorunDelay{500};
    };

    // The question shown before a handed-over plan runs.
    struct Confirmation {
        std::string plan;
        std::string source;  // "Link: <URL>" or "Inbox file: <path>"
        std::string mode;    // the testing mode's title
        bool operator==(const Confirmation&) const = default;
    };

    explicit PlanHandover(Services services);
    ~PlanHandover();
    PlanHandover(const PlanHandover&) = delete;
    PlanHandover& operator=(const PlanHandover&) = delete;

    // Applies the request now, or holds it while a run is in progress.
    void submit(PlanRequest request);

    const std::optional<Confirmation>& confirmation() const { return confirmation_; }
    const std::optional<PlanRequest>& pending() const { return pending_; }
    // The user's answer to the confirmation; the run starts only when none is in progress.
    void accept();
    void decline();

    // Told when the confirmation or the pending request changed.
    Signal<> changed;

    static std::string sourceText(const PlanRequest& request);

private:
    void apply(const PlanRequest& request);
    bool mayRunWithoutAsking() const;
    // A run, or a queue of runs, is in progress.
    bool isBusy() const;
    void onRunningChanged();

    Services services_;
    std::optional<Confirmation> confirmation_;
    std::optional<PlanRequest> pending_;
    Signal<StateField>::Connection stateConnection_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace varnel
