// One HTTP request as the server reads it off the wire: the parser with the server's
// limits, then the Origin, Host, UTF-8 and depth checks and the body's JSON.
#include "http/HTTPRequest.h"
#include "http/HTTPWire.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    static const auto token = std::make_shared<tessik::apitoken::AdmittedToken>(std::string(64, 'c'));
    auto read = tessik::mcp::http::readRequest(bytes, {8686, token});
    if (const auto* request = std::get_if<tessik::mcp::http::HTTPRequest>(&read)) {
        if (!request->bodyIsJson && request->body != tessik::json::Json::object()) std::abort();
        (void)tessik::mcp::http::limitFromPath(request->path);
        (void)tessik::mcp::http::pathWithoutQuery(request->path);
    } else if (const auto* refusal = std::get_if<tessik::mcp::http::Refusal>(&read)) {
        if (refusal->status != 400 && refusal->status != 401 && refusal->status != 403 && refusal->status != 413) std::abort();
    }
    return 0;
}
