#pragma once

#include "common/JsonCoding.h"

#include <optional>
#include <string>

namespace tessik::mcp {

inline constexpr int kMethodNotFound = -32601;
// For a message that does not parse (not JSON, nested too deep, too many values, a line
// too long to read), and for JSON that is no request object: the client is told at once
// rather than left to wait out its own time-out.
inline constexpr int kParseError = -32700;
inline constexpr int kInvalidRequest = -32600;

// The members of one JSON-RPC message that the server reads. Other members, "jsonrpc"
// included, are not looked at.
struct JsonRpcRequest {
    // Absent for a notification, which is never answered. Any JSON value, echoed unchanged.
    std::optional<json::Json> id;
    // The empty text when missing or not a string.
    std::string method;
    // An empty object when missing or not an object.
    json::Json params = json::Json::object();

    // Absent when the message is not a JSON object.
    static std::optional<JsonRpcRequest> fromMessage(const json::Json& message);
};

// {"jsonrpc": "2.0", "id": <id>, "result": <result>}
json::Json jsonRPC(const json::Json& id, json::Json result);
// {"jsonrpc": "2.0", "id": <id>, "error": {"code": <code>, "message": <message>}}
json::Json jsonRPCError(const json::Json& id, int code, const std::string& message);
// The error reply, id null, to a message that does not parse.
json::Json parseErrorReply();

// The compact text of `reply` to the request `requestText`. A number id is written as the
// request wrote it: the tree keeps an integer past 64 bits only as a float.
std::string replyText(const json::Json& reply, std::string_view requestText);

}  // namespace tessik::mcp
