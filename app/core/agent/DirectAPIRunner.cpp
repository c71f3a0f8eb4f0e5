/*
 * Drives a Messages API conversation in which the model tests an app through TessikMCP's HTTP
 * routes. The run first probes `/status`, then loops: one API call, the reply's text and tool
 * calls in order, then the tool results appended to the history for the next call. That history
 * lives only inside the run, while the cancel flag is shared with each request as its abort
 * signal, so a cancel ends both the loop and a request in flight. Failures of a tool go back to
 * the model as text, whereas a failed API call ends the run.
 */
#include "core/agent/DirectAPIRunner.h"

#include "core/agent/DirectTools.h"
#include "core/mcp/MCPService.h"
#include "core/agent/JsonFields.h"
#include "core/agent/prompts/SystemPrompt.h"

#include "common/Characters.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace varnel {

namespace {

using tessik::json::Json;

// Limits only the preview in the feed; the model receives the tool's text uncut.
constexpr std::size_t kResultPreviewCharacters = 200;

FeedItem completeItem(std::int64_t turns) {
    return FeedItem(FeedItemType::complete, "Test Complete", "Completed in " + std::to_string(turns) + " turns");
}

// Without an image the content is a plain string; with one it is a list, text first. The id must
// be that of the `tool_use` block being answered, since the Messages API pairs the two by it.
Json toolResultBlock(const std::string& toolUseId, std::string text, const std::optional<std::string>& image) {
    Json block{{"type", "tool_result"}, {"tool_use_id", toolUseId}};
    if (!image) {
        block["content"] = std::move(text);
        return block;
    }
    Json content = Json::array();
    // The Messages API refuses empty text blocks, so an image without text goes alone.
    if (!text.empty()) content.push_back(Json{{"type", "text"}, {"text", std::move(text)}});
    content.push_back(Json{{"type", "image"},
                           {"source", Json{{"type", "base64"}, {"media_type", "image/png"}, {"data", *image}}}});
    block["content"] = std::move(content);
    return block;
}

// Keeps the newest screenshots of the conversation as images and turns older ones into a
// short text, so the requests do not grow by a whole image each turn.
void keepNewestScreenshots(Json& history, int kept) {
    // Counts images from the newest back. With `kept` 3 and five images, the newest three bring
    // `seen` to 3 and stay, and the fourth and fifth become text. A replaced part has type "text",
    // so later passes no longer count it.
    int seen = 0;
    for (auto message = history.rbegin(); message != history.rend(); ++message) {
        Json& content = (*message)["content"];
        // The opening user message holds the test plan as a plain string, so it has no blocks to
        // walk.
        if (!content.is_array()) continue;
        for (auto block = content.rbegin(); block != content.rend(); ++block) {
            if (JsonFields::text(*block, "type") != "tool_result") continue;
            Json* parts = block->contains("content") ? &(*block)["content"] : nullptr;
            if (parts == nullptr || !parts->is_array()) continue;
            for (auto part = parts->rbegin(); part != parts->rend(); ++part) {
                if (JsonFields::text(*part, "type") != "image") continue;
                if (++seen > kept) *part = Json{{"type", "text"}, {"text", DirectAPIRunner::kOmittedScreenshotText}};
            }
        }
    }
}

}  // namespace

// `Services` holds the HTTP client by reference, so the client must outlive this runner.
DirectAPIRunner::DirectAPIRunner(std::string apiKey, std::string tessikURL, Services services)
    : apiKey_(std::move(apiKey)), tessikURL_(std::move(tessikURL)), services_(std::move(services)) {}

// The flag is never reset: after a cancel, another `run` on the same object returns at once.
void DirectAPIRunner::cancel() { cancelled_ = true; }

void DirectAPIRunner::run(const TestConfig& config, const ItemCallback& onItem) {
    if (cancelled_) return;
    if (apiKey_.empty()) throw AgentRunnerError(AgentRunnerError::Kind::noAPIKey);

    auto status = fetchJSON(DirectTools::baseAddress(tessikURL_) + "/status");
    // Tested before the reply is judged, because a probe aborted by a cancel also yields no JSON
    // and would otherwise be reported as an unreachable server.
    if (cancelled_) return;
    if (httpUnavailable_) failWithoutHttp(*httpUnavailable_, onItem);
    const Json* ok = status ? JsonFields::member(*status, "ok") : nullptr;
    if (ok == nullptr || *ok != true) {
        onItem(FeedItem(FeedItemType::error, "TessikMCP not reachable",
                        "Start TessikMCP: npx tessik-mcp\nExpected at: " + tessikURL_));
        throw AgentRunnerError(AgentRunnerError::Kind::noTessikMCP);
    }
    onItem(FeedItem(FeedItemType::setup, "Starting test", "Using Anthropic API directly"));

    const std::string systemPrompt = SystemPrompt::buildSimulatorOnly(config.bundleIdentifier, std::nullopt, true);
    const Json tools = DirectTools::buildToolDefinitions();
    const std::string model = MessagesAPI::modelIdentifier(config.model);
    // A negative limit becomes 0, which ends the run below with "Completed in 0 turns" and no
    // Messages API call.
    const std::int64_t turnLimit = std::max<std::int64_t>(config.maxTurns, 0);
    Json history = Json::array({Json{{"role", "user"}, {"content", config.testPlan}}});

    if (cancelled_ || turnLimit == 0) return onItem(completeItem(0));
    for (std::int64_t turn = 1;; ++turn) {
        auto reply = callAPI(model, systemPrompt, history, tools);
        if (cancelled_) return onItem(completeItem(turn));
        // A failure message takes precedence over content; a reply with neither gets the fixed
        // text.
        if (reply.failure || !reply.content) {
            onItem(FeedItem(FeedItemType::error, "API Error", reply.failure.value_or("No content in response")));
            return;
        }

        Json results = Json::array();
        // The blocks are only borrowed here. They move into the history after this loop, so
        // nothing in it may keep a reference to them.
        for (const Json& block : *reply.content) {
            auto type = JsonFields::text(block, "type").value_or("");
            if (type == "text") {
                if (auto text = JsonFields::text(block, "text")) onItem(FeedItem(FeedItemType::agentText, "Varnel", *text));
            } else if (type == "tool_use") {
                auto name = JsonFields::text(block, "name").value_or("");
                auto id = JsonFields::text(block, "id").value_or("");
                const Json* input = JsonFields::member(block, "input");
                onItem(FeedItem(FeedItemType::toolCall, name));
                auto outcome = callTessikTool(name, input != nullptr && input->is_object() ? *input : Json::object());
                // A cancel during the tool call makes its outcome meaningless, so it is not shown.
                if (cancelled_) return onItem(completeItem(turn));
                onItem(FeedItem(FeedItemType::toolResult, name, tessik::firstCharacters(outcome.text, kResultPreviewCharacters)));
                // Any tool about screenshots shows the screen; "screenshot" itself brought it already.
                auto shown = outcome.image;
                // A screenshot fetched here is for the feed alone: the result block below takes
                // `outcome.image`, so the model sees only images the tool itself returned.
                if (!shown && name.find("screenshot") != std::string::npos) shown = fetchScreenshot();
                if (shown) onItem(FeedItem(FeedItemType::screenshot, "Screenshot", std::nullopt, shown));
                results.push_back(toolResultBlock(id, std::move(outcome.text), outcome.image));
            }
        }

        // The order matters: the API expects the assistant's `tool_use` blocks first and their
        // results in the user message right after. Each tool call added one result above, so none
        // is left unanswered.
        history.push_back(Json{{"role", "assistant"}, {"content", std::move(*reply.content)}});
        if (results.empty()) return onItem(completeItem(turn));
        history.push_back(Json{{"role", "user"}, {"content", std::move(results)}});
        keepNewestScreenshots(history, kScreenshotsKept);

        // Tools of the last turn are still carried out. With a limit of 1 there is one API call,
        // its tools run, and the run completes without sending their results.
        if (reply.stopReason == "end_turn" || cancelled_ || turn == turnLimit) return onItem(completeItem(turn));
    }
}

MessagesAPI::Reply DirectAPIRunner::callAPI(const std::string& model, const std::string& systemPrompt,
                                            const Json& messages, const Json& tools) {
    auto body = MessagesAPI::requestBody(model, systemPrompt, messages, tools, MessagesAPI::kMaxTokens);
    auto request = MessagesAPI::request(services_.messagesAPIBaseURL, apiKey_, body);
    request.abort = &cancelled_;
    return MessagesAPI::readReply(services_.http.send(request));
}

// Gives none for an invalid address, a failed request or a body that is not a JSON object. Only
// the "unavailable" error is remembered, so `run` can tell a client that cannot send from a server
// that does not answer.
std::optional<tessik::json::Json> DirectAPIRunner::fetchJSON(const std::string& url) {
    if (!DirectTools::isValidAddress(url)) return std::nullopt;
    auto reply = services_.http.send(
        {.url = url, .headers = MCPService::apiHeaders(url), .timeout = std::chrono::seconds(60), .abort = &cancelled_});
    if (!reply && reply.error().code == "unavailable") httpUnavailable_ = reply.error().message;
    if (!reply) return std::nullopt;
    auto parsed = tessik::json::parse(reply->body);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    return std::move(parsed.value());
}

std::optional<std::string> DirectAPIRunner::fetchScreenshot() {
    auto reply = fetchJSON(DirectTools::baseAddress(tessikURL_) + "/screenshot");
    if (!reply) return std::nullopt;
    auto image = JsonFields::text(*reply, "image");
    // Decoded only as a check; the Base64 text itself is what the feed item carries.
    if (!image || !tessik::base64Decode(*image)) return std::nullopt;
    return image;
}

// Returns an "Error: ..." text instead of throwing, so the model can read what went wrong and try
// something else.
DirectTools::ToolReply DirectAPIRunner::callTessikTool(const std::string& name, const Json& input) {
    auto call = DirectTools::mapToolToHTTP(name, input);
    std::string url = DirectTools::baseAddress(tessikURL_) + call.path;
    if (!DirectTools::isValidAddress(url)) return {"Error: invalid URL"};
    HttpRequest request{.method = call.method,
                        .url = url,
                        .headers = MCPService::apiHeaders(url),
                        .timeout = std::chrono::seconds(30),
                        .abort = &cancelled_};
    request.headers.emplace_back("Content-Type", "application/json");
    // Invalid UTF-8 in the model's input is replaced, since the default handler would throw. An
    // empty object, as GET routes have, leaves the request without a body.
    if (!call.body.empty()) request.body = call.body.dump(-1, ' ', false, Json::error_handler_t::replace);
    auto reply = services_.http.send(request);
    if (!reply) return {"Error: " + reply.error().message};
    return DirectTools::readToolReply(reply->body);
}

}  // namespace varnel
