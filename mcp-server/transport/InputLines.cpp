/*
 * Turns the bytes of a descriptor into lines. The reader hands out lines already queued and reads
 * another block only when the queue is empty, while the splitter gathers an unfinished line across
 * blocks and queues it at its line feed. At the end of input the unfinished remainder is handed
 * out, and later calls return nothing.
 */
#include "transport/InputLines.h"

#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace tessik::mcp {

void LineSplitter::append(std::string_view bytes) {
    while (!bytes.empty()) {
        auto end = bytes.find('\n');
        auto piece = bytes.substr(0, end);
        if (!skipping_) {
            // The carriage return counts towards the limit, since it is stripped only on
            // completion: with a limit of 4, "abcd" fits but "abcd\r" is skipped.
            if (current_.size() + piece.size() > maxLineSize_) {
                skipping_ = true;
                current_.clear();
                current_.shrink_to_fit();
            } else {
                current_.append(piece);
            }
        }
        if (end == std::string_view::npos) return;
        completeLine();
        bytes.remove_prefix(end + 1);
    }
}

void LineSplitter::completeLine() {
    if (skipping_) {
        complete_.push_back({{}, true});
    } else {
        if (!current_.empty() && current_.back() == '\r') current_.pop_back();
        complete_.push_back({std::move(current_), false});
    }
    // A moved-from string has no guaranteed content, so it is reset before the next line gathers
    // in it.
    current_ = {};
    skipping_ = false;
}

std::optional<InputLine> LineSplitter::next() {
    if (complete_.empty()) return std::nullopt;
    InputLine line = std::move(complete_.front());
    complete_.pop_front();
    return line;
}

std::optional<InputLine> LineSplitter::finish() {
    // Input that ended with a line feed leaves nothing here, so no extra empty line appears.
    if (current_.empty() && !skipping_) return std::nullopt;
    completeLine();
    return next();
}

std::optional<InputLine> InputLineReader::next() {
    std::array<char, 64 * 1024> buffer;
    for (;;) {
        if (auto line = splitter_.next()) return line;
        if (ended_) return std::nullopt;
        ssize_t count = ::read(fd_, buffer.data(), buffer.size());
        if (count > 0) {
            splitter_.append(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
            continue;
        }
        if (count < 0 && errno == EINTR) continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd ready{.fd = fd_, .events = POLLIN, .revents = 0};
            ::poll(&ready, 1, -1);
            continue;
        }
        // End of input, or a descriptor that cannot be read: what is left is the last line.
        ended_ = true;
        if (auto line = splitter_.finish()) return line;
        return std::nullopt;
    }
}

}  // namespace tessik::mcp
