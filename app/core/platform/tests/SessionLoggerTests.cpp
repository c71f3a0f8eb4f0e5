#include "core/platform/SessionLogger.h"

#include "testing/Files.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <sstream>

namespace varnel {
namespace {

class SessionLoggerTest : public ::testing::Test {
protected:
    std::string log() const { return tessik::testing::readFile(logger.latestLink()); }
    // The event lines of the log with their time stamps cut off.
    std::vector<std::string> events() const {
        std::vector<std::string> lines;
        std::istringstream in(log());
        for (std::string line; std::getline(in, line);) {
            auto tab = line.find('\t');
            if (!line.starts_with("#") && tab != std::string::npos) lines.push_back(line.substr(tab + 1));
        }
        return lines;
    }

    tessik::testing::TemporaryDirectory dir{"varnel-session"};
    std::ostringstream console;
    SessionLogger logger{dir.path(), console};
};

TEST_F(SessionLoggerTest, HeaderEventsAndFooterByteForByte) {
    logger.logAgentText("before any session");
    auto path = logger.startSession("line one\nline two\nline three",
                                    {{"mode", std::string("Simulator")},
                                     {"anthropicAPIKey", std::string(108, 'k')},
                                     {"devMode", false},
                                     {"maxTurns", std::int64_t{150}},
                                     {"projectPath", std::string("/work/app")}});
    logger.logPrompt(std::string(990, 's') + "\nxxxxxxxxx", "user\nprompt");
    logger.logAgentText("agent\nsays");
    logger.logToolCall("tap", std::nullopt);
    logger.logToolResult("tap", 42, std::string(1000, 'a') + "\n" + std::string(1000, 'b'));
    logger.logMetric("num_turns", 7);
    logger.logError("Test cancelled by user");
    logger.logError("heal failed", "exit 1");
    logger.endSession(2, 1, 3, 61);
    logger.logAgentText("after the end");

    auto text = log();
    EXPECT_TRUE(std::regex_search(
        text, std::regex("^# Varnel Session Log\n# Path: " + path.string() +
                         "\n# Session started: \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\+0000\n# Process PID: \\d+\n# =+\n")));
    EXPECT_TRUE(std::regex_search(path.filename().string(),
                                  std::regex("^varnel-session-\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d-\\d{3}Z\\.log$")));
    EXPECT_TRUE(std::regex_search(text, std::regex("\n# Session ended: [-0-9]+ [:0-9]+ \\+0000\n$")));
    EXPECT_TRUE(std::regex_search(text, std::regex("\n\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z\tSESSION_START\t-\tpid=")));

    auto lines = events();
    std::vector<std::string> expected = {
        "SESSION_START\t-\tpid=" + std::to_string(::getpid()),
        "TEST_PLAN\t-\tline one \\n line two \\n line three",
        "CONFIG\t-\t{\"anthropicAPIKey\":\"sk-ant-...(108 chars)\",\"devMode\":false,\"maxTurns\":150,"
        "\"mode\":\"Simulator\",\"projectPath\":\"\\/work\\/app\"}",
        "SYSTEM_PROMPT\t-\tlength=1000 preview=" + std::string(300, 's'),
        "USER_PROMPT\t-\tlength=11 preview=user",  // the preview goes on over the next line
        "AGENT_TEXT\t-\tagent says",
        "TOOL_CALL\t-\ttool=tap input=",
        "TOOL_RESULT\t42\ttool=tap result=" + std::string(300, 'a'),
        "METRIC\t-\tnum_turns=7",
        "ERROR\t-\tTest cancelled by user",
        "ERROR\t-\theal failed \u2014 exit 1",
        "SESSION_END\t-\tpassed=2 failed=1 total=3 duration=61s",
    };
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(text.find("before any session"), std::string::npos);
    EXPECT_EQ(text.find("after the end"), std::string::npos);
    EXPECT_EQ(console.str(), "[Varnel] Session log: " + path.string() + "\n[Varnel] Tail live: tail -f " +
                                 logger.latestLink().string() + "\n");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SessionLoggerTest, TheToolResultCutCountsCharactersAfterTheLineBreaks) {
    logger.startSession("plan", {});
    logger.logToolResult("t", 1, std::string(10, 'a') + "\n" + "🎉🎉");
    auto lines = events();
    EXPECT_EQ(lines.back(), "TOOL_RESULT\t1\ttool=t result=aaaaaaaaaa 🎉🎉");
}

// Mended: a plan from a link or the inbox reached the log with its escape sequences, carriage
// returns and bells as they were, and the terminal of a `tail -f` obeyed them. Every control
// character but the tab is written out; line feeds stay as each event had them.
TEST_F(SessionLoggerTest, ControlCharactersFromOutsideAreWrittenOutInEveryEvent) {
    const std::string raw("a\x1b[2J\x1b]0;owned\x07\rb\tc\x7f\0d", 22);
    const std::string shown = R"(a\u{1b}[2J\u{1b}]0;owned\u{7}\rb)" "\t" R"(c\u{7f}\0d)";
    logger.startSession(raw, {{"bundleId", raw}});
    logger.logPrompt(raw, raw + "\n" + raw);
    logger.logAgentText(raw);
    logger.logToolCall(raw, raw);
    logger.logToolResult(raw, 1, raw);
    logger.logError(raw, raw);

    auto text = log();
    for (unsigned char c : text) {
        if (c == '\t' || c == '\n') continue;
        EXPECT_TRUE(c >= 0x20 && c != 0x7f) << "byte " << int(c);
    }
    auto lines = events();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[1], "TEST_PLAN\t-\t" + shown);
    EXPECT_EQ(lines[2], "CONFIG\t-\t" R"({"bundleId":"a\u001b[2J\u001b]0;owned\u0007\rb\tc\u{7f}\u0000d"})");
    EXPECT_EQ(lines[3], "SYSTEM_PROMPT\t-\tlength=22 preview=" + shown);
    // The user prompt's preview keeps its line feed and goes on over the next line.
    EXPECT_EQ(lines[4], "USER_PROMPT\t-\tlength=45 preview=" + shown);
    EXPECT_EQ(lines[6], "AGENT_TEXT\t-\t" + shown);
    EXPECT_EQ(lines[7], "TOOL_CALL\t-\ttool=" + shown + " input=" + shown);
    EXPECT_EQ(lines[8], "TOOL_RESULT\t1\ttool=" + shown + " result=" + shown);
    EXPECT_EQ(lines[9], "ERROR\t-\t" + shown + " \u2014 " + shown);
}

TEST_F(SessionLoggerTest, AnEmptyKeyStaysEmptyAndTheKnowledgeBaseNeverShows) {
    logger.startSession("plan", {{"anthropicAPIKey", std::string()}});
    logger.logPrompt("system", "Knowledge base:\nuser demo / pass hunter2\nGo.", "user demo / pass hunter2");
    auto text = log();
    EXPECT_NE(text.find("CONFIG\t-\t{\"anthropicAPIKey\":\"\"}"), std::string::npos);
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_NE(text.find("[knowledge base](24 chars)"), std::string::npos);
}

// Held writes reach the file, in order, at the flush (or the close, or once they pass the
// bound), and writes after a flush go straight out again.
TEST_F(SessionLoggerTest, HeldWritesReachTheLogInOrderAtTheFlush) {
    logger.startSession("plan", {});
    auto before = events().size();
    logger.holdWrites();
    logger.logToolCall("tap", std::string("x=1"));
    logger.logAgentText("seen");
    EXPECT_EQ(events().size(), before) << "held until the flush";
    logger.flush();
    auto lines = events();
    ASSERT_EQ(lines.size(), before + 2);
    EXPECT_EQ(lines[before], "TOOL_CALL\t-\ttool=tap input=x=1");
    EXPECT_EQ(lines[before + 1], "AGENT_TEXT\t-\tseen");
    logger.logMetric("after", 1);
    EXPECT_EQ(events().back(), "METRIC\t-\tafter=1") << "no longer held";

    logger.holdWrites();
    for (int i = 0; i < 300; ++i) logger.logAgentText(std::string(300, 'a'));
    EXPECT_GT(events().size(), before + 3) << "past the bound the held text goes out";
    logger.logMetric("last", 2);
    logger.close();
    EXPECT_EQ(events().back(), "METRIC\t-\tlast=2") << "the close writes what was held";
}

TEST_F(SessionLoggerTest, ASecondSessionClosesTheFirstWithoutFooterAndMovesTheLink) {
    auto first = logger.startSession("one", {});
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    auto second = logger.startSession("two", {});
    ASSERT_NE(first, second);
    EXPECT_EQ(std::filesystem::read_symlink(logger.latestLink()), second);
    EXPECT_EQ(tessik::testing::readFile(first).find("Session ended"), std::string::npos);
}

TEST_F(SessionLoggerTest, ALinkPlantedAtTheLogNameIsNotFollowed) {
    auto target = dir.path() / "victim";
    {
        std::ofstream(target) << "keep";
    }
    // The start replaces whatever has the name; the planted link's target stays as it was.
    auto path = logger.startSession("plan", {});
    std::filesystem::remove(path);
    std::filesystem::create_symlink(target, path);
    PrivateFile file(path, PrivateFile::Open::appending);
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(tessik::testing::readFile(target), "keep");
}

}  // namespace
}  // namespace varnel
