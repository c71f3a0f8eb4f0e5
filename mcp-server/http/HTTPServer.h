#pragma once

#include "http/HTTPWire.h"
#include "tools/ToolServices.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace tessik::mcp {
class MCPServer;
}

namespace tessik::mcp::http {

// The HTTP API on 127.0.0.1: one request per connection, answered and closed. Requests are
// read without blocking, so a slow client holds no thread; the routes (tools may block for
// seconds) run on a bounded pool of workers.
class HTTPServer {
public:
    struct Options {
        std::uint16_t port = kDefaultPort;  // 0 picks a free port (tests)
        std::size_t workers = 16;           // routes served at once
        std::size_t maxConnections = 512;   // more are answered 503 at once
        std::size_t ioThreads = 0;          // reading and writing; 0: one per hardware thread
        std::chrono::milliseconds readTimeout{10000};  // for the whole request
    };

    HTTPServer(const MCPServer& mcpServer, ToolServices services, Options options);
    ~HTTPServer();
    HTTPServer(const HTTPServer&) = delete;
    HTTPServer& operator=(const HTTPServer&) = delete;

    // Binds and starts serving in the background. False (with a line on standard error)
    // when the port is taken: this process then serves MCP on standard input only.
    bool start();
    // The port being served; 0 before a successful start.
    std::uint16_t port() const;

    struct Impl;  // the listening state, shared with the connections

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tessik::mcp::http
