#pragma once

// Saved test cases run one after another ("Run All"). Each starts as a normal run once the
// previous one has ended; the user's stop, or a run that cannot start, clears the rest.
// While the queue is active the session is held (AppState::isQueueActive), so a plan
// handed over meanwhile and the feedback prompt wait for its end. Lives as long as the
// library, not the drawer. Main thread.

#include "core/library/TestLibrary.h"
#include "core/platform/Executor.h"
#include "core/platform/Lifetime.h"
#include "core/platform/Signal.h"
#include "core/settings/UserSettings.h"
#include "core/state/AppState.h"

#include <deque>

namespace varnel {

// Runs one saved case with its own material: the plan is its prompt, the Figma address
// its own or none, and the run is told the case's id. True when the run started.
bool runSavedCase(AppState& state, UserSettings& settings, const SavedTestCase& testCase);

class RunQueue {
public:
    struct Services {
        Executor& executor;
        AppState& state;
        UserSettings& settings;
        const TestLibrary& library;  // cases are looked up when their turn comes
    };

    explicit RunQueue(Services services);
    ~RunQueue();
    RunQueue(const RunQueue&) = delete;
    RunQueue& operator=(const RunQueue&) = delete;

    // Starts the first case now and queues the others. Nothing during a run, while a queue
    // is active or without cases; false then, or when the first could not start.
    bool runAll(const std::vector<tessik::Uuid>& caseIds);
    // Drops the cases not yet started; the run in progress goes on.
    void clear();
    bool isActive() const { return active_; }
    // Cases waiting for their turn.
    std::size_t remaining() const { return waiting_.size(); }

    Signal<> changed;

private:
    void onRunEnded();
    // Starts the next case still in the library; ends the queue when none is left.
    void startNext();
    void finish();

    Services services_;
    std::deque<tessik::Uuid> waiting_;
    bool active_ = false;
    Lifetime lifetime_;
    ScopedConnection connection_;  // last: ends first
};

}  // namespace varnel
