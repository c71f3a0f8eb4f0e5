#pragma once

#include "common/JsonCoding.h"
#include "tools/ToolRouter.h"
#include "calls/ToolServices.h"

#include <chrono>
#include <optional>

namespace tessik::mcp {

// Answers the Model Context Protocol's JSON-RPC requests, whether they come one per line
// on standard input or by POST /mcp. One instance per process; it keeps no state of its
// own (no handshake, no history), so any request may come at any time and from several
// threads at once.
class MCPServer {
public:
    struct Options {
        RoutingWaits waits;
        // How long after start the background wait for the probe begins.
        std::chrono::milliseconds startupWaitDelay{1000};
    };

    MCPServer(ToolServices services, Options options);

    // Answers one message. A notification (no "id") gets no reply; every request with an
    // "id" gets exactly one, and JSON that is no object (a batch, a bare value) the
    // invalid-request error with id null.
    std::optional<json::Json> handleMessage(const json::Json& message) const;
    // The same for a message as its text, answered as text. The reply's "id" is written as
    // the request wrote it, so an integer past 64 bits comes back unchanged. A text that
    // does not parse gets the parse error with id null.
    std::optional<std::string> handleText(std::string_view text) const;
    // POST /mcp with its parsed body: the same answers as standard input. Absent means the
    // message wants no reply (a notification).
    std::optional<json::Json> handleHTTPMCP(const json::Json& body) const { return handleMessage(body); }

    json::Json handleInitialize(const json::Json& id) const;
    // The tessik_* tools, then the device tools while the bridge finds AXe executable
    // (tested on every call).
    json::Json handleToolsList(const json::Json& id) const;
    // Runs the tool named in `params` and answers its content; tool failures are text.
    json::Json handleToolCall(const json::Json& id, const json::Json& params) const;

    // Starts looking for the probe and, after the start-up delay, waits for it once in the
    // background, so the first tool call finds it ready. Returns at once.
    void start();

private:
    ToolServices services_;
    Options options_;
    ToolRouter router_;
};

}  // namespace tessik::mcp
