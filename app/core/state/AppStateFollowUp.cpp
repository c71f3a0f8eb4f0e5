// The follow-up session: a question asked in the finished run's agent session, its items
// in the feed, the watchdog that ends a silent one and the trace it writes. The run itself
// is in AppState.cpp.

#include "core/state/AppState.h"
#include "core/state/AppStateInternal.h"
#include "core/state/FollowUpQuestion.h"

#include "common/Characters.h"
#include "common/Text.h"

namespace varnel {

namespace {

const char* boolText(bool value) { return value ? "true" : "false"; }

std::string printed(FeedItemType type) { return std::string(feedItemTypeName(type)); }

}  // namespace

using appstate::errorText;
using appstate::presentIfNotEmpty;

// Needs a non-blank question and the id of a Claude Code session, with nothing running. A refusal
// changes nothing, so the typed text stays in its field.
bool AppState::sendFollowUp(const UserSettings& settings) {
    auto question = followUpQuestion(followUpText_);
    if (isRunning_ || question.empty() || !sessionId_ || !sessionIsClaudeCode_) return false;
    // Makes the tickets of the finished run stale. It has to come before continueFollowUp(), which
    // hands the current ticket to the watchdog and the worker job.
    generation_.next();
    active_ = true;
    // Flagged first, so observers of isRunning tell a follow-up from a new run.
    assignAndTell(isFollowUpRunning_, true, changed, StateField::isFollowUpRunning);
    assignAndTell(isRunning_, true, changed, StateField::isRunning);
    setFollowUpText("");
    appendItem(FeedItem(FeedItemType::agentText, "You", question));
    // Goes in last on purpose: onWatchdog() takes a thinking item at the end of the feed as the
    // sign that nothing has been answered yet.
    appendItem(FeedItem(FeedItemType::thinking, "Thinking..."));
    continueFollowUp(question, *sessionId_, settings.snapshot());
    return true;
}

// Arms the watchdog, then runs the blocking service call on a worker. The worker does not touch
// the feed itself: items and the end are posted to the executor with the ticket taken here, and
// are dropped if AppState is gone or the ticket is stale.
void AppState::continueFollowUp(const std::string& question, const std::string& sessionId,
                                const SettingsSnapshot& settings) {
    flog("continueFollowUp called. question=" + question + ", sessionId=" + sessionId);
    flog(std::string("isRunning=") + boolText(isRunning_) +
         ", claudePath=" + settings.resolvedClaudePath.value_or("nil") +
         ", model=" + std::string(rawValue(settings.selectedModel)));
    followUpService_ = services_.runners.followUpService();
    auto alive = lifetime_.guard();
    // The delay runs from the send; onFollowUpItem() does not restart it.
    watchdog_ = services_.executor.postDelayed(services_.followUpTimeout, [this, alive, g = generation_.current()] {
        if (alive) onWatchdog(g);
    });
    // The request holds its own values, so the worker need not read the settings or session
    // members while the main thread may change them. An empty API key is passed as none.
    FollowUpService::Request request{question,
                                     sessionId,
                                     settings.resolvedClaudePath,
                                     settings.selectedModel,
                                     settings.effectiveProjectPath(),
                                     sessionSetup_,
                                     presentIfNotEmpty(settings.anthropicAPIKey)};
    auto& executor = services_.executor;
    auto log = services_.followUpLog;
    services_.worker.runLong([this, &executor, alive, generation = generation_.current(), service = followUpService_,
                              request = std::move(request), log] {
        auto trace = [&log](const std::string& message) { appendTraceLine(log, "[Models] " + message); };
        trace("calling service.runFollowUp... projectPath=" + request.projectPath.value_or("nil"));
        ItemCallback onItem = [this, &executor, alive, generation, trace](FeedItem item) {
            // Logged before the item is moved into the posted task below. The detail is cut to 80
            // characters to keep the trace short.
            trace("onItem callback: type=" + printed(item.type()) + ", title=" + item.title() +
                  ", detail=" + tessik::firstCharacters(item.detail().value_or(""), 80));
            executor.post([this, alive, generation, trace, item = std::move(item)]() mutable {
                if (!alive) {
                    trace("WARNING: self is nil in onItem callback!");
                    return;
                }
                onFollowUpItem(generation, std::move(item));
            });
        };
        // Stays empty when the service returns normally. Catching everything here means the end is
        // posted either way; otherwise a throwing service would leave the follow-up marked as
        // running.
        std::optional<std::string> failure;
        try {
            service->runFollowUp(request, onItem);
            trace("runFollowUp returned normally");
        } catch (...) {
            failure = errorText(std::current_exception());
            trace("runFollowUp threw: " + *failure);
        }
        executor.post([this, alive, generation, failure = std::move(failure)] {
            if (alive) onFollowUpEnded(generation, failure);
        });
    });
}

void AppState::onFollowUpItem(Generation::Ticket generation, FeedItem item) {
    if (!isCurrent(generation)) return;
    // Type, title and detail are all read before the item is moved into the feed.
    auto type = item.type();
    // Other types leave the thinking item in place and are added after it.
    if (type == FeedItemType::agentText || type == FeedItemType::error || type == FeedItemType::complete)
        removeThinkingItems();
    bool isSession = item.title() == kSessionIdTitle && item.detail();
    auto session = item.detail();
    appendItem(std::move(item));
    if (isSession) {
        // The service may report a new session id, and the next follow-up must then continue that
        // one. sendFollowUp() requires both the id and the flag.
        assignAndTell(sessionId_, session, changed, StateField::sessionId);
        sessionIsClaudeCode_ = true;
    }
}

void AppState::onFollowUpEnded(Generation::Ticket generation, std::optional<std::string> error) {
    if (!isCurrent(generation)) return;
    if (!error) flog("finishing follow-up. feedItems count=" + std::to_string(feedItems_.size()));
    removeThinkingItems();
    // Added before finish(), so that observers told of the end find the error already in the feed.
    if (error) appendItem(FeedItem(FeedItemType::error, "Error", *error));
    finish(true, generation);
}

void AppState::onWatchdog(Generation::Ticket generation) {
    flog(std::string("TIMEOUT fired. isRunning=") + boolText(isRunning_) +
         ", lastItem=" + (feedItems_.empty() ? std::string("nil") : printed(feedItems_.back().type())));
    if (!isCurrent(generation) || !isFollowUpRunning_ || !isRunning_) return;
    // Any other item at the end counts as a sign of life, even with a thinking item still above
    // it, and the follow-up goes on without a time limit from this timer.
    if (feedItems_.empty() || feedItems_.back().type() != FeedItemType::thinking) return;
    // This timer has already fired, so the handle is dropped and finish() has nothing left to
    // cancel.
    watchdog_.reset();
    removeThinkingItems();
    appendItem(FeedItem(FeedItemType::error, "Follow-up timed out", "No response from agent. Try a new test."));
    // Cancelled before finish(), which drops followUpService_; the worker job holds its own copy
    // until its call returns.
    if (followUpService_) followUpService_->cancel();
    finish(true, generation);
}

void AppState::stopFollowUp() {
    if (!isFollowUpRunning_) return;
    if (followUpService_) followUpService_->cancel();
    removeThinkingItems();
    appendItem(FeedItem(FeedItemType::error, kStoppedTitle, "Follow-up cancelled"));
    // The stop comes from outside the job and carries no ticket, so it ends whatever is current.
    finish(true, generation_.current());
}

void AppState::flog(const std::string& message) const { appendTraceLine(services_.followUpLog, "[Models] " + message); }

}  // namespace varnel
