#pragma once

#include "http/HTTPRequest.h"
#include "calls/ToolServices.h"

#include <cstdint>
#include <string>

namespace tessik::mcp {
class MCPServer;
}

namespace tessik::mcp::http {

// What the HTTP API answers: POST /mcp through the MCP server, the REST routes through the
// device bridge and the tool handler. Stateless; any number of requests may run at once.
class HTTPRoutes {
public:
    HTTPRoutes(const MCPServer& mcpServer, ToolServices services, std::uint16_t port);

    // The whole reply (status line, headers, body) to one request.
    std::string reply(const HTTPRequest& request) const;
    // Whether the reply is quick to make: it runs no tool and no command (OPTIONS,
    // GET /status, POST /mcp of anything but tools/call).
    static bool isQuick(const HTTPRequest& request);
    // The answer object of a REST route, or the not-found object.
    json::Json routeRequest(const std::string& method, const std::string& path, const json::Json& body) const;

private:
    // One named tool for a REST route; tessik_* tools go to the tool handler without
    // waiting for the probe.
    std::string callTool(const std::string& name, const json::Json& args) const;
    json::Json status() const;

    const MCPServer& mcpServer_;
    ToolServices services_;
    std::uint16_t port_;
};

}  // namespace tessik::mcp::http
