/*
 * Builds the request for one turn of the Messages API and reads its reply. requestBody makes the
 * JSON that request wraps in a POST; readReply sorts out failures and hands a 2xx body to
 * readBody.
 */
#include "core/agent/MessagesAPI.h"

#include "core/agent/DirectTools.h"
#include "core/agent/JsonFields.h"

#include <algorithm>
#include <chrono>

namespace varnel::MessagesAPI {

std::string modelIdentifier(AgentModel model) {
    // A model other than opus falls to sonnet.
    return model == AgentModel::opus ? "claude-opus-4-6" : "claude-sonnet-4-6";
}

Json requestBody(const std::string& model, const std::string& systemPrompt, const Json& messages, const Json& tools,
                 int maxTokens) {
    return Json{{"model", model}, {"max_tokens", maxTokens}, {"system", systemPrompt}, {"messages", messages}, {"tools", tools}};
}

HttpRequest request(const std::string& baseURL, const std::string& apiKey, const Json& body) {
    HttpRequest request;
    request.method = "POST";
    request.url = DirectTools::baseAddress(baseURL) + "/v1/messages";
    request.headers = {{"x-api-key", apiKey}, {"anthropic-version", kVersion}, {"Content-Type", "application/json"}};
    // Invalid UTF-8 in the body is replaced rather than making dump throw, so stray bytes in a
    // message cannot abort the turn.
    request.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    request.timeout = std::chrono::seconds(120);
    return request;
}

Reply readReply(const tessik::Result<HttpResponse>& exchange) {
    if (!exchange) return {.failure = exchange.error().message};
    if (exchange->status < 200 || exchange->status > 299)
        return {.failure = "API returned " + std::to_string(exchange->status)};
    return readBody(exchange->body);
}

Reply readBody(std::string_view body) {
    Reply reply;
    auto parsed = tessik::json::parse(body);
    // An unreadable body sets no failure, so the caller must also check whether content is
    // present.
    if (!parsed || !parsed->is_object()) return reply;
    const Json* content = JsonFields::member(*parsed, "content");
    // One block that is not an object discards the whole array, while an empty array passes and
    // gives present but empty content.
    if (content != nullptr && content->is_array() &&
        std::all_of(content->begin(), content->end(), [](const Json& block) { return block.is_object(); }))
        reply.content = *content;
    reply.stopReason = JsonFields::text(*parsed, "stop_reason");
    return reply;
}

}  // namespace varnel::MessagesAPI
