#pragma once

#include "http/HTTPWire.h"
#include "calls/ToolServices.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tessik::mcp {
class MCPServer;
}

namespace tessik::mcp::http {

// The HTTP API on 127.0.0.1: one request per connection, answered and closed. Every I/O
// thread accepts on the port (SO_REUSEPORT) and serves what it accepted; a request that has
// come whole with its connection is answered at once, from that first read. Requests are
// read without blocking, so a slow client holds no thread; the routes (tools may block for
// seconds) run on a bounded pool of workers. Only a client showing `token` is served.
//
// Idle connections cannot crowd out a good client: the request line and headers must come
// within a short time, and at the cap the oldest connection still waiting for its headers
// is closed to make room; only when every connection is being served is a new one answered
// 503. Accept errors (out of descriptors) back off instead of spinning. Only connections
// that had to wait are watched for their time, by one timer per I/O thread.
class HTTPServer {
public:
    struct Options {
        std::uint16_t port = kDefaultPort;  // 0 picks a free port (tests)
        std::string token;                  // the API's credential (common/ApiToken.h)
        // The private folder whose token file a request showing another token has read
        // again, for a newer token of the user's (apitoken::AdmittedToken); none: `token` only.
        std::optional<std::filesystem::path> tokenFolder;
        std::size_t workers = 16;           // routes served at once
        std::size_t maxConnections = 0;     // 0: from the descriptor limit (connectionCap)
        std::size_t ioThreads = 0;          // reading and writing; 0: one per hardware thread
        std::chrono::milliseconds headerTimeout{3000};  // for the request line and headers
        std::chrono::milliseconds readTimeout{10000};   // for the whole request
    };

    // The connections a process allowed `descriptorLimit` open files may hold: the rest is
    // kept for the probe link, child processes' pipes and files; at most 512.
    static std::size_t connectionCap(std::size_t descriptorLimit);

    HTTPServer(const MCPServer& mcpServer, ToolServices services, Options options);
    ~HTTPServer();
    HTTPServer(const HTTPServer&) = delete;
    HTTPServer& operator=(const HTTPServer&) = delete;

    // Binds and starts serving in the background; the threads are made only then. False
    // (with a line on standard error) when the port is taken, by another TessikMCP too: this
    // process then serves MCP on standard input only.
    bool start();
    // The port being served; 0 before a successful start.
    std::uint16_t port() const;

    struct Impl;  // the listening state, shared with the connections

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace tessik::mcp::http
