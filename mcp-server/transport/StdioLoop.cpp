#include "transport/StdioLoop.h"

#include "common/JsonCoding.h"
#include "transport/MCPServer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>

namespace tessik::mcp {

StdioLoop::StdioLoop(const MCPServer& server, std::istream& input, WriteLine writeLine)
    : server_(server), input_(input), writeLine_(std::move(writeLine)) {}

void StdioLoop::run() {
    std::string line;
    while (std::getline(input_, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        try {
            handleLine(line);
        } catch (const std::exception& error) {
            // A bug must not end the loop: the client would lose every later answer.
            std::fprintf(stderr, "[tessik] request dropped: %s\n", error.what());
        }
    }
}

void StdioLoop::handleLine(std::string_view line) {
    if (line.empty()) return;
    auto message = json::parse(line);
    if (!message) return;
    auto reply = server_.handleMessage(*message);
    if (reply) writeLine_(json::dumpCompact(*reply));
}

void writeLineToFd(int fd, std::string_view line) {
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line).push_back('\n');
    std::string_view rest = text;
    while (!rest.empty()) {
        ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace tessik::mcp
