#include "log/LogLineParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessik::probe {
namespace {

TEST(LogLineParser, ReadsLevelCategoryAndMessage) {
    struct Case {
        const char* line;
        ParsedLogLine expected;
    } const kCases[] = {
        {"[INFO] Net.Client: request sent", {"INFO", "Net.Client", "request sent"}},
        {"[warning] disk low", {"WARN", "app", "disk low"}},
        {"[fault] broken", {"ERROR", "app", "broken"}},
        {"[err] x", {"ERROR", "app", "x"}},
        {"[Critical] y", {"ERROR", "app", "y"}},
        {"[Notice] y", {"INFO", "app", "y"}},
        {"[trace] t", {"DEBUG", "app", "t"}},
        {"[MyTag] z", {"DEBUG", "app", "z"}},
        {"[Verbose]: x", {"DEBUG", "app", ": x"}},
        {"12:00 [INFO] Core: up", {"INFO", "Core", "up"}},
        {"no brackets at all", {"DEBUG", "app", "no brackets at all"}},
        {"[] empty tag", {"DEBUG", "app", "[] empty tag"}},
        {"[ERROR]Db.Pool:   gone  ", {"ERROR", "Db.Pool", "gone  "}},
        {"[info] message with CR\r", {"INFO", "app", "message with CR"}},
        {"[Ünïcode] wörd", {"DEBUG", "app", "wörd"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(parseLogLine(c.line), c.expected);
    }
}

TEST(LogLineParser, NormalizesLevelWords) {
    struct Case {
        const char* word;
        const char* level;
    } const kCases[] = {
        {"DEBUG", "DEBUG"}, {"TRACE", "DEBUG"},   {"VERBOSE", "DEBUG"}, {"INFO", "INFO"},   {"NOTICE", "INFO"},
        {"WARN", "WARN"},   {"WARNING", "WARN"},  {"ERROR", "ERROR"},   {"ERR", "ERROR"},   {"CRITICAL", "ERROR"},
        {"FAULT", "ERROR"}, {"info", "DEBUG"},    {"", "DEBUG"},        {"FATAL", "DEBUG"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(normalizeLevel(c.word), c.level);
    }
}

TEST(LogLineParser, RecordsOnlyValidNonEmptyUntaggedLines) {
    struct Case {
        const char* name;
        std::string line;
        bool recordable;
    } const kCases[] = {
        {"plain", "hello", true},
        {"empty", "", false},
        {"probe tag at start", "[TessikProbe] Listener ready", false},
        {"probe tag inside", "prefix [TessikProbe] x", false},
        {"invalid UTF-8", "bad \xC3\x28 byte", false},
        {"truncated sequence", "cut \xE2\x86", false},
        {"valid multibyte", "arrow \xE2\x86\x92", true},
        {"only a carriage return", "\r", true},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isRecordableLine(c.line), c.recordable);
    }
}

std::vector<std::string> split(LineSplitter& splitter, const std::vector<std::string>& chunks) {
    std::vector<std::string> lines;
    for (const auto& chunk : chunks) splitter.append(chunk, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

TEST(LineSplitter, CutsLinesAcrossReads) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
        std::size_t leftOver;
    } const kCases[] = {
        {"two lines in one read", {"a\nb\n"}, {"a", "b"}, 0},
        {"line over two reads", {"hel", "lo\n"}, {"hello"}, 0},
        {"no final line feed", {"a\npartial"}, {"a"}, 7},
        {"empty lines come out empty", {"\n\nx\n"}, {"", "", "x"}, 0},
        {"carriage return kept", {"crlf\r\n"}, {"crlf\r"}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LineSplitter splitter;
        EXPECT_EQ(split(splitter, c.chunks), c.lines);
        EXPECT_EQ(splitter.bufferedSize(), c.leftOver);
    }
}

TEST(LineSplitter, DiscardsAnOverLongLineUpToItsLineFeed) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    } const kCases[] = {
        {"long partial then its end", {std::string(20, 'x'), std::string(5, 'y') + "\nnext\n"}, {"next"}},
        {"long partial in several reads", {std::string(17, 'x'), "yyyy", "zz\n", "ok\n"}, {"ok"}},
        {"whole long line in one read", {std::string(30, 'x') + "\nafter\n"}, {"after"}},
        {"exactly at the cap stays", {std::string(16, 'x') + "\n"}, {std::string(16, 'x')}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LineSplitter splitter(16);
        EXPECT_EQ(split(splitter, c.chunks), c.lines);
    }
}

TEST(LineSplitter, SeventyThousandBytesAreDroppedAtTheDefaultCap) {
    LineSplitter splitter;
    auto lines = split(splitter, {std::string(70'000, 'a'), "tail\n[INFO] fresh\n"});
    EXPECT_EQ(lines, (std::vector<std::string>{"[INFO] fresh"}));
    EXPECT_EQ(splitter.bufferedSize(), 0u);
}

}  // namespace
}  // namespace tessik::probe
