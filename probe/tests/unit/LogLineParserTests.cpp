/*
 * Pins down how raw log output becomes entries, in three parts: cutting reads into lines, deciding
 * whether a line may be recorded, and parsing it into level, category and message. The tests are
 * mostly tables of inputs with exact expected results. The splitter tests feed a list of chunks
 * through one splitter, since it carries an unfinished line from one read to the next, and centre
 * on the cap for that waiting text.
 */
#include "log/LogLineParser.h"

#include <gtest/gtest.h>

#include <random>

#include <string>
#include <vector>

namespace tessik::probe {
namespace {

// Text before the bracketed tag is dropped, as "12:00 " is, and an unknown tag such as "MyTag" is
// removed but reads as DEBUG. With no usable tag the whole line becomes the message. A category
// needs a name before its colon, so "[Verbose]: x" keeps ": x" as message under "app". Leading
// spaces and a final carriage return go, but trailing spaces stay.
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

// Matching is case-sensitive here: "info" falls back to DEBUG, although a line tagged "[info]"
// parses as INFO. Unknown words, "FATAL" included, also give DEBUG.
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

// The probe's own tag excludes a line wherever it stands. A lone carriage return counts as
// content, because the check sees the line before parsing strips it. E2 86 lacks the third byte of
// its sequence, while E2 86 92 is complete.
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
    // Each view is copied into a string at once, so the result doesn't depend on the splitter's
    // storage after the callback returns.
    for (const auto& chunk : chunks) splitter.append(chunk, [&](std::string_view line) { lines.emplace_back(line); });
    return lines;
}

TEST(LineSplitter, CutsLinesAcrossReads) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
        // Bytes still waiting for a line feed once the last chunk is in: "partial" leaves 7.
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

// With a cap of 16, a 30-byte line completed within one read survives, and so does a 20-byte line
// of which only 10 bytes had to wait. Sixteen waiting bytes are allowed; seventeen are discarded,
// and everything up to the next line feed goes with them, so no tail appears as a line of its own.
TEST(LineSplitter, KeepsCompletedLinesAndCapsOnlyWhatWaitsForTheNextRead) {
    const std::string x16(16, 'x');
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
    } const kCases[] = {
        {"a long line whole in one read", {std::string(30, 'x') + "\nafter\n"}, {std::string(30, 'x'), "after"}},
        {"a long line ending in the read that crosses the cap",
         {std::string(10, 'x'), std::string(10, 'y') + "\nnext\n"},
         {std::string(10, 'x') + std::string(10, 'y'), "next"}},
        {"a partial exactly at the cap waits", {x16, "yy\n"}, {x16 + "yy"}},
        {"exactly at the cap in one read", {x16 + "\n"}, {x16}},
        {"a long partial left after a read goes with its tail", {std::string(20, 'x'), std::string(5, 'y') + "\nnext\n"}, {"next"}},
        {"a long partial in several reads", {std::string(17, 'x'), "yyyy", "zz\n", "ok\n"}, {"ok"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        LineSplitter splitter(16);
        EXPECT_EQ(split(splitter, c.chunks), c.lines);
        // Every stream above ends in a line feed, so nothing may remain, even after a dropped
        // line.
        EXPECT_EQ(splitter.bufferedSize(), 0u);
    }
}

// Only what waits for the next read counts against the cap, so a 70,000-byte line is kept
// however the reads cut it, as long as no read leaves more than 65,536 bytes of it waiting.
TEST(LineSplitter, ALineOverTheCapIsKeptWhateverTheReadsWhileNoneLeavesTooMuchWaiting) {
    // The prefix is 12 bytes long, which makes the line exactly 70,000.
    const std::string line = "[INFO] Net: " + std::string(70'000 - 12, 'a');
    const std::string stream = line + "\nafter\n";
    for (std::vector<std::size_t> cuts : std::vector<std::vector<std::size_t>>{
             {}, {60'000}, {30'000, 60'000}, {65'536}, {4'096, 8'192, 65'536}}) {
        SCOPED_TRACE(::testing::PrintToString(cuts));
        std::vector<std::string> chunks;
        std::size_t from = 0;
        // Cuts are offsets into the stream, not chunk lengths: {30'000, 60'000} gives two reads of
        // 30,000 bytes and a last one with the rest.
        for (auto cut : cuts) {
            chunks.push_back(stream.substr(from, cut - from));
            from = cut;
        }
        chunks.push_back(stream.substr(from));
        LineSplitter splitter;
        auto lines = split(splitter, chunks);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_TRUE(lines[0] == line) << "the long line came out cut";
        EXPECT_EQ(lines[1], "after");
    }
}

TEST(LineSplitter, LinesWithinTheCapComeOutTheSameWhateverTheReadSizes) {
    std::mt19937 random(7);
    std::string stream;
    std::vector<std::string> expected;
    // Lengths reach the cap but don't pass it, so even a line that waits whole for its line feed
    // must survive. Each line gets its own letter, which exposes lines swapped or merged.
    for (std::size_t length : {0u, 1u, 200u, 65'535u, 65'536u, 3u, 40'000u, 65'536u, 9u}) {
        expected.emplace_back(length, static_cast<char>('a' + expected.size()));
        stream += expected.back() + "\n";
    }
    for (int round = 0; round < 20; ++round) {
        // Even rounds use small reads that split lines many times; odd rounds allow reads that can
        // hold several lines.
        std::uniform_int_distribution<std::size_t> readSize(1, round % 2 == 0 ? 300 : 70'000);
        std::vector<std::string> chunks;
        for (std::size_t from = 0; from < stream.size();) {
            auto size = std::min(readSize(random), stream.size() - from);
            chunks.push_back(stream.substr(from, size));
            from += size;
        }
        LineSplitter splitter;
        EXPECT_TRUE(split(splitter, chunks) == expected) << "round " << round;
    }
}

TEST(LineSplitter, SeventyThousandBytesAreDroppedAtTheDefaultCap) {
    LineSplitter splitter;
    // The first read leaves 70,000 bytes waiting, over the 65,536 cap, so they're dropped and
    // "tail" with them; recording resumes after that line feed.
    auto lines = split(splitter, {std::string(70'000, 'a'), "tail\n[INFO] fresh\n"});
    EXPECT_EQ(lines, (std::vector<std::string>{"[INFO] fresh"}));
    EXPECT_EQ(splitter.bufferedSize(), 0u);
}

}  // namespace
}  // namespace tessik::probe
