/*
 * Makes blocking calls out of asynchronous messages: a request method sends a command, then sleeps
 * until deliverReply fills the slot for its kind or the timeout ends. The round trip itself is in
 * exchange, while its callers hold the slot's serial lock and turn each outcome into text. Locks
 * are taken in the order serial, then mutex_, and mutex_ is released while the command is sent.
 * The thread that delivers incoming messages must not make these calls, since it would be waiting
 * for a reply it has to deliver itself. Showing an overlay is the exception, as it sends and does
 * not wait.
 */
#include "client/TessikClient.h"

#include "ReplyFormatters.h"
#include "companion/models/ProbeCommands.h"

#include <fmt/format.h>

namespace tessik::client {

using namespace tessik::companion;
using Clock = std::chrono::steady_clock;

void TessikClient::deliverReply(RequestKind kind, const std::optional<Uuid>& requestId, FormattedReply reply) {
    {
        std::lock_guard lock(mutex_);
        // Whoever asked, the reply says what is on the screen now.
        if (reply.screen) state_.currentScreen = std::move(*reply.screen);
        // With a request waiting on id A, a reply tagged B is dropped, and one tagged A or
        // carrying no tag is taken. A second reply is then dropped because answered is already
        // true.
        RequestSlot& target = slot(kind);
        // Only the request waiting now takes a reply, and only its own when the peer tags them.
        if (!target.waiting || target.answered) return;
        if (requestId && requestId != target.expectedId) return;
        // The flag and the contents change under one lock, so the waiter that sees answered also
        // sees the full reply.
        target.answered = true;
        target.text = std::move(reply.text);
        target.imageBase64 = std::move(reply.imageBase64);
    }
    // The condition variable is shared by requests of every kind and by waitForState, so all are
    // woken and each tests its own predicate. Waking just one could pick the wrong waiter.
    changed_.notify_all();
}

// Fixed wording for a text-only request. The members are views, so they must refer to text that
// outlives the call, as the string literals below do.
struct TessikClient::RequestKindInfo {
    RequestKind kind;
    std::string_view command;
    std::string_view timedOutText;
    std::string_view noReplyText;
};

// Result of one round trip. The text may be empty even when answered, so callers must go by
// outcome and not by the text to detect failure.
struct TessikClient::Exchange {
    enum class Outcome { notConnected, timedOut, answered };
    Outcome outcome;
    std::string text;
    std::optional<std::string> imageBase64;
};

namespace {
constexpr std::string_view kScreenshotTimedOut = "Screenshot timed out";
constexpr std::string_view kNoScreenshot = "No screenshot";
}  // namespace

// The caller must hold the serial lock of this kind's slot. A slot has room for one expected id,
// so a second call running alongside would overwrite the first one's.
TessikClient::Exchange TessikClient::exchange(RequestKind kind, std::string_view command, const json::Json& parameters,
                                              Milliseconds timeout) {
    RequestSlot& target = slot(kind);
    Uuid requestId = Uuid::random();
    {
        // The slot is armed and emptied before sending, because a reply may arrive before this
        // thread starts to wait, and nothing from an earlier reply may remain.
        std::lock_guard lock(mutex_);
        if (!isConnected_) return {Exchange::Outcome::notConnected, std::string(kNotConnectedText), std::nullopt};
        target.waiting = true;
        target.answered = false;
        target.expectedId = requestId;
        target.text.clear();
        target.imageBase64.reset();
    }
    // Sent without mutex_, which deliverReply needs. A reply that beats the wait is not lost,
    // since wait_for tests the predicate before sleeping.
    send(command, parameters, requestId);
    std::unique_lock lock(mutex_);
    bool answered = changed_.wait_for(lock, timeout, [&target] { return target.answered; });
    // Disarming under the same lock makes deliverReply ignore a reply that comes after the
    // timeout.
    target.waiting = false;
    target.expectedId.reset();
    if (!answered) return {Exchange::Outcome::timedOut, {}, std::nullopt};
    return {Exchange::Outcome::answered, std::move(target.text), std::move(target.imageBase64)};
}

// The serial lock spans the whole round trip, so calls of one kind queue up. The timeout starts
// only after that: with 5 s each, a second caller may be blocked for about 10 s.
std::string TessikClient::request(const RequestKindInfo& info, const json::Json& parameters, Milliseconds timeout) {
    std::lock_guard serial(slot(info.kind).serial);
    auto result = exchange(info.kind, info.command, parameters, timeout);
    switch (result.outcome) {
    case Exchange::Outcome::notConnected:
        return std::string(kNotConnectedText);
    case Exchange::Outcome::timedOut:
        return std::string(info.timedOutText);
    case Exchange::Outcome::answered:
        break;
    }
    return result.text.empty() ? std::string(info.noReplyText) : std::move(result.text);
}

// Does its own outcome handling because request() returns text alone and would lose the image.
ScreenshotResult TessikClient::requestScreenshot(Milliseconds timeout) {
    std::lock_guard serial(slot(RequestKind::screenshot).serial);
    auto result = exchange(RequestKind::screenshot, rawValue(CompanionMessageType::commandRequestScreenshot),
                           json::Json::object(), timeout);
    switch (result.outcome) {
    case Exchange::Outcome::notConnected:
        return {std::string(kNotConnectedText), std::nullopt};
    case Exchange::Outcome::timedOut:
        return {std::string(kScreenshotTimedOut), std::nullopt};
    case Exchange::Outcome::answered:
        break;
    }
    if (result.text.empty()) result.text = kNoScreenshot;
    return {std::move(result.text), std::move(result.imageBase64)};
}

std::string TessikClient::requestFindElement(const std::string& text, bool exact, Milliseconds timeout) {
    static constexpr RequestKindInfo info{RequestKind::findElement, "command.findElement", "Find element timed out",
                                      "No results"};
    return request(info, json::encode(FindCommand{text, exact}), timeout);
}

std::string TessikClient::requestScreenText(Milliseconds timeout) {
    static constexpr RequestKindInfo info{RequestKind::screenText, "command.screenText", "Screen text timed out", "No text"};
    return request(info, json::Json::object(), timeout);
}

// On timeout this returns the screen text instead, with a further wait of its own. A 5 s timeout
// and a 3 s fallback timeout can therefore block for about 8 s.
std::string TessikClient::requestScreenHTML(Milliseconds timeout) {
    std::lock_guard serial(slot(RequestKind::screenHTML).serial);
    auto started = Clock::now();
    auto result = exchange(RequestKind::screenHTML, "command.screenHTML", json::Json::object(), timeout);
    // Taken before the fallback runs, so it covers only the HTML exchange. It is rounded to whole
    // milliseconds, 1234.6 giving "1235ms".
    auto elapsed = fmt::format("{:.0f}ms", std::chrono::duration<double, std::milli>(Clock::now() - started).count());
    switch (result.outcome) {
    case Exchange::Outcome::notConnected:
        return std::string(kNotConnectedText);
    case Exchange::Outcome::timedOut:
        log(fmt::format("[tessik] screen_html timed out after {} — falling back to screen_text", elapsed));
        // Still holding the screen-HTML lock; the screen-text request takes its own, never the reverse.
        return requestScreenText(options_.screenHTMLFallbackTimeout);
    case Exchange::Outcome::answered:
        break;
    }
    log(fmt::format("[tessik] screen_html completed in {}", elapsed));
    return result.text.empty() ? std::string("No data") : std::move(result.text);
}

std::string TessikClient::requestPerfSnapshot(Milliseconds timeout) {
    static constexpr RequestKindInfo info{RequestKind::perfSnapshot, "command.perfSnapshot", "Perf snapshot timed out",
                                      "No perf data"};
    return request(info, json::Json::object(), timeout);
}

std::string TessikClient::requestAccessibilityAudit(Milliseconds timeout) {
    static constexpr RequestKindInfo info{RequestKind::accessibilityAudit, "command.accessibilityAudit",
                                      "Accessibility audit timed out", "No audit data"};
    return request(info, json::Json::object(), timeout);
}

std::string TessikClient::requestWebViewConsole(const std::optional<std::string>& level, std::int64_t limit,
                                                Milliseconds timeout) {
    // The reply is named "response.webViewConsole", unlike the command, and the two are tied
    // together only by the request kind.
    static constexpr RequestKindInfo info{RequestKind::webViewConsole, "command.getWebViewConsole",
                                      "WebView console request timed out", "No WebView console data"};
    return request(info, json::encode(GetConsoleCmd{level, limit}), timeout);
}

std::string TessikClient::requestTypeText(const std::string& text, Milliseconds timeout) {
    // Uses the input slot, so it takes turns with any other request of that kind.
    static constexpr RequestKindInfo info{RequestKind::input, "command.typeText", "Probe type_text timed out",
                                      "No type result"};
    return request(info, json::encode(TypeTextCommand{text}), timeout);
}

void TessikClient::showOverlay(const std::string& category, const std::optional<std::string>& detail,
                               std::optional<bool> passed) {
    // No slot is armed, so the caller is not told whether the overlay was sent or shown.
    if (!isConnected()) return;
    log(fmt::format("[tessik] showOverlay: {} / {}", category, detail.value_or("-")));
    sendRawCommand(rawValue(CompanionMessageType::commandShowOverlay), json::encode(OverlayCommand{category, detail, passed}));
}

}  // namespace tessik::client
