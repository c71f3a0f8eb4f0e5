/*
 * Turns the tool's stream of JSON lines into feed items and log entries, and words how the process
 * ended. mapLine picks a map method by the line's "type", and the items go out through emit to the
 * callback. State carries over from line to line: streamed text gathers in buffer_, token counts
 * add up until the result event may replace them, and lastEvent_ marks where the next interval
 * starts. Lines therefore have to arrive whole and in stream order. Once the process has ended,
 * runClosingItem chooses the last item, if there is one.
 */
#include "core/agent/ClaudeStreamMapper.h"

#include "common/Characters.h"
#include "core/agent/JsonFields.h"
#include "core/agent/prompts/ToolActivity.h"
#include "common/Text.h"
#include "core/platform/SessionLogger.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <initializer_list>

namespace varnel {

using tessik::json::Json;
using namespace ToolActivity;
using JsonFields::member;
using JsonFields::text;

namespace {

// Only JSON integers count, so 12.5 or "12" gives none. An unsigned value past INT64_MAX is capped
// there, since a plain cast would make it negative.
std::optional<std::int64_t> integer(const Json& object, const char* key) {
    const Json* value = member(object, key);
    if (value == nullptr || !value->is_number_integer()) return std::nullopt;
    if (value->is_number_unsigned()) {
        auto unsignedValue = value->get<std::uint64_t>();
        return static_cast<std::int64_t>(std::min<std::uint64_t>(unsignedValue, INT64_MAX));
    }
    return value->get<std::int64_t>();
}

std::int64_t millisecondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

// Saturating, so a hostile count cannot wrap the totals.
std::int64_t plus(std::int64_t a, std::int64_t b) {
    // The subtraction cannot overflow, as b is positive here. With a = INT64_MAX - 1 and b = 5 the
    // result is INT64_MAX.
    if (b > 0 && a > INT64_MAX - b) return INT64_MAX;
    return a + b;
}

}  // namespace

// Members are initialised in the order the class declares them, so clock_ has to be declared
// before start_, and start_ before lastEvent_.
ClaudeStreamMapper::ClaudeStreamMapper(ItemCallback onItem, SessionLogger* log, Clock clock)
    : onItem_(std::move(onItem)), log_(log), clock_(std::move(clock)), start_(clock_()), lastEvent_(start_) {}

// Each call also restarts the interval. Calls at 100 ms and 350 ms after the start give "+100ms
// (total: 100ms)" and "+250ms (total: 350ms)".
std::string ClaudeStreamMapper::elapsedStamp() {
    auto now = clock_();
    std::string stamp = "+" + std::to_string(millisecondsBetween(lastEvent_, now)) + "ms (total: " +
                        std::to_string(millisecondsBetween(start_, now)) + "ms)";
    lastEvent_ = now;
    return stamp;
}

void ClaudeStreamMapper::emit(FeedItemType type, std::string title, std::optional<std::string> detail,
                              std::optional<std::string> image) {
    onItem_(FeedItem(type, std::move(title), std::move(detail), std::move(image)));
}

void ClaudeStreamMapper::mapLine(std::string_view line) {
    if (line.empty()) return;
    auto parsed = tessik::json::parse(line);
    // Text that is not a JSON object is dropped without an item, so a stray line does not end the
    // mapping. Types not listed below are passed over in the same way.
    if (!parsed || !parsed->is_object()) return;
    const Json& event = *parsed;
    auto type = text(event, "type");
    if (!type) return;
    if (*type == "system") {
        mapSystem(event);
    } else if (*type == "assistant") {
        mapAssistant(event);
    } else if (*type == "content_block_start") {
        mapContentBlockStart(event);
    } else if (*type == "content_block_delta") {
        // A delta without a "text" member adds nothing to the buffer.
        if (auto delta = text(event.value("delta", Json()), "text")) buffer_ += *delta;
    } else if (*type == "content_block_stop") {
        // The exchange empties buffer_ while handing its text on, so a second stop event emits
        // nothing.
        if (!buffer_.empty()) emit(FeedItemType::agentText, "Agent", std::exchange(buffer_, {}));
    } else if (*type == "tool_result") {
        mapToolResult(event);
    } else if (*type == "result") {
        mapResult(event);
    } else if (*type == "permission_request") {
        mapPermissionRequest(event);
    }
}

void ClaudeStreamMapper::mapSystem(const Json& event) {
    if (auto sessionId = text(event, "session_id")) emit(FeedItemType::setup, kSessionIdTitle, *sessionId);
    // The stamp is thrown away; the call is made to restart the interval, so that a later tool
    // result is not timed from an earlier event.
    elapsedStamp();
}

void ClaudeStreamMapper::mapAssistant(const Json& event) {
    elapsedStamp();
    const Json* message = member(event, "message");
    if (message == nullptr || !message->is_object()) return;
    if (const Json* usage = member(*message, "usage"); usage != nullptr && usage->is_object()) {
        // Cached input counts as input: 10 new, 200 read from the cache and 5 written to it add
        // 215. A missing count adds 0.
        for (const char* key : {"input_tokens", "cache_read_input_tokens", "cache_creation_input_tokens"})
            inputTokens_ = plus(inputTokens_, integer(*usage, key).value_or(0));
        outputTokens_ = plus(outputTokens_, integer(*usage, "output_tokens").value_or(0));
    }
    const Json* content = member(*message, "content");
    if (content == nullptr || !content->is_array()) return;
    for (const Json& block : *content) {
        auto blockType = text(block, "type");
        // A block without a type compares unequal to both names and is skipped.
        if (blockType == "text") {
            auto blockText = text(block, "text");
            if (!blockText || blockText->empty()) continue;
            emit(FeedItemType::agentText, "Varnel", *blockText);
            if (log_) log_->logAgentText(*blockText);
        } else if (blockType == "tool_use") {
            auto name = text(block, "name");
            if (!name) continue;
            const Json* input = member(block, "input");
            auto formatted = formatToolInput(input ? std::optional<Json>(*input) : std::nullopt);
            emit(FeedItemType::toolCall, friendlyToolName(*name), markedDetail(*name) + " " + formatted.value_or(""));
            if (log_) log_->logToolCall(*name, formatted);
        }
    }
}

void ClaudeStreamMapper::mapContentBlockStart(const Json& event) {
    // Drops text left over from a block whose stop event never came, so that it is not joined to
    // this one.
    buffer_.clear();
    const Json* block = member(event, "content_block");
    if (block == nullptr || text(*block, "type") != "tool_use") return;
    if (auto name = text(*block, "name")) emit(FeedItemType::toolCall, friendlyToolName(*name), markedDetail(*name));
}

void ClaudeStreamMapper::mapToolResult(const Json& event) {
    std::string tool = text(event, "tool_name").value_or(text(event, "name").value_or(""));
    // Has to be taken before elapsedStamp, which moves lastEvent_ to now; in the other order the
    // logged duration would be about 0.
    std::int64_t durationMs = millisecondsBetween(lastEvent_, clock_());
    std::string stamp = elapsedStamp();
    // The feed shows the first 200 characters, while the log is handed the whole result. Several
    // text parts of one event share the same stamp and duration, as both are taken once, before
    // the parts are read.
    auto textResult = [&](const std::string& result) {
        emit(FeedItemType::toolResult, friendlyToolName(tool),
             markedDetail(tool, "[" + stamp + "] " + tessik::firstCharacters(result, 200)));
        if (log_) log_->logToolResult(tool, durationMs, result);
    };
    const Json* content = member(event, "content");
    if (content == nullptr) return;
    if (content->is_string()) {
        textResult(content->get<std::string>());
        return;
    }
    if (!content->is_array()) return;
    for (const Json& part : *content) {
        auto partType = text(part, "type");
        if (partType == "text") {
            if (auto partText = text(part, "text")) textResult(*partText);
        } else if (partType == "image") {
            // An image goes to the feed as it came, without a stamp or a log entry.
            if (auto data = text(part, "data")) emit(FeedItemType::screenshot, "Screenshot", std::nullopt, *data);
        }
    }
}

void ClaudeStreamMapper::mapResult(const Json& event) {
    resultText_ = text(event, "result");
    const Json* counts = member(event, "cost");
    // "usage" is the fallback when "cost" is missing or is not an object, for instance a plain
    // number.
    if (counts == nullptr || !counts->is_object()) counts = member(event, "usage");
    if (counts != nullptr && counts->is_object()) {
        // A positive count replaces the sum gathered from the assistant events instead of adding
        // to it: a sum of 300 and a count of 500 leave 500. A zero or missing count keeps the sum.
        if (auto input = integer(*counts, "input_tokens").value_or(0); input > 0) inputTokens_ = input;
        if (auto output = integer(*counts, "output_tokens").value_or(0); output > 0) outputTokens_ = output;
    }
    std::int64_t durationMs = integer(event, "duration_ms").value_or(integer(event, "duration").value_or(0));
    std::int64_t turns = integer(event, "num_turns").value_or(0);
    std::string detail = "Duration: " + formatDuration(durationMs);
    std::int64_t tokens = plus(inputTokens_, outputTokens_);
    // Zero counts are left out of the text, yet the metrics below are logged even when they are 0.
    if (tokens >= 1) detail += " | Tokens: " + formatTokens(tokens);
    if (turns >= 1) detail += " | Turns: " + std::to_string(turns);
    emit(FeedItemType::complete, "Test Complete", detail);
    if (log_) {
        log_->logMetric("input_tokens", inputTokens_);
        log_->logMetric("output_tokens", outputTokens_);
        log_->logMetric("num_turns", turns);
        log_->logMetric("duration_ms", durationMs);
    }
}

// Only reports the request in the feed; no answer to the tool is sent from here.
void ClaudeStreamMapper::mapPermissionRequest(const Json& event) {
    std::string tool = text(event, "tool_name").value_or(text(event, "tool").value_or(""));
    std::string description = text(event, "description").value_or(text(event, "command").value_or(""));
    emit(FeedItemType::toolCall, "Permission: " + friendlyToolName(tool),
         "Auto-approved: " + tessik::firstCharacters(description, 150));
}

namespace {

bool isWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// `term` in `text` with no letter or digit right before or after it.
bool containsWord(std::string_view text, std::string_view term) {
    // The search goes on one character after a rejected hit. In "author auth" the hit at 0 fails
    // because "o" follows it, and the one at 7 is accepted. An underscore is neither letter nor
    // digit, so "auth" is also found in "auth_error".
    for (auto at = text.find(term); at != std::string_view::npos; at = text.find(term, at + 1)) {
        bool startsWord = at == 0 || !isWordCharacter(text[at - 1]);
        auto end = at + term.size();
        bool endsWord = end == text.size() || !isWordCharacter(text[end]);
        if (startsWord && endsWord) return true;
    }
    return false;
}

// Letter case matters here, so the caller passes lowercased text and the terms have to be written
// in lower case.
bool containsAny(std::string_view text, std::initializer_list<std::string_view> terms) {
    return std::any_of(terms.begin(), terms.end(), [&](std::string_view term) { return containsWord(text, term); });
}

}  // namespace

std::string classifyExit(int status, const std::string& standardError) {
    // 137 is 128 + 9, the way a shell reports a process ended by signal 9 (SIGKILL).
    if (status == 9 || status == 137) return "Process was killed — likely out of memory or manually stopped.";
    if (status == 127) return "Claude CLI not found at the configured path. Check Settings → General → Claude CLI Path.";
    std::string lower = tessik::asciiLowercased(standardError);
    // The order of the checks decides when several fit, as the first match wins: "connection
    // denied" is reported as a permission problem, because that check comes before the network
    // one.
    if (containsAny(lower, {"auth", "authentication", "unauthorized", "unauthenticated", "login", "not logged in"}))
        return "Authentication failed. Open Terminal and run: claude login";
    if (containsAny(lower, {"rate limit", "rate limited", "rate_limit", "rate-limit", "429", "too many requests"}))
        return "Claude API rate limit hit. Wait a moment and try again.";
    if (containsAny(lower, {"model", "not available", "not found"}))
        return "Model not available. Try switching to Sonnet in Settings → General → Agent Model.";
    if (containsAny(lower, {"permission", "permissions", "denied"}))
        return "Permission denied. The Claude CLI may need to be re-installed or re-authenticated.";
    if (containsAny(lower, {"network", "connect", "connection", "econnrefused", "timeout", "timed out"}))
        return "Network error. Check your internet connection and try again.";
    // Error output that fits no group is shown itself, cut to 300 characters; the exit code is
    // named only when there is no such output.
    if (!standardError.empty()) return tessik::firstCharacters(standardError, 300);
    return "Unexpected exit (code " + std::to_string(status) +
           "). Try running 'claude -p \"hello\"' in Terminal to debug.";
}

std::optional<FeedItem> runClosingItem(int status, const std::optional<std::string>& resultText, bool cancelled,
                                       const std::string& standardError) {
    // Status 0, a result text or a cancelled run each rule out the error item. Status 1 with the
    // result "Done" still gives the final report, while a cancelled run without a result gives no
    // item.
    if (status == 0 || resultText || cancelled) {
        // Trimming serves only the test for a blank report; the item gets the text unchanged.
        if (resultText && !tessik::trimmed(*resultText).empty())
            return FeedItem(FeedItemType::complete, kFinalReportTitle, *resultText);
        return std::nullopt;
    }
    return FeedItem(FeedItemType::error, "Test failed (exit " + std::to_string(status) + ")",
                    classifyExit(status, standardError));
}

}  // namespace varnel
