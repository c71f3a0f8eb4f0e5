/*
 * Polls a server's HTTP API and turns the replies into feed items. run checks the status once,
 * then loops: it sleeps, polls on a schedule and leaves on a cancel or a failed status check.
 * Requests go through fetchJSON, which turns a failed exchange into an empty result, so a failed
 * poll is skipped and tried again at its next turn. pollNetwork passes the log text through
 * networkRequestLines and drops requests whose key was shown before. The cancel flag is atomic, so
 * another thread can set it; the other state has no lock.
 */
#include "core/agent/HTTPObserverRunner.h"

#include "core/agent/DirectTools.h"
#include "core/mcp/MCPService.h"
#include "core/agent/JsonFields.h"
#include "common/Text.h"

#include "common/Lines.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <utility>

namespace varnel {

namespace {

constexpr char kObservationEndedTitle[] = "Observation ended";

using tessik::json::Json;

constexpr std::string_view kArrow = "→";

// "[" + 8 hexadecimal characters + "] ": a request the probe captured.
std::optional<std::string_view> probeRequestId(std::string_view line) {
    // In "[1a2b3c4d] GET" the id fills positions 1 to 8, the bracket is at 9 and the space at 10,
    // hence at least 11 characters; testing the size first keeps the indexing in range.
    if (line.size() < 11 || line[0] != '[' || line[9] != ']' || line[10] != ' ') return std::nullopt;
    auto id = line.substr(1, 8);
    // The unsigned parameter matters: isxdigit is undefined for the negative values a non-ASCII
    // byte has where char is signed.
    if (!std::all_of(id.begin(), id.end(), [](unsigned char c) { return std::isxdigit(c) != 0; })) return std::nullopt;
    return id;
}

bool isOk(const std::optional<Json>& reply) {
    const Json* ok = reply ? JsonFields::member(*reply, "ok") : nullptr;
    return ok != nullptr && *ok == true;
}

}  // namespace

std::vector<NetworkLogLine> networkRequestLines(std::string_view text) {
    std::vector<NetworkLogLine> probeLines;
    std::vector<NetworkLogLine> androidLines;
    for (auto line : tessik::splitLines(text)) {
        std::string detail(tessik::trimmedSpacesAndTabs(line));
        if (auto id = probeRequestId(line)) {
            probeLines.push_back({"id:" + std::string(*id), std::move(detail)});
        } else if (line.find(kArrow) != std::string_view::npos) {
            // Braced initialisers run left to right, so the key copies the text before the second
            // one moves it away.
            androidLines.push_back({"line:" + detail, std::move(detail)});
        }
    }
    // The probe's lines come newest first.
    std::reverse(probeLines.begin(), probeLines.end());
    // A text with probe lines P2, P1 and Android lines A1, A2 comes out as A1, A2, P1, P2: oldest
    // first within each form, with no order between the forms.
    androidLines.insert(androidLines.end(), std::make_move_iterator(probeLines.begin()),
                        std::make_move_iterator(probeLines.end()));
    return androidLines;
}

HTTPObserverRunner::HTTPObserverRunner(std::string baseURL, Services services)
    : baseURL_(std::move(baseURL)), services_(services) {}

void HTTPObserverRunner::cancel() { cancelled_ = true; }

void HTTPObserverRunner::run(const TestConfig&, const ItemCallback& onItem) {
    if (cancelled_) return;
    auto status = fetchJSON("/status");
    // This has to come before the status check, because a client that cannot send also leaves the
    // status empty and would be reported as a server that is not running.
    if (httpUnavailable_) failWithoutHttp(*httpUnavailable_, onItem);
    if (!isOk(status)) {
        onItem(FeedItem(FeedItemType::error, "TessikMCP is not running",
                        "TessikMCP must be running for your AI tool to connect.\n\nStart it in your terminal:\n"
                        "  npx tessik-mcp\n\nOr switch to 'Claude Code' mode in the AI picker above."));
        throw AgentRunnerError(AgentRunnerError::Kind::noTessikMCP);
    }
    const Json* android = JsonFields::member(*status, "android");
    std::string platform = android != nullptr && *android == true ? "Android Emulator" : "iOS Simulator";
    onItem(FeedItem(FeedItemType::setup, "Observing TessikMCP",
                    "Connected to " + baseURL_ + " \u00B7 " + platform +
                        "\nUse your AI tool to run tests \u2014 Varnel will show live activity."));
    pollScreen(onItem);

    // The flag is tested between cycles, so a cancel during the sleep still lets that cycle's
    // polls run. Cycle 15 polls network, screen and app logs; cycle 30 adds the status.
    for (std::int64_t cycle = 1; !cancelled_; ++cycle) {
        services_.sleeper.sleep(std::chrono::seconds(1));
        pollNetwork(onItem);
        if (cycle % 3 == 0) pollScreen(onItem);
        if (cycle % 5 == 0) pollAppLogs();
        if (cycle % 10 == 0 && !isOk(fetchJSON("/status"))) {
            onItem(FeedItem(FeedItemType::error, "TessikMCP disconnected", "Lost connection to " + baseURL_));
            break;
        }
    }
    // Reached after a cancel and after a lost connection alike, so a disconnect gives an error
    // item and then this one.
    onItem(FeedItem(FeedItemType::complete, kObservationEndedTitle));
}

bool HTTPObserverRunner::isClosingItem(const FeedItem& item) const {
    return item.type() == FeedItemType::complete && item.title() == kObservationEndedTitle;
}

std::optional<tessik::json::Json> HTTPObserverRunner::fetchJSON(const std::string& path) {
    std::string url = DirectTools::baseAddress(baseURL_) + path;
    if (!DirectTools::isValidAddress(url)) return std::nullopt;
    auto reply = services_.http.send({.url = url, .headers = MCPService::apiHeaders(url), .timeout = std::chrono::seconds(5)});
    // Kept apart from other failures so that run can report why nothing could be sent instead of
    // blaming the server.
    if (!reply && reply.error().code == "unavailable") httpUnavailable_ = reply.error().message;
    if (!reply || reply->status < 200 || reply->status > 299) return std::nullopt;
    auto parsed = tessik::json::parse(reply->body);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return std::move(parsed.value());
}

void HTTPObserverRunner::pollNetwork(const ItemCallback& onItem) {
    auto reply = fetchJSON("/tessik/network-logs?limit=50");
    auto text = reply ? JsonFields::text(*reply, "result") : std::nullopt;
    if (!text) return;
    for (auto& line : networkRequestLines(*text)) {
        if (isShown(line.key)) continue;
        // Remembering at once also suppresses a second line with the same key later in this reply.
        remember(line.key);
        onItem(FeedItem(FeedItemType::toolResult, "Network", std::move(line.detail)));
    }
}

void HTTPObserverRunner::pollScreen(const ItemCallback& onItem) {
    auto reply = fetchJSON("/screenshot");
    if (auto image = reply ? JsonFields::text(*reply, "image") : std::nullopt)
        onItem(FeedItem(FeedItemType::screenshot, "Device Screen", std::nullopt, std::move(image)));
}

// Only counted: the feed shows the app's traffic, not its log lines.
void HTTPObserverRunner::pollAppLogs() {
    auto reply = fetchJSON("/tessik/app-logs?limit=10");
    auto text = reply ? JsonFields::text(*reply, "result") : std::nullopt;
    if (!text) return;
    auto lines = tessik::splitLines(*text);
    auto count = std::count_if(lines.begin(), lines.end(), [](std::string_view l) { return l.find(']') != l.npos; });
    // Keeps the highest count seen: 4 followed by 2 stays 4. The explicit type is needed because
    // count_if may return a different integer type.
    lastLogCount_ = std::max<std::int64_t>(lastLogCount_, count);
}

// The key must not be remembered already, as pollNetwork ensures; a second copy in the queue would
// let the set forget it while the other copy remains.
void HTTPObserverRunner::remember(const std::string& key) {
    shown_.insert(key);
    shownOrder_.push_back(key);
    if (shownOrder_.size() > kRememberedRequests) {
        // Entry 10,001 pushes out the oldest. The set is updated first because the key is read
        // from the queue's front.
        shown_.erase(shownOrder_.front());
        shownOrder_.pop_front();
    }
}

}  // namespace varnel
