#pragma once

#include <functional>
#include <string_view>

namespace tessik::mcp {

class MCPServer;

// The JSON-RPC loop of standard input: one request per line, one reply per line, strictly
// one after another. A blank line and a notification get no reply; a line that is not
// JSON (or is over the size limit) gets the parse error and one that is no JSON object the
// invalid-request error, id null, and the next line is read as usual.
class StdioLoop {
public:
    // Writes one reply (without its line feed) and flushes it.
    using WriteLine = std::function<void(std::string_view)>;

    StdioLoop(const MCPServer& server, int inputFd, WriteLine writeLine);

    // Returns when input ends.
    void run();

private:
    void handleLine(std::string_view line);

    const MCPServer& server_;
    int inputFd_;
    WriteLine writeLine_;
};

// Writes `line` and a line feed to `fd` whole, waiting whenever a non-blocking `fd` is
// full. A reader that has gone away is not an error worth stopping for: the reply is
// dropped.
void writeLineToFd(int fd, std::string_view line);

}  // namespace tessik::mcp
