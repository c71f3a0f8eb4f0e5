/*
 * Tests how AndroidCapture hands commands to the capture script through a JSON file in the home
 * folder. The tests play the script's part themselves: a capture file saying "connected" stands
 * for a running script, and deleting the commands file stands for taking a command. A command left
 * in place makes the next one wait, so tests that send several in a row remove each one first,
 * unless the wait is what they check. The answers are compared together with the file, since a
 * good answer alone does not show that anything was written.
 */
#include "bridges/AndroidCapture.h"
#include "support/Fakes.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace tessik::bridges::testing {
namespace {

using namespace std::chrono_literals;

// The capture script is attached: the rule commands are written only then.
void scriptAttached(const std::filesystem::path& home) {
    // There is no timestamp here, and the rule commands accept that as attached; a timestamp of 0
    // is refused in a later test.
    writeFile(home / ".varnel/android-capture.json", R"({"connected":true})");
}

// dir, runner and clock must stay declared before android, whose initializer uses all three. With
// prefsWait at 0 ms, readPrefs does not wait for fresh data, so the tests get its answer from the
// capture file as it is.
class AndroidCommandsTest : public ::testing::Test {
protected:
    void SetUp() override { scriptAttached(dir.path()); }

    // Deliberately spelled out instead of asking commandsPath(), so a change of the agreed
    // location makes the tests fail.
    std::filesystem::path commandsFile() const { return dir.path() / ".varnel/android-commands.json"; }
    json::Json writtenCommand() const { return json::Json::parse(readFile(commandsFile())); }
    // What the capture script does with a command: take it.
    void scriptTakesCommand() { std::filesystem::remove(commandsFile()); }

    TemporaryDirectory dir;
    FakeRunner runner;
    FakeClock clock;
    AndroidCapture android{runner, clock,
                           {.homeDirectory = dir.path(), .prefsWait = 0ms, .commandHandOverWait = 200ms, .commandPollInterval = 5ms}};
};

// Each case sends one command and compares the answer and the JSON written. Leaving out the
// preferences name and passing an empty one are different: only the second writes a prefsName.
TEST_F(AndroidCommandsTest, CommandsAreWrittenWholeForTheScript) {
    struct Case {
        const char* name;
        std::function<std::string(AndroidCapture&)> call;
        std::string command;
        std::string answer;
    };
    const Case kCases[] = {
        {"remove a mock rule", [](auto& a) { return a.removeMockRule("mock-1"); },
         R"({"action":"remove_mock_rule","ruleId":"mock-1"})", "Mock rule removed: mock-1"},
        {"read all preferences", [](auto& a) { return a.readPrefs(std::nullopt); }, R"({"action":"read_prefs"})",
         "No SharedPreferences data. Ensure tessik-bridge.py is running."},
        {"read preferences named empty", [](auto& a) { return a.readPrefs(""); }, R"({"action":"read_prefs","prefsName":""})",
         "No SharedPreferences data. Ensure tessik-bridge.py is running."},
        {"add a mock rule from every argument",
         [](auto& a) {
             // 503.0 is a whole number and is written as 503. The "name" entry is not part of a
             // rule and does not reach the file.
             return a.addMockRule(json::Json::parse(R"({"rule_id":"r1","url_pattern":"/cart","method":"POST","status_code":503.0,
                 "response_body":"down","response_headers":{"Retry-After":"5"},"name":"ignored"})"));
         },
         R"({"action":"add_mock_rule","rule":{"id":"r1","urlPattern":"/cart","method":"POST","statusCode":503,"responseBody":"down","responseHeaders":{"Retry-After":"5"},"enabled":true}})",
         "Mock rule added: POST */cart* → 503"},
        {"mistyped arguments take their defaults",
         [](auto& a) {
             // Each wrong type falls back by itself: method 7 becomes "*", 200.5 is not whole and
             // becomes 200, the null body becomes "{}", and a header with a number as its value
             // brings back the default headers.
             return a.addMockRule(json::Json::parse(
                 R"({"rule_id":"r2","url_pattern":"/x","method":7,"status_code":200.5,"response_body":null,"response_headers":{"n":1}})"));
         },
         R"({"action":"add_mock_rule","rule":{"id":"r2","urlPattern":"/x","method":"*","statusCode":200,"responseBody":"{}","responseHeaders":{"Content-Type":"application/json"},"enabled":true}})",
         "Mock rule added: * */x* → 200"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(android), c.answer);
        // Compared as parsed JSON, so the order of keys does not matter; the raw text is read
        // separately below to check that it is one line.
        EXPECT_EQ(writtenCommand(), json::Json::parse(c.command));
        EXPECT_EQ(readFile(commandsFile()).find('\n'), std::string::npos) << "written compactly";
        // Without this the next case would find an untaken command and run into the hand-over
        // wait.
        scriptTakesCommand();
    }
    // The last command has been taken by now, so the one remaining entry must be
    // android-capture.json.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / ".varnel"), {}), 1)
        << "no temporary file is left behind, only the script's capture file";
}

// The clock is not moved between the two calls, so an id made from the time alone would come out
// the same twice.
TEST_F(AndroidCommandsTest, RulesWithoutAnIdGetUniqueOnes) {
    EXPECT_EQ(android.addMockRule(json::Json::parse(R"({"url_pattern":"/a"})")), "Mock rule added: * */a* → 200");
    auto first = writtenCommand()["rule"]["id"].get<std::string>();
    // The first id is already read, so the file can go and the second rule need not wait for it.
    scriptTakesCommand();
    android.addMockRule(json::Json::parse(R"({"url_pattern":"/a"})"));
    auto second = writtenCommand()["rule"]["id"].get<std::string>();
    EXPECT_TRUE(first.starts_with("mock-")) << first;
    EXPECT_NE(first, second) << "two rules in the same second";
}

// The second command must block until the thread has taken the first. The thread acts after 30 ms,
// well within the 200 ms hand-over wait, so the first must still be in the file at that moment.
TEST_F(AndroidCommandsTest, ACommandNotYetTakenIsWaitedForWhileTheScriptRuns) {
    EXPECT_EQ(android.removeMockRule("first"), "Mock rule removed: first");
    std::thread script([this] {
        std::this_thread::sleep_for(30ms);
        EXPECT_EQ(writtenCommand()["ruleId"], "first") << "not replaced before the script took it";
        scriptTakesCommand();
    });
    EXPECT_EQ(android.removeMockRule("second"), "Mock rule removed: second");
    // Joined before the file is read, so the thread cannot still be removing it, and because
    // destroying a running std::thread ends the program.
    script.join();
    EXPECT_EQ(writtenCommand()["ruleId"], "second");
}

// A command nobody takes (the script is not running, or the file is left from an earlier
// session) must not block every later command: it is replaced, and the log says so.
TEST_F(AndroidCommandsTest, ACommandNobodyTakesIsReplacedAndLogged) {
    struct Case {
        const char* name;
        std::chrono::milliseconds handOverWait;
        std::function<void(const std::filesystem::path&)> leave;
    };
    // The first case has to use up its 200 ms wait. The second sets a full minute, so a wait that
    // ignored the file's age would show as a test that hangs.
    const Case kCases[] = {
        {"not taken within the wait", 200ms,
         [](const std::filesystem::path& file) { writeFile(file, R"({"action":"read_prefs"})"); }},
        {"left from an earlier session, replaced without waiting", 60'000ms,
         [](const std::filesystem::path& file) {
             writeFile(file, R"({"action":"read_prefs"})");
             // Dated an hour back so that the file counts as a leftover; the file just written
             // would look like a command the script may still take.
             std::filesystem::last_write_time(file, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
         }},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Each case has its own home, so neither the command nor the capture file of the previous
        // one can influence it.
        TemporaryDirectory home;
        AndroidCapture capture{runner, clock,
                               {.homeDirectory = home.path(), .commandHandOverWait = c.handOverWait, .commandPollInterval = 5ms}};
        auto file = capture.commandsPath();
        // Needed before the call: without an attached script, removeMockRule refuses and never
        // gets as far as replacing the old command.
        scriptAttached(home.path());
        c.leave(file);
        ::testing::internal::CaptureStderr();
        auto answer = capture.removeMockRule("next");
        auto log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, "Mock rule removed: next");
        EXPECT_EQ(json::Json::parse(readFile(file))["ruleId"], "next");
        // Compares the whole log, so a second line, such as one for a repeated replacement, would
        // fail as well.
        EXPECT_EQ(log, "[sim-bridge] Replacing an Android command that nobody took: " + file.string() + "\n");
    }
}

TEST_F(AndroidCommandsTest, WriteFailuresAreReported) {
    // Puts a folder that is not empty at the path of the commands file, so a file can neither be
    // written there nor renamed over it.
    std::filesystem::create_directories(commandsFile() / "a folder where the file should be");
    EXPECT_TRUE(android.removeMockRule("r").starts_with("Error: could not send the command to the Android capture script: "));
    EXPECT_TRUE(android.readPrefs("prefs").starts_with("Error: could not send the command"));
}

TEST_F(AndroidCommandsTest, TheFolderIsCreatedWhenMissing) {
    // This also deletes the capture file. readPrefs is used because it writes its command even
    // without an attached script, which the rule commands refuse to do.
    std::filesystem::remove_all(dir.path() / ".varnel");
    EXPECT_EQ(android.readPrefs("prefs"), "No SharedPreferences data. Ensure tessik-bridge.py is running.");
    EXPECT_TRUE(std::filesystem::exists(commandsFile()));
}

// Mended: with no capture script attached the rule commands answered "added" and "removed"
// while nobody would ever take them. Now nothing is written and the answer says why.
TEST_F(AndroidCommandsTest, RuleCommandsWithoutTheScriptSaySoAndWriteNothing) {
    const std::string kRun = "\nRun: python3 tessik-bridge.py <package> --serial <serial>";
    // Three ways of not being attached: no capture file, a script that reports itself
    // disconnected, and one that says connected but carries a timestamp of 0.
    const char* kFiles[] = {nullptr, R"({"connected":false})", R"({"connected":true,"timestamp":0})"};
    for (const char* file : kFiles) {
        SCOPED_TRACE(file ? file : "no capture file");
        // Clears the capture file written by SetUp or by the previous round, so the null case
        // really starts without one.
        std::filesystem::remove_all(dir.path() / ".varnel");
        if (file) writeFile(dir.path() / ".varnel/android-capture.json", file);
        clock.advance(std::chrono::hours(1));
        EXPECT_EQ(android.addMockRule(json::Json::parse(R"({"url_pattern":"/a"})")),
                  "Mock rule not added: the Android capture script is not running." + kRun);
        EXPECT_EQ(android.removeMockRule("r"), "Mock rule not removed: the Android capture script is not running." + kRun);
        EXPECT_FALSE(std::filesystem::exists(commandsFile()));
    }
}

// Checks the report made from the capture file, above all its limit of 50 listed entries.
TEST_F(AndroidCommandsTest, PreferencesReport) {
    auto entries = [](int count, const json::Json& entry) {
        json::Json list = json::Json::array();
        for (int i = 0; i < count; ++i) list.push_back(entry);
        return list;
    };
    const json::Json entry = {{"prefsFile", "app"}, {"key", "token"}, {"value", "abc"}, {"type", "String"}};
    std::string fifty = "SharedPreferences (50 entries):";
    for (int i = 0; i < 50; ++i) fifty += "\n  [app] token = abc (String)";
    // Takes the 50 entry lines from the text above, from the first line break on, and puts a new
    // heading before them: 51 entries show 50 lines and "... and 1 more".
    std::string fiftyOne = "SharedPreferences (51 entries):" + fifty.substr(fifty.find('\n')) + "\n  ... and 1 more";

    struct Case {
        const char* name;
        json::Json file;
        std::string answer;
    };
    // A missing key and an empty list give different answers. In the fallback case the value is
    // the number 5, not a string, so it shows as "?" just like the missing file and type.
    const Case kCases[] = {
        {"no entries key", {{"connected", true}}, "No SharedPreferences data. Ensure tessik-bridge.py is running."},
        {"no entries", {{"prefsEntries", json::Json::array()}}, "No SharedPreferences entries found."},
        {"fields fall back to ?", {{"prefsEntries", {{{"key", "n"}, {"value", 5}}}}},
         "SharedPreferences (1 entries):\n  [?] n = ? (?)"},
        {"exactly fifty", {{"prefsEntries", entries(50, entry)}}, fifty},
        {"fifty-one", {{"prefsEntries", entries(51, entry)}}, fiftyOne},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        writeFile(dir.path() / ".varnel/android-capture.json", c.file.dump());
        EXPECT_EQ(android.readPrefs("app"), c.answer);
        // readPrefs writes a command each time; left in place, it would make the next case wait.
        scriptTakesCommand();
    }
}

}  // namespace
}  // namespace tessik::bridges::testing
