/*
 * Takes a request through checks, waiting, a question and its answer. submit refuses it, parks it
 * in pending_ or passes it to offer, which applies it at once or opens a question; accept and
 * decline close the question and let the parked request follow. confirmation_ and asked_ are set
 * and cleared together, the first for showing and the second for applying. AppState's changes
 * drive the parked request too, through offerPendingLater.
 */
#include "core/shell/PlanHandover.h"

#include "core/platform/ConsoleLine.h"
#include "core/shell/HandoverChecks.h"

namespace varnel {

namespace {

std::string shortSource(const PlanRequest& request) {
    return request.source == RequestSource::url ? "a link" : "the inbox file";
}

}  // namespace

PlanHandover::PlanHandover(Services services) : services_(services) {
    // Both fields make up isBusy, so either can be the one that frees a parked request. A change
    // that starts a run does no harm, as offerPendingLater checks again.
    stateConnection_ = ScopedConnection(services_.appState.changed, [this](StateField field) {
        if (field == StateField::isRunning || field == StateField::isQueueActive) offerPendingLater();
    });
}

PlanHandover::~PlanHandover() { lifetime_.end(); }

std::string PlanHandover::sourceText(const PlanRequest& request) {
    return (request.source == RequestSource::url ? "Link: " : "Inbox file: ") + request.origin;
}

void PlanHandover::submit(PlanRequest request) {
    // Refusals come before pending_ is touched, so a refused request does not push out one that
    // waits.
    if (request.plan && isTooLongToHandOver(*request.plan)) {
        printLine(services_.log, "[Varnel] Refused a plan of more than 100,000 characters from ", sourceText(request));
        return refuse("Plan Too Long",
                      "The plan from " + sourceText(request) + " has more than 100,000 characters and was not taken.");
    }
    // An empty address skips the check and is set as it is, while an absent one leaves the
    // session's address alone.
    if (request.figmaUrl && !request.figmaUrl->empty()) {
        auto frame = figmaFrameLink(*request.figmaUrl);
        if (!frame) {
            printLine(services_.log, "[Varnel] Refused the plan from ", sourceText(request),
                      ": its Figma address is not a Figma frame link");
            return refuse("Plan Not Taken",
                          "The Figma address from " + shortSource(request) +
                              " is not a Figma frame link (https://www.figma.com/design/<file>/<name>?node-id=<frame>), "
                              "so nothing of it was taken.");
        }
        request.figmaUrl = std::move(frame);
    }
    if (isBusy() || confirmation_) {
        printLine(services_.log, "[Varnel] The plan from ", sourceText(request),
                  confirmation_ ? " waits until the open question is answered" : " waits until the test ends");
        pending_ = std::move(request);
        changed.emit();
        return;
    }
    offer(std::move(request));
}

void PlanHandover::refuse(const std::string& title, const std::string& message) {
    services_.alerts.present({Alert::Style::informational, title, message, {"OK"}}, [](std::size_t) {});
}

void PlanHandover::offer(PlanRequest request) {
    // Judged when the request is offered, not when it arrived, so one that waited is compared with
    // the session as it is now. With no plan, no address and no autorun, both comparisons are of
    // the current value with itself, and the request is dropped without a question.
    if (changesNothing(request)) return;
    if (mayTakeWithoutAsking()) {
        take(request);
        if (!request.autorun) return;
        auto alive = lifetime_.guard();
        services_.executor.postDelayed(services_.autorunDelay, [this, alive] {
            if (alive) services_.appState.runTest(services_.settings);
        });
        return;
    }
    confirmation_ = Confirmation{request.plan.value_or(services_.appState.testPlan()),
                                 request.figmaUrl.value_or(services_.appState.figmaUrl()), sourceText(request),
                                 std::string(title(services_.settings.testingMode())), request.autorun};
    // Keeps the optionals as they came: where the question shows the current plan for want of
    // another, accept does not write that plan back.
    asked_ = std::move(request);
    answerable_ = false;
    // Lets confirmationShown's timers tell this question from an earlier one.
    ++questionNumber_;
    printLine(services_.log, "[Varnel] Asking before ", confirmation_->runs ? "running" : "taking", " the plan from ",
              confirmation_->source);
    changed.emit();
}

bool PlanHandover::changesNothing(const PlanRequest& request) const {
    return !request.autorun && request.plan.value_or(services_.appState.testPlan()) == services_.appState.testPlan() &&
           request.figmaUrl.value_or(services_.appState.figmaUrl()) == services_.appState.figmaUrl();
}

void PlanHandover::take(const PlanRequest& request) {
    // Over a finished run's debrief, a plan begins the next test, as New Test would: the
    // debrief shows no plan field, and New Test, its way out, would empty the plan taken.
    auto& state = services_.appState;
    // newTest must come before the setters, or it would clear what they set. A request with only
    // an address leaves the finished run in place.
    if (request.plan && !state.isRunning() && !state.feedItems().empty()) state.newTest();
    if (request.plan) state.setTestPlan(*request.plan);
    if (request.figmaUrl) state.setFigmaUrl(*request.figmaUrl);
}

bool PlanHandover::isBusy() const { return services_.appState.isRunning() || services_.appState.isQueueActive(); }

bool PlanHandover::mayTakeWithoutAsking() const {
    return services_.settings.autorunWithoutConfirmation() && !services_.settings.devModeEnabled();
}

void PlanHandover::confirmationShown() {
    if (!confirmation_ || answerable_) return;
    auto alive = lifetime_.guard();
    services_.executor.postDelayed(kAnswerDelay, [this, alive, number = questionNumber_] {
        // If question 1 is shown and declined after 200 ms and question 2 opens at 300 ms, the
        // first timer fires at 500 ms with number 1 and leaves question 2 locked. When one
        // question was reported shown twice, the later timer finds it answerable and emits
        // nothing.
        if (!alive || !confirmation_ || number != questionNumber_ || answerable_) return;
        answerable_ = true;
        changed.emit();
    });
}

void PlanHandover::accept() {
    if (!isAnswerable()) return;
    // Moved out before the reset, since the request is still needed after the question is gone.
    // Listeners hear that it closed before the session changes.
    PlanRequest request = std::move(*asked_);
    confirmation_.reset();
    asked_.reset();
    changed.emit();
    take(request);
    // A run may have started while the question was open; the plan is then taken but no second run
    // begins.
    if (request.autorun && !services_.appState.isRunning()) services_.appState.runTest(services_.settings);
    // When a run has just begun this does nothing, and the state change at its end brings the
    // parked request up.
    offerPendingLater();
}

// Needs no answerable question, unlike accept.
void PlanHandover::decline() {
    if (!confirmation_) return;
    confirmation_.reset();
    asked_.reset();
    changed.emit();
    offerPendingLater();
}

void PlanHandover::offerPendingLater() {
    if (isBusy() || confirmation_ || !pending_) return;
    // After the run's own end-of-run work, which is told of the same change, and after the
    // window has let the answered question go.
    auto alive = lifetime_.guard();
    services_.executor.post([this, alive] {
        // Everything is checked again because the state can change before the task runs. Two
        // changes can also queue two tasks; the second then finds pending_ empty or a question
        // open.
        if (!alive || isBusy() || confirmation_ || !pending_) return;
        PlanRequest request = std::move(*pending_);
        pending_.reset();
        changed.emit();
        // Goes straight to offer, as submit made its checks before parking the request.
        offer(std::move(request));
    });
}

}  // namespace varnel
