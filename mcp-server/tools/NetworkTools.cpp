/*
 * Lists the HTTP requests the app captured, shows one in full, and asks the app to send one again.
 * All three work from the state the client reports, and the last two find their request by
 * identifier prefix, which is why the listing prints a short identifier for each. A replay is
 * carried out by the app: the command is sent, then the reported requests are watched for a new
 * one that fits, and the outcome is read from that captured request.
 */
#include "ToolGroups.h"
#include "ToolText.h"
#include "client/TessikClient.h"
#include "common/Characters.h"
#include "companion/models/Commands.h"

#include <fmt/format.h>

#include <algorithm>

namespace tessik::mcp::tools {

using companion::TransferableNetworkRequest;

namespace {

// Both limits count characters, not bytes, since firstCharacters cuts the decoded text.
constexpr std::size_t kRequestBodyCharacters = 2000;
constexpr std::size_t kResponseBodyCharacters = 4000;

// Which requests a `source` argument keeps.
bool keptBySource(const TransferableNetworkRequest& request, const std::string& source) {
    std::string wanted = lowercased(source);
    if (wanted == "webview" || wanted == "web_view" || wanted == "wv") return request.isWebView();
    if (wanted == "native" || wanted == "urlsession" || wanted == "url_session") return !request.isWebView();
    // An unknown source word filters nothing, so a value such as "other" keeps both kinds of
    // request.
    return true;
}

std::string flagsText(const TransferableNetworkRequest& request) {
    std::vector<std::string> flags;
    if (request.isMocked) flags.emplace_back("MOCKED");
    if (request.isIntercepted) flags.emplace_back("INTERCEPTED");
    if (request.isEnvironmentRewritten) flags.emplace_back("REWRITTEN");
    if (request.isWebView()) flags.emplace_back("WEBVIEW");
    // The leading space belongs to the result, so the caller can append it directly after the URL:
    // " (MOCKED,WEBVIEW)", or nothing when no flag is set.
    return flags.empty() ? std::string() : " (" + joined(flags, ",") + ")";
}

void appendHeaders(std::vector<std::string>& lines, const json::StringMap& headers) {
    // The map's order is that of the names' code points.
    for (const auto& [name, value] : headers) lines.push_back(name + ": " + value);
}

void appendBody(std::vector<std::string>& lines, std::string_view heading, const std::optional<Bytes>& body,
                std::size_t characters) {
    auto text = utf8Text(body);
    // A body that is absent, empty or gives no text adds no lines at all, not even its heading;
    // the header sections, by contrast, always show theirs.
    if (!text || text->empty()) return;
    lines.emplace_back();
    lines.emplace_back(heading);
    lines.push_back(firstCharacters(*text, characters));
}

}  // namespace

std::string networkLogs(const ToolCall& call) {
    auto limit = call.args.integer("limit").value_or(20);
    // A limit that lists nothing must not read as an empty capture.
    if (auto problem = limitProblem(limit)) return *problem;
    auto screen = call.args.text("screen");
    auto source = call.args.text("source");

    std::vector<TransferableNetworkRequest> candidates;
    for (auto& request : call.client.state().httpRequests) {
        // A request with no screen name fails any screen filter.
        if (screen && !(request.screenName && containsIgnoringCase(*request.screenName, *screen))) continue;
        if (source && !keptBySource(request, *source)) continue;
        candidates.push_back(std::move(request));
    }
    // Filtering comes first, so the limit counts matching requests only.
    auto kept = lastNewestFirst(candidates, limit);
    if (kept.empty()) {
        // An empty result is worded differently when filters were given, so that a narrow filter
        // is not mistaken for an app that captured nothing.
        if (!screen && !source) return "No HTTP requests captured yet.";
        std::vector<std::string> filters;
        if (screen) filters.push_back("screen \"" + *screen + "\"");
        if (source) filters.push_back("source \"" + *source + "\"");
        return noneMatching("HTTP requests", filters);
    }
    bool webViewHeading = source && lowercased(*source) == "webview";
    std::vector<std::string> lines{
        fmt::format("{} HTTP Requests ({}):", webViewHeading ? "WebView" : "Recent", kept.size())};
    for (const auto& request : kept) {
        // A request without a status code shows a dash here, while requestDetail writes 0 for it.
        lines.push_back(fmt::format("[{}] {} {} {}ms {}{}{}", shortId(request.id), request.method,
                                    request.statusCode ? std::to_string(*request.statusCode) : "—",
                                    roundedMilliseconds(request.duration), request.url, flagsText(request),
                                    request.screenName ? " from: " + *request.screenName : ""));
    }
    return joinLines(lines);
}

std::string requestDetail(const ToolCall& call) {
    auto requests = call.client.state().httpRequests;
    // The result points into `requests`, so that local copy must outlive every use of `request`.
    const auto* request = findByIdPrefix(requests, call.args.text("request_id").value_or(""));
    if (request == nullptr) return "Request not found. Use tessik_get_network_logs to see available requests.";

    std::vector<std::string> lines{
        "Request: " + request->method + " " + request->url,
        fmt::format("Status: {}", request->statusCode.value_or(0)),
        "Duration: " + roundedMilliseconds(request->duration) + "ms",
        "Screen: " + request->screenName.value_or("unknown"),
        "",
        "--- Request Headers ---",
    };
    appendHeaders(lines, request->requestHeaders);
    appendBody(lines, "--- Request Body ---", request->requestBody, kRequestBodyCharacters);
    lines.emplace_back();
    lines.emplace_back("--- Response Headers ---");
    appendHeaders(lines, request->responseHeaders);
    appendBody(lines, "--- Response Body ---", request->responseBody, kResponseBodyCharacters);
    if (request->errorDescription) {
        lines.emplace_back();
        lines.emplace_back("--- Error ---");
        lines.push_back(*request->errorDescription);
    }
    return joinLines(lines);
}

std::string replayRequest(const ToolCall& call) {
    // Sending is a side effect: without an identifier nothing is picked for the agent.
    auto id = call.args.text("request_id").value_or("");
    if (id.empty()) return "Error: request_id is required";
    auto requests = call.client.state().httpRequests;
    const auto* request = findByIdPrefix(requests, id);
    if (request == nullptr) return "Request not found.";
    // The identifiers are collected before the command goes out. Taken afterwards, they could
    // already include a quick replay, which would then be ruled out as an old request.
    std::vector<Uuid> earlier;
    for (const auto& r : requests) earlier.push_back(r.id);
    // The replay is the first request of that method and URL the app captures after it was sent.
    auto isReplay = [&](const TransferableNetworkRequest& r) {
        // Method and URL alone would match the original request itself and end the wait at once;
        // the identifier test is what makes the match a new one. If three captured requests share
        // GET and one URL, only a fourth with an unseen identifier counts.
        return r.method == request->method && r.url == request->url &&
               std::find(earlier.begin(), earlier.end(), r.id) == earlier.end();
    };
    // The original headers and body go along with the URL and method, so the app gets the whole
    // request from the command.
    call.client.sendCommand(companion::CompanionMessageType::commandReplayRequest,
                            companion::ReplayRequestCommand{request->url, request->method, request->requestHeaders,
                                                            request->requestBody});
    auto asked = "Asked the app to replay " + request->method + " " + request->url;
    bool captured = call.client.waitForState(
        [&](const client::ReportedAppState& state) {
            return std::any_of(state.httpRequests.begin(), state.httpRequests.end(), isReplay);
        },
        call.waits.request);
    if (!captured) return notConfirmed(asked, call.waits.request) + ": no new request was captured.";
    // The wait reports only whether a match was seen, so the state is read again to get the
    // request itself. That state may be a newer one, hence the second check for a missing match
    // before `replay` is dereferenced.
    auto now = call.client.state().httpRequests;
    auto replay = std::find_if(now.begin(), now.end(), isReplay);
    if (replay == now.end()) return notConfirmed(asked, call.waits.request) + ": no new request was captured.";
    // A replay captured without a status code is reported as "failed", followed by its error
    // description if it has one. An HTTP error such as 500 still appears as its number.
    auto outcome = replay->statusCode ? std::to_string(*replay->statusCode)
                                      : "failed" + (replay->errorDescription ? ": " + *replay->errorDescription : "");
    return fmt::format("Replayed: {} {} → {} (new request [{}])", request->method, request->url, outcome,
                       shortId(replay->id));
}

}  // namespace tessik::mcp::tools
