/*
 * Picks the members of a request out of a JSON tree and builds the reply trees and their text. A
 * reply is normally dumped straight from its tree; when its id is held as a float, the id's digits
 * are copied from the request text instead.
 */
#include "transport/JsonRpc.h"

namespace tessik::mcp {

std::optional<JsonRpcRequest> JsonRpcRequest::fromMessage(const json::Json& message) {
    if (!message.is_object()) return std::nullopt;
    JsonRpcRequest request;
    // An explicit null id is still present, so such a message counts as a request and not as a
    // notification.
    if (auto id = message.find("id"); id != message.end()) request.id = *id;
    if (auto method = message.find("method"); method != message.end() && method->is_string())
        request.method = method->get<std::string>();
    if (auto params = message.find("params"); params != message.end() && params->is_object())
        request.params = *params;
    return request;
}

json::Json jsonRPC(const json::Json& id, json::Json result) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

json::Json jsonRPCError(const json::Json& id, int code, const std::string& message) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}};
}

json::Json parseErrorReply() { return jsonRPCError(nullptr, kParseError, "Parse error"); }

std::string replyText(const json::Json& reply, std::string_view requestText) {
    auto id = reply.find("id");
    std::optional<std::string> exactId;
    if (id != reply.end() && id->is_number_float()) exactId = json::numberText(requestText, "id");
    if (!exactId) return json::dumpCompact(reply);
    std::string text = "{";
    // Members are written one by one so that the id can go in as raw text; a size above 1 means a
    // member already follows the brace, so a comma is due.
    for (const auto& [key, value] : reply.items()) {
        if (text.size() > 1) text += ',';
        json::writeValue(text, key);
        text += ':';
        if (key == "id") text += *exactId;
        else json::appendCompact(text, value);
    }
    return text + '}';
}

}  // namespace tessik::mcp
