#include "core/shell/PlanHandover.h"

#include "common/Characters.h"

namespace varnel {

namespace {

bool isTooLong(const std::string& plan) {
    // Cheap first: a text of at most as many bytes cannot have more characters.
    if (plan.size() <= PlanHandover::kMaxPlanCharacters) return false;
    return tessik::firstCharacters(plan, PlanHandover::kMaxPlanCharacters).size() < plan.size();
}

}  // namespace

PlanHandover::PlanHandover(Services services) : services_(services) {
    stateConnection_ = services_.appState.changed.connect([this](StateField field) {
        if (field == StateField::isRunning || field == StateField::isQueueActive) onRunningChanged();
    });
}

PlanHandover::~PlanHandover() {
    *alive_ = false;
    services_.appState.changed.disconnect(stateConnection_);
}

std::string PlanHandover::sourceText(const PlanRequest& request) {
    return (request.source == RequestSource::url ? "Link: " : "Inbox file: ") + request.origin;
}

void PlanHandover::submit(PlanRequest request) {
    if (request.plan && isTooLong(*request.plan)) {
        services_.log << "[Varnel] Refused a plan of more than 100,000 characters from " << sourceText(request)
                      << std::endl;
        services_.alerts.present({Alert::Style::informational, "Plan Too Long",
                                  "The plan from " + sourceText(request) +
                                      " has more than 100,000 characters and was not taken.",
                                  {"OK"}},
                                 [](std::size_t) {});
        return;
    }
    if (isBusy()) {
        services_.log << "[Varnel] A test is running; the plan from " << sourceText(request)
                      << " waits until it ends" << std::endl;
        pending_ = std::move(request);
        changed.emit();
        return;
    }
    apply(request);
}

void PlanHandover::apply(const PlanRequest& request) {
    if (request.plan) services_.appState.setTestPlan(*request.plan);
    if (request.figmaUrl) services_.appState.setFigmaUrl(*request.figmaUrl);
    if (!request.autorun) return;
    if (mayRunWithoutAsking()) {
        auto alive = alive_;
        services_.executor.postDelayed(services_.autorunDelay, [this, alive] {
            if (*alive) services_.appState.runTest(services_.settings);
        });
        return;
    }
    confirmation_ = Confirmation{services_.appState.testPlan(), sourceText(request),
                                 std::string(title(services_.settings.testingMode()))};
    services_.log << "[Varnel] Asking before running the plan from " << confirmation_->source << std::endl;
    changed.emit();
}

bool PlanHandover::isBusy() const { return services_.appState.isRunning() || services_.appState.isQueueActive(); }

bool PlanHandover::mayRunWithoutAsking() const {
    return services_.settings.autorunWithoutConfirmation() && !services_.settings.devModeEnabled();
}

void PlanHandover::accept() {
    if (!confirmation_) return;
    confirmation_.reset();
    changed.emit();
    if (!services_.appState.isRunning()) services_.appState.runTest(services_.settings);
}

void PlanHandover::decline() {
    if (!confirmation_) return;
    confirmation_.reset();
    changed.emit();
}

void PlanHandover::onRunningChanged() {
    if (isBusy() || !pending_) return;
    // After the run's own end-of-run work, which is told of the same change.
    auto alive = alive_;
    services_.executor.post([this, alive] {
        if (!*alive || isBusy() || !pending_) return;
        PlanRequest request = std::move(*pending_);
        pending_.reset();
        changed.emit();
        apply(request);
    });
}

}  // namespace varnel
