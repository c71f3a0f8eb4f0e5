/*
 * Checks how bytes become lines: first LineSplitter, fed pieces cut at awkward places, then
 * InputLineReader, reading from a real pipe. Line ends are stripped, an unfinished last line still
 * counts, and a line over the limit is replaced by a marker while later lines come through intact.
 */
#include "transport/InputLines.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace tessik::mcp {
namespace {

InputLine text(std::string value) { return {std::move(value), false}; }
// An over-long line carries no text, only its flag, so it differs from an empty line.
const InputLine kTooLong{{}, true};

// Drains the splitter after each piece, since one piece may complete several lines or none.
// finish() comes last, to yield text that no line feed ended.
std::vector<InputLine> split(const std::vector<std::string>& pieces, std::size_t limit) {
    LineSplitter splitter(limit);
    std::vector<InputLine> lines;
    for (const auto& piece : pieces) {
        splitter.append(piece);
        while (auto line = splitter.next()) lines.push_back(*line);
    }
    if (auto last = splitter.finish()) lines.push_back(*last);
    return lines;
}

TEST(InputLines, LinesComeOutWholeWhateverThePieces) {
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<InputLine> lines;
    };
    // The limit is 8 bytes without the line feed: "12345678" passes and "123456789" doesn't. In
    // the case across pieces, 5 + 4 bytes already exceed it, and "abcdef" still belongs to the
    // same line, so just one marker comes out before "ok".
    const Case kCases[] = {
        {"one piece", {"ab\ncd\n"}, {text("ab"), text("cd")}},
        {"line feed alone", {"ab", "\n", "cd\n"}, {text("ab"), text("cd")}},
        {"carriage returns go", {"ab\r\n\r\n"}, {text("ab"), text("")}},
        {"last line without a line feed", {"ab\ncd"}, {text("ab"), text("cd")}},
        {"empty lines stay", {"\n\n"}, {text(""), text("")}},
        {"exactly at the limit", {"12345678\n"}, {text("12345678")}},
        {"one byte over", {"123456789\nok\n"}, {kTooLong, text("ok")}},
        {"over the limit across pieces", {"12345", "6789", "abcdef", "\nok\n"}, {kTooLong, text("ok")}},
        {"over the limit at the end of input", {"ok\n", "123456789012"}, {text("ok"), kTooLong}},
        {"over the limit then the line feed in the same piece", {"1234567890123\n"}, {kTooLong}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(split(c.pieces, 8), c.lines);
    }
}

// An empty non-blocking pipe makes read fail with EAGAIN, which must not be taken for the end of
// input. The pauses give the reader time to meet that state before each write.
TEST(InputLines, WaitsOnANonBlockingDescriptorInsteadOfEnding) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_NONBLOCK), 0);
    std::thread writer([out = fds[1]] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Cuts "second" in two, so its start has to survive the wait for the next write.
        ASSERT_EQ(::write(out, "first\nsec", 9), 9);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_EQ(::write(out, "ond\nlast", 8), 8);
        ::close(out);
    });
    InputLineReader reader(fds[0]);
    std::vector<InputLine> lines;
    while (auto line = reader.next()) lines.push_back(*line);
    // The loop above ends once the writer closes its end, which also releases "last" without a
    // line feed.
    writer.join();
    ::close(fds[0]);
    EXPECT_EQ(lines, (std::vector<InputLine>{text("first"), text("second"), text("last")}));
}

}  // namespace
}  // namespace tessik::mcp
