/*
 * Turns what the probe sends into a cached picture of the app's state that callers can copy or
 * wait on. Typed messages are dispatched by handleMessage and those known only by a raw name by
 * handleUnknownMessage. Either way a message changes state_ under mutex_ and then notifies
 * changed_, or its payload is formatted and passed to deliverReply to complete a waiting request.
 * A full sync replaces the whole state, while an event touches one part of it.
 */
#include "client/TessikClient.h"

#include "LenientSyncPayload.h"
#include "MessageNames.h"
#include "ReplyFormatters.h"
#include "companion/models/FullSyncPayload.h"

#include <fmt/format.h>

#include <algorithm>

namespace tessik::client {

using namespace tessik::companion;

namespace {

// One entry leaves for each one added past the cap, so the list stops growing but is not trimmed
// down. With a cap of 3, a list of 3 goes to 4 and back to 3, and a list that already held 5 goes
// to 6 and back to 5.
template <typename T>
void appendCapped(std::vector<T>& list, T entry) {
    list.push_back(std::move(entry));
    if (list.size() > kEventListCap) list.erase(list.begin());
}

// The probe reports the whole rules state after every change.
void applyRulesState(ReportedAppState& state, TransferableRulesState rules) {
    // Lists are replaced, not merged, so a rule removed in the app disappears here too. No lock is
    // taken, so the caller must hold mutex_.
    state.rewriteRules = std::move(rules.rewriteRules);
    state.mockRules = std::move(rules.mockRules);
    state.interceptRules = std::move(rules.interceptRules);
}

}  // namespace

// The copy is made under the lock, so the caller can read it freely while later messages change
// the cache.
ReportedAppState TessikClient::state() const {
    std::lock_guard lock(mutex_);
    return state_;
}

// Returns at once if the condition already holds, and false if it still fails when the timeout
// ends. The predicate runs with mutex_ held, so it must be quick and must not call state() or
// currentScreen(), which lock the same mutex.
bool TessikClient::waitForState(const std::function<bool(const ReportedAppState&)>& holds, Milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return holds(state_); });
}

std::string TessikClient::currentScreen() const {
    std::lock_guard lock(mutex_);
    return state_.currentScreen;
}

void TessikClient::handleFullSync(const Bytes& payload) {
    // Decoding comes before any lock or change, so a bad payload leaves the old cache and
    // hasSynced_ as they were.
    auto decoded = LenientSyncPayload::decode(textOf(payload));
    if (!decoded) {
        log(fmt::format("[tessik] Sync decode error: {}", decoded.error().message));
        return;
    }
    std::string summary;
    {
        std::lock_guard lock(mutex_);
        state_ = std::move(decoded->state);
        // The counts are read from state_, so the text is built under the lock, but it is logged
        // after release to keep logging out of the critical section.
        summary = fmt::format("[tessik] Synced: {} reqs, {} logs, {} envs, {} QA, {} UD", state_.httpRequests.size(),
                              state_.logEntries.size(), state_.environments.size(), state_.qaResults.size(),
                              state_.userDefaultsEntries.size());
    }
    // The line is out before any waiter is released, so what a waiter reads follows it.
    log(summary);
    {
        // A second locked step sets the flag, so a waiter testing hasSynced_ cannot pass before
        // the log line even if another message wakes it early.
        std::lock_guard lock(mutex_);
        hasSynced_ = true;
        turnedAwayBy_.reset();
    }
    changed_.notify_all();
}

void TessikClient::handleMessage(const CompanionMessage& message) {
    if (options_.logEachMessage) log(fmt::format("[tessik] Received: {}", caseName(message.type)));
    using enum CompanionMessageType;
    // An event whose payload does not decode is dropped without a trace; one that changed
    // the cache wakes whoever waits for a state.
    auto withPayload = [this, &message]<typename Record>(std::type_identity<Record>, auto apply) {
        // The type_identity argument exists only to let Record be deduced. Each apply locks mutex_
        // itself and has released it before the notification.
        if (auto record = message.decodePayload<Record>()) {
            apply(std::move(*record));
            changed_.notify_all();
        }
    };
    switch (message.type) {
    case syncFull:
        return handleFullSync(message.payload);
    case eventHttpRequest:
        return withPayload(std::type_identity<TransferableNetworkRequest>{}, [this](TransferableNetworkRequest request) {
            std::lock_guard lock(mutex_);
            appendCapped(state_.httpRequests, std::move(request));
        });
    case eventLog:
        return withPayload(std::type_identity<TransferableLogEntry>{}, [this](TransferableLogEntry entry) {
            std::lock_guard lock(mutex_);
            appendCapped(state_.logEntries, std::move(entry));
        });
    case eventWsConnection:
        return withPayload(std::type_identity<TransferableWSConnection>{}, [this](TransferableWSConnection connection) {
            std::lock_guard lock(mutex_);
            auto& list = state_.wsConnections;
            // A known id is overwritten in place, keeping its position and using no extra room:
            // updating b in a, b, c leaves three entries in the same order.
            auto same = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.id == connection.id; });
            if (same != list.end())
                *same = std::move(connection);
            else
                appendCapped(list, std::move(connection));
        });
    case eventEnvironmentChanged:
        return withPayload(std::type_identity<TransferableEnvironmentState>{}, [this](TransferableEnvironmentState environment) {
            std::lock_guard lock(mutex_);
            state_.environments = std::move(environment.environments);
            state_.activeEnvironmentId = environment.activeEnvironmentId;
        });
    case eventRulesChanged:
        return withPayload(std::type_identity<TransferableRulesState>{}, [this](TransferableRulesState rules) {
            std::lock_guard lock(mutex_);
            applyRulesState(state_, std::move(rules));
        });
    case eventQAStatusChanged:
        return applyChecklist(textOf(message.payload));
    // Replies skip withPayload: the formatter gets the raw text, and deliverReply does its own
    // locking and notifying.
    case responseFindElement:
        return deliverReply(RequestKind::findElement, message.requestId, formatFindResponse(textOf(message.payload)));
    case responseScreenText:
        return deliverReply(RequestKind::screenText, message.requestId, formatScreenTextResponse(textOf(message.payload)));
    case responseSnapshot:
        return deliverReply(RequestKind::snapshot, message.requestId, formatSnapshotResponse(textOf(message.payload)));
    case responseScreenshot:
        return deliverReply(RequestKind::screenshot, message.requestId, formatScreenshotResponse(textOf(message.payload)));
    case responseScreenHTML:
        return deliverReply(RequestKind::screenHTML, message.requestId, formatScreenHTMLResponse(textOf(message.payload)));
    default:
        return;  // the log line is all
    }
}

// Replaces the whole checklist for both checklist events. Text that does not decode keeps the
// previous results and wakes nobody.
void TessikClient::applyChecklist(std::string_view text) {
    auto results = json::decodeText<std::vector<TransferableQAResult>>(text);
    if (!results) return;
    {
        std::lock_guard lock(mutex_);
        state_.qaResults = std::move(*results);
    }
    changed_.notify_all();
}

void TessikClient::handleUnknownMessage(std::string_view rawType, const Bytes& payload,
                                        const std::optional<Uuid>& requestId) {
    auto text = textOf(payload);
    // Names are compared exactly, and one that matches no branch is ignored. Tap, swipe, typeText
    // and input replies all complete the same input slot.
    if (rawType == "event.busy")
        turnedAway(payload);
    else if (rawType == "response.perfSnapshot")
        deliverReply(RequestKind::perfSnapshot, requestId, formatPerfSnapshotResponse(text));
    else if (rawType == "response.accessibilityAudit")
        deliverReply(RequestKind::accessibilityAudit, requestId, formatAccessibilityAuditResponse(text));
    else if (rawType == "response.webViewConsole")
        deliverReply(RequestKind::webViewConsole, requestId, formatWebViewConsoleResponse(text));
    else if (rawType == "response.tap" || rawType == "response.swipe" || rawType == "response.typeText" ||
             rawType == "response.input")
        deliverReply(RequestKind::input, requestId, formatInputResponse(text));
    else if (rawType == "event.qaUpdate")
        // The probe's own checklist event: the whole checklist, as "event.qaStatusChanged" carries it.
        applyChecklist(text);
    else if (rawType == "event.rulesChange") {
        // The probe's own name for the rules event, outside the protocol module's kinds.
        auto rules = json::decodeText<TransferableRulesState>(text);
        // Rules that do not decode leave the cached ones untouched.
        if (!rules) return;
        {
            std::lock_guard lock(mutex_);
            applyRulesState(state_, std::move(*rules));
        }
        changed_.notify_all();
    }
}

}  // namespace tessik::client
