/*
 * Compares what the app has done or shows with what the caller expects, and answers in text with
 * PASS, FAIL or INFO. Single request checks and the request steps of a flow share
 * requestsMatching, whose results point into the list they were given. assertRequest and
 * assertFlow judge the state held by the client, assertElement asks the client to find the
 * element, and verifyScreen works on the texts from readScreen. In a flow each step becomes a
 * StepVerdict, and one failed step fails the whole.
 */
#include "ToolGroups.h"
#include "ToolText.h"
#include "client/TessikClient.h"

#include <fmt/format.h>

#include <cmath>

namespace tessik::mcp::tools {

using companion::TransferableNetworkRequest;

namespace {

// For failure texts. Requests without a status are left out, so the list can be shorter than the
// number of matches named beside it.
std::string statusCodes(const std::vector<const TransferableNetworkRequest*>& requests) {
    std::vector<std::string> codes;
    for (const auto* request : requests)
        if (request->statusCode) codes.push_back(std::to_string(*request->statusCode));
    return joined(codes, ", ");
}

// The pointers lead into `requests`, which must outlive them and must not be changed meanwhile.
// Order is kept, as the callers rely on it to name the first or the last match. The URL needs only
// to contain the pattern, while the method must be equal as a whole, so "get" matches "GET" but
// "GE" does not.
std::vector<const TransferableNetworkRequest*> requestsMatching(const std::vector<TransferableNetworkRequest>& requests,
                                                                const std::string& urlPattern,
                                                                const std::optional<std::string>& method) {
    std::vector<const TransferableNetworkRequest*> matches;
    for (const auto& request : requests) {
        if (!containsIgnoringCase(request.url, urlPattern)) continue;
        if (method && !equalsIgnoringCase(request.method, *method)) continue;
        matches.push_back(&request);
    }
    return matches;
}

// One key of a flow step; another JSON type counts as absent.
std::optional<std::string> stepText(const json::Json& step, const char* key) {
    auto found = step.find(key);
    if (found == step.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// `line` already holds the step number and the word PASS or FAIL, while `passed` is what the flow
// counts, so the two must be set to agree.
struct StepVerdict {
    bool passed;
    std::string line;
};

// Without a status the last match passes the step, whatever its own status. With one, the last
// match that has it is chosen: for matches with 500, 200 and 404, a step asking for 200 passes on
// the second, and one asking for 201 fails and lists "500, 200, 404".
StepVerdict judgeRequestStep(std::size_t i, const json::Json& step, const std::vector<TransferableNetworkRequest>& requests) {
    auto urlPattern = stepText(step, "url_pattern").value_or("");
    auto method = stepText(step, "method");
    std::optional<std::int64_t> status;
    if (auto found = step.find("status"); found != step.end() && found->is_number()) {
        double value = found->get<double>();
        // JSON may carry a whole number as 200.0, which is accepted. A fraction such as 200.5
        // leaves the status unset, as a value of another type does.
        if (std::trunc(value) == value) {
            // A whole number beyond 64 bits, such as 1e300, gets past the test above and fails to
            // decode. The step then fails, since dropping the status would let it pass on any
            // match.
            try {
                status = json::decode<std::int64_t>(*found);
            } catch (const json::DecodeError&) {
                return {false, fmt::format("Step {} [request] FAIL: status is out of range", i)};
            }
        }
    }
    auto matches = requestsMatching(requests, urlPattern, method);
    if (matches.empty())
        return {false, fmt::format("Step {} [request] FAIL: No requests matching {} {}", i, method.value_or("ANY"), urlPattern)};
    const TransferableNetworkRequest* chosen = matches.back();
    if (status) {
        chosen = nullptr;
        // There is no early exit, so a later match replaces an earlier one. A request without a
        // status never equals the one asked for.
        for (const auto* request : matches)
            if (request->statusCode == status) chosen = request;
        if (chosen == nullptr) {
            return {false, fmt::format("Step {} [request] FAIL: Found {} request(s) for {} but none with status {}. Actual: {}",
                                       i, matches.size(), urlPattern, *status, statusCodes(matches))};
        }
    }
    // A request without a status is shown with 0, which can happen only when the step asked for
    // none.
    return {true, fmt::format("Step {} [request] PASS: {} {} {}", i, chosen->method, chosen->statusCode.value_or(0),
                              chosen->url)};
}

StepVerdict judgeEventStep(std::size_t i, const json::Json& step, const std::vector<companion::TransferableLogEntry>& entries) {
    auto name = stepText(step, "event_name").value_or("");
    std::size_t hits = 0;
    // Each entry adds at most 1, even when both its message and its category contain the name.
    for (const auto& entry : entries)
        hits += containsIgnoringCase(entry.message, name) || containsIgnoringCase(entry.category, name);
    if (hits > 0) return {true, fmt::format("Step {} [event] PASS: Event \"{}\" fired {} time(s)", i, name, hits)};
    return {false, fmt::format("Step {} [event] FAIL: Event \"{}\" not found in {} log entries", i, name, entries.size())};
}

// The current screen has to contain the name, not the other way round: "home" passes on
// "HomeView", but "HomeView" fails on "Home".
StepVerdict judgeScreenStep(std::size_t i, const json::Json& step, const std::string& screen) {
    auto name = stepText(step, "screen_name").value_or("");
    if (containsIgnoringCase(screen, name))
        return {true, fmt::format("Step {} [screen] PASS: Current screen \"{}\" matches \"{}\"", i, screen, name)};
    return {false, fmt::format("Step {} [screen] FAIL: Current screen \"{}\" does not match \"{}\"", i, screen, name)};
}

}  // namespace

// Narrows the requests by age, then URL and method, then status, then body. The answer names the
// first of these stages that left nothing, so the caller sees which expectation failed.
std::string assertRequest(const ToolCall& call) {
    const Arguments& args = call.args;
    auto urlPattern = args.text("url_pattern");
    auto method = args.text("method");
    auto minStatus = args.integer("min_status").value_or(200);
    auto maxStatus = args.integer("max_status").value_or(299);
    auto bodyContains = args.text("body_contains");
    auto since = args.integer("since_seconds");

    // A copy, so the erase below does not touch what the client holds.
    auto requests = call.client.state().httpRequests;
    if (since) {
        // With the clock at 1000 and since_seconds 60 the cutoff is 940: a request stamped 940 is
        // dropped, one stamped 941 stays. The negated comparison also drops a stamp that is not a
        // number.
        double cutoff = Date::now().referenceSeconds() - static_cast<double>(*since);
        std::erase_if(requests, [cutoff](const auto& r) { return !(r.timestamp.referenceSeconds() > cutoff); });
    }
    // Must come after the erase, which moves the remaining requests and would leave earlier
    // pointers on the wrong ones.
    auto matches = requestsMatching(requests, urlPattern.value_or(""), method);
    if (matches.empty()) {
        std::string text = "FAIL: No requests found";
        if (urlPattern) text += " matching URL \"" + *urlPattern + "\"";
        if (method) text += " with method " + *method;
        if (since) text += fmt::format(" in the last {}s", *since);
        return text;
    }
    // Both bounds are included, so the defaults accept 200 as well as 299. A request without a
    // status never qualifies.
    std::vector<const TransferableNetworkRequest*> qualifying;
    for (const auto* request : matches)
        if (request->statusCode && *request->statusCode >= minStatus && *request->statusCode <= maxStatus)
            qualifying.push_back(request);
    if (qualifying.empty()) {
        return fmt::format("FAIL: Found {} matching request(s) but none with status {}-{}. Actual statuses: {}",
                           matches.size(), minStatus, maxStatus, statusCodes(matches));
    }
    // Reads the status unchecked, so it may be given only requests from `qualifying`, which have
    // one.
    auto passText = [](const TransferableNetworkRequest& r) {
        return fmt::format("PASS: {} {} {}", r.method, *r.statusCode, r.url);
    };
    // Without a body text the first qualifying request is named, whereas a flow step names the
    // last.
    if (!bodyContains) return passText(*qualifying.front());
    for (const auto* request : qualifying) {
        // A body that gives no text is passed over, and the search goes on with the next request.
        auto body = utf8Text(request->responseBody);
        if (body && containsIgnoringCase(*body, *bodyContains))
            return passText(*request) + " — response contains \"" + *bodyContains + "\"";
    }
    return fmt::format("FAIL: Found {} request(s) with correct status but response body does not contain \"{}\"",
                       qualifying.size(), *bodyContains);
}

// The client replies in prose, so the verdict rests on its wording, and a change to those phrases
// must be matched here. A reply with neither phrase leaves both flags false, which fails "exists"
// and "enabled".
std::string assertElement(const ToolCall& call) {
    auto text = call.args.text("text").value_or("");
    auto state = call.args.text("state").value_or("exists");
    auto reply = call.client.requestFindElement(text, false, call.waits.request);
    bool none = reply.find("No elements found") != std::string::npos;
    bool found = reply.find("Found") != std::string::npos && !none;

    if (state == "exists")
        return found ? "PASS: Element '" + text + "' exists on screen" : "FAIL: Element '" + text + "' not found on screen";
    // The reply tells only that the element was found, so the wording says "likely" and claims no
    // more.
    if (state == "enabled")
        return found ? "PASS: Element '" + text + "' found (visible = likely enabled)" : "FAIL: Element '" + text + "' not found";
    if (state == "disabled") {
        return none ? "PASS: Element '" + text + "' not visible (possibly disabled/hidden)"
                    : "INFO: Element '" + text + "' is visible — check if it's actually disabled";
    }
    if (state == "selected")
        return "INFO: Selected state check not supported. Use tessik_screen_html to inspect element attributes.";
    return "Unknown state '" + state + "'. Use: exists, enabled, disabled, selected";
}

// Either text may be given, or both, and each gets a line of its own. If 'contains' is met but the
// text of 'not_contains' is there too, the answer has a PASS line, a FAIL line and "Overall:
// FAIL".
std::string verifyScreen(const ToolCall& call) {
    auto contains = call.args.text("contains");
    auto notContains = call.args.text("not_contains");
    auto reading = readScreen(call);
    if (!contains && !notContains) return "No assertion specified. Provide 'contains' or 'not_contains'.";

    // The screen's name is only shown here; it is not part of the text searched below.
    std::vector<std::string> lines{"Screen: " + call.client.currentScreen()};
    if (!reading.parts.read) {
        // Nothing on a screen that could not be read is judged present or absent.
        lines.push_back("FAIL: could not read screen text (" + reading.text + ")");
        // Going on with no text would let a 'not_contains' check pass.
        lines.emplace_back("Overall: FAIL");
        return joinLines(lines);
    }
    // Only the visible texts count; the headings are the reply's own words.
    std::string screen = joinLines(reading.parts.items);
    bool passed = true;
    if (contains) {
        bool found = containsIgnoringCase(screen, *contains);
        // The search is done before the flags are combined, so the second check is still made and
        // reported when the first has failed.
        passed = passed && found;
        lines.push_back(found ? "PASS: Screen contains '" + *contains + "'" : "FAIL: Screen does NOT contain '" + *contains + "'");
    }
    if (notContains) {
        bool found = containsIgnoringCase(screen, *notContains);
        passed = passed && !found;
        lines.push_back(found ? "FAIL: Screen contains '" + *notContains + "' (should NOT)"
                              : "PASS: Screen does not contain '" + *notContains + "' (correct)");
    }
    lines.push_back(passed ? "Overall: PASS" : "Overall: FAIL");
    return joinLines(lines);
}

// The steps arrive as JSON inside a text argument. Without that argument it reads as "[]", which
// leads to the answer about missing steps and not to the one about invalid JSON.
std::string assertFlow(const ToolCall& call) {
    auto parsed = json::parse(call.args.text("steps").value_or("[]"));
    // One element that is not an object rejects the whole flow before a step is judged, since
    // stepText looks up keys in each. An empty array passes this test and is caught by the next
    // one.
    bool valid = parsed && parsed->is_array() &&
                 std::all_of(parsed->begin(), parsed->end(), [](const json::Json& step) { return step.is_object(); });
    if (!valid) return "FAIL: Invalid JSON in 'steps' parameter. Expected a JSON array of step objects.";
    if (parsed->empty()) return "FAIL: No steps provided. Pass a JSON array of steps.";

    // Taken once, so that all steps are judged on the same moment even if the app goes on
    // meanwhile.
    auto state = call.client.state();
    std::vector<std::string> stepLines;
    std::size_t passed = 0;
    std::size_t i = 0;
    // Each step is judged alone against the whole state, so the order of the steps does not check
    // the order in which things happened.
    for (const auto& step : *parsed) {
        ++i;
        auto type = stepText(step, "type").value_or("");
        StepVerdict verdict;
        if (type == "request")
            verdict = judgeRequestStep(i, step, state.httpRequests);
        else if (type == "event")
            verdict = judgeEventStep(i, step, state.logEntries);
        else if (type == "screen")
            verdict = judgeScreenStep(i, step, state.currentScreen);
        else
            verdict = {false, fmt::format("Step {} [unknown] FAIL: Unknown step type \"{}\". Use: request, event, screen", i, type)};
        passed += verdict.passed;
        stepLines.push_back(std::move(verdict.line));
    }
    // After the loop `i` is the number of steps: 3 steps with 2 passed give "2/3 passed, 1 failed"
    // and an overall FAIL.
    std::size_t failed = i - passed;
    std::vector<std::string> lines{fmt::format("Assert Flow: {}/{} passed, {} failed — Overall: {}", passed, i, failed,
                                               failed == 0 ? "PASS" : "FAIL")};
    // The summary comes first but needs the final counts, which is why the step lines were
    // gathered apart.
    lines.insert(lines.end(), stepLines.begin(), stepLines.end());
    return joinLines(lines);
}

}  // namespace tessik::mcp::tools
