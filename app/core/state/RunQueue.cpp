#include "core/state/RunQueue.h"

#include <algorithm>

namespace varnel {

bool runSavedCase(AppState& state, UserSettings& settings, const SavedTestCase& testCase) {
    state.setTestPlan(testCase.prompt);
    // Never an address left from an earlier case.
    state.setFigmaUrl(testCase.figmaUrl.value_or(""));
    return state.runTest(settings, testCase.id);
}

RunQueue::RunQueue(Services services) : services_(services) {
    connection_ = ScopedConnection(services_.state.changed, [this](StateField field) {
        if (field == StateField::isRunning && active_ && !services_.state.isRunning()) onRunEnded();
    });
}

RunQueue::~RunQueue() { lifetime_.end(); }

bool RunQueue::runAll(const std::vector<tessik::Uuid>& caseIds) {
    if (active_ || services_.state.isRunning() || caseIds.empty()) return false;
    waiting_.assign(caseIds.begin(), caseIds.end());
    active_ = true;
    services_.state.setQueueActive(true);
    changed.emit();
    startNext();
    return active_;
}

void RunQueue::clear() {
    if (waiting_.empty()) return;
    waiting_.clear();
    changed.emit();
    // The run in progress still holds the session; the queue ends with it.
    if (!services_.state.isRunning()) finish();
}

void RunQueue::onRunEnded() {
    // After the run's own end-of-run work, which is told of the same change.
    services_.executor.post([this, alive = lifetime_.guard()] {
        if (!alive || !active_ || services_.state.isRunning()) return;
        const auto& state = services_.state;
        if (state.wasStoppedByUser() || state.lastRunOutcome() == RunOutcome::stopped) waiting_.clear();
        startNext();
    });
}

void RunQueue::startNext() {
    const auto& cases = services_.library.testCases();
    while (!waiting_.empty()) {
        auto id = waiting_.front();
        waiting_.pop_front();
        auto found = std::find_if(cases.begin(), cases.end(), [&](const SavedTestCase& c) { return c.id == id; });
        if (found == cases.end()) continue;  // deleted while waiting
        // A copy: the run may change the library's list.
        SavedTestCase testCase = *found;
        changed.emit();
        if (runSavedCase(services_.state, services_.settings, testCase)) return;
        waiting_.clear();
        break;
    }
    finish();
}

void RunQueue::finish() {
    waiting_.clear();
    if (!active_) return;
    active_ = false;
    changed.emit();
    services_.state.setQueueActive(false);
}

}  // namespace varnel
