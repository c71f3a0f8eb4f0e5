#pragma once

// The direct runner's tools: the fixed catalogue the model is offered, the translation of a
// tool call into one request to TessikMCP's HTTP API, and the text the model gets back from
// the reply. Pure; the runner sends the requests.

#include "common/JsonCoding.h"

#include <optional>
#include <string>
#include <string_view>

namespace varnel::DirectTools {

using tessik::json::Json;

// The 14 definitions in the order they are sent: {"name", "description", "input_schema":
// {"type": "object", "properties": ...}}; no "required" lists.
Json buildToolDefinitions();

struct HTTPCall {
    std::string method;  // "GET" or "POST"
    std::string path;    // appended to the TessikMCP base address
    Json body = Json::object();  // the tool's input for POST routes; empty for GET routes
};

// The route of a tool call. The name is compared exactly; a name outside the table asks for
// "/status". "limit" reaches the path only as a whole number (else 20) and "request_id"
// percent-encoded, so nothing the model writes can change the route or its query.
HTTPCall mapToolToHTTP(std::string_view name, const Json& input);

struct ToolReply {
    // What the model receives: the body's "result" text, else its "text" text, else the
    // whole body (empty when it is not UTF-8).
    std::string text;
    // The body's "image" when it is strict Base64 (a screenshot's PNG).
    std::optional<std::string> image;
};
ToolReply readToolReply(std::string_view body);

// An http or https address without spaces or control characters.
bool isValidAddress(std::string_view url);

// `url` without one trailing slash, so paths can be appended to a base address.
std::string baseAddress(std::string_view url);

// Every byte outside the unreserved set (letters, digits, "-", ".", "_", "~") as %XX.
std::string percentEncoded(std::string_view text);

}  // namespace varnel::DirectTools
