/*
 * Runs the request loop over a descriptor and writes lines out whole. Each line is answered
 * through the server and its reply passed to the write callback before the next line is taken, so
 * replies keep the order of their requests. A line over the limit is answered without reaching the
 * server. Writing to a descriptor is a separate function that the loop does not call itself.
 */
#include "transport/StdioLoop.h"

#include "common/ErrorLine.h"
#include "common/JsonCoding.h"
#include "transport/InputLines.h"
#include "transport/JsonRpc.h"
#include "transport/MCPServer.h"

#include <poll.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>

namespace tessik::mcp {

StdioLoop::StdioLoop(const MCPServer& server, int inputFd, WriteLine writeLine)
    : server_(server), inputFd_(inputFd), writeLine_(std::move(writeLine)) {}

void StdioLoop::run() {
    InputLineReader input(inputFd_);
    while (auto line = input.next()) {
        try {
            if (line->tooLong)
                writeLine_(json::dumpCompact(parseErrorReply()));
            else
                handleLine(line->text);
        } catch (const std::exception& error) {
            // A bug must not end the loop: the client would lose every later answer.
            writeErrorLine(std::string("[tessik] request dropped: ") + error.what());
        }
    }
}

void StdioLoop::handleLine(std::string_view line) {
    // A blank line carries no message, so nobody waits for its answer.
    if (line.find_first_not_of(" \t\r") == std::string_view::npos) return;
    if (auto reply = server_.handleText(line)) writeLine_(*reply);
}

void writeLineToFd(int fd, std::string_view line) {
    // Line and line feed share one buffer, so a single write can carry both.
    std::string text;
    text.reserve(line.size() + 1);
    text.append(line).push_back('\n');
    std::string_view rest = text;
    while (!rest.empty()) {
        ssize_t written = ::write(fd, rest.data(), rest.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                pollfd ready{.fd = fd, .events = POLLOUT, .revents = 0};
                ::poll(&ready, 1, -1);
                continue;
            }
            return;
        }
        // A write may take only part of the bytes: if 4 of 10 are accepted, the last 6 stay for
        // the next round.
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace tessik::mcp
