/*
 * Drives FixRunner against a scripted fake Claude Code and real shell commands, and compares the
 * lines it says one by one. A test usually stores a transcript for the fake agent, runs one
 * operation with the recording console as its output and takes the lines collected. The parser is
 * tested on its own with a table of answers. Cancelling, time limits and destruction are tested
 * with children that would run for 30 seconds, so finishing well before that shows they were
 * ended.
 */
#include "core/fix/FixRunner.h"

#include "FixTestSupport.h"

#include "varnel/testing/ToolHome.h"

#include "common/JsonCoding.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

namespace varnel {
namespace {

using namespace std::chrono_literals;
using testing::ScopedEnvironment;
using testing::ToolHome;
using testing::Lines;
using testing::assistant;
using testing::toolUse;
using tessik::json::Json;

Json text(const std::string& value) { return testing::textBlock(value); }
Json result(Json value) { return testing::resultEvent(std::move(value)); }

// Builds the script the fake agent plays back: each event is wrapped as {"line": ...}, and the
// exit status is the one the agent ends with.
std::string transcript(const std::vector<Json>& lines, int exitStatus = 0) {
    Json events = Json::array();
    for (const auto& line : lines) events.push_back({{"line", line}});
    return Json{{"events", events}, {"exitStatus", exitStatus}}.dump();
}

// Repeats a two-byte character, so cuts are checked in characters, not bytes.
std::string accents(std::size_t count) {
    std::string out;
    for (std::size_t i = 0; i < count; ++i) out += "é";
    return out;
}

// The order of the members matters: the environment is made from the tool home and so has to come
// after it, and is undone before the tool home goes away.
class FixRunnerTest : public ::testing::Test {
protected:
    static FixRunnerOptions options() { return testing::shortLimits(5s); }
    FixOutput collect() { return console.output(); }
    // Empties the console as well, so a test can check the lines of each operation separately.
    Lines taken() { return console.take(); }

    ToolHome tools;
    ScopedEnvironment environment{tools.environment()};
    std::string claude = tools.installFakeAgent().string();
    testing::RecordedConsole console;
};

TEST(FixRunnerParseTest, AnswersToProposals) {
    struct Case {
        const char* name;
        std::string answer;
        std::vector<std::pair<std::string, std::string>> proposals;  // command, description
        bool warns;
    };
    // The second object has no description, so its command is expected in that place.
    const std::string array = R"([{"command":"brew install node","description":"Install Node"},{"command":"npm -v"}])";
    const std::vector<std::pair<std::string, std::string>> both = {{"brew install node", "Install Node"},
                                                                   {"npm -v", "npm -v"}};
    // The first three answers hold the same array, bare, fenced and within prose, and must give
    // the same proposals. An empty array or objects without a usable command give none and no
    // warning, because the array itself was read. One string among the objects spoils the whole
    // array, although its first entry would do.
    const Case cases[] = {
        {"plain array", "  \n" + array + "\n", both, false},
        {"fenced", "```json\n" + array + "\n```", both, false},
        {"text around", "Here is the plan:\n" + array + "\nRun them in order.", both, false},
        {"two arrays", R"([{"command":"a"}] and then [{"command":"b"}])", {}, true},
        {"empty array", "[]", {}, false},
        {"no object has a command", R"([{"description":"x"},{"command":5}])", {}, false},
        {"] before [", "] oops [", {}, true},
        {"a string element", R"([{"command":"a"}, "b"])", {}, true},
        {"no brackets", "I could not find anything to fix.", {}, true},
        {"nested past the depth limit", std::string(600, '[') + std::string(600, ']'), {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lines warnings;
        auto proposals = FixRunner::parseProposedCommands(c.answer, [&](const std::string& l) { warnings.push_back(l); });
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& p : proposals) {
            EXPECT_TRUE(p.approved);
            got.emplace_back(p.command, p.description);
        }
        EXPECT_EQ(got, c.proposals);
        EXPECT_EQ(warnings, c.warns ? Lines{"[warn] Could not parse commands from Claude's response"} : Lines{});
    }
    // Also shows that an empty callback is accepted. The ids have to differ even within one
    // answer, as each proposal draws its own.
    auto twice = FixRunner::parseProposedCommands(array + array.substr(0, 0), nullptr);
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_NE(twice[0].id, twice[1].id);
}

TEST_F(FixRunnerTest, PlanningStreamRelaysAndKeepsTheLastAnswer) {
    struct Case {
        const char* name;
        std::vector<Json> events;
        Lines expected;
        std::size_t proposals;
    };
    // In the first case 250 characters are cut to 200, empty text still gives a bare "[claude] "
    // line, the tool result gives none, and the second result replaces the "[]" before it, hence
    // one proposal. In the second case the number 42 is no text and wipes out the usable answer
    // before it. In the third, a JSON string and an empty array are valid JSON but not events.
    const Case cases[] = {
        {"text cut to 200 characters, empty text, tool names, the later result counts",
         {assistant({text(accents(250)), text(""), toolUse("Bash", {{"command", "which brew"}})}),
          Json{{"type", "tool_result"}, {"tool_name", "Bash"}, {"content", "/opt/homebrew/bin/brew"}},
          result("[]"), result(R"([{"command":"true"}])")},
         {"[plan] Asking Claude to analyze the issue...", "[claude] " + accents(200), "[claude] ", "[tool] Bash"},
         1},
        {"a final result that is not text leaves no answer",
         {result(R"([{"command":"true"}])"), result(42)},
         {"[plan] Asking Claude to analyze the issue...", "[error] No response from Claude"},
         0},
        {"no result at all, lines that are not objects skipped",
         {Json("not json"), Json::array(), assistant({text("Looking")})},
         {"[plan] Asking Claude to analyze the issue...", "[claude] Looking", "[error] No response from Claude"},
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tools.setAgentTranscript(transcript(c.events, 1));  // planning ignores the exit status
        FixRunner runner(options());
        auto proposals = runner.planFix(claude, "Node.js is missing", collect());
        EXPECT_EQ(taken(), c.expected);
        EXPECT_EQ(proposals.size(), c.proposals);
    }
}

TEST_F(FixRunnerTest, PlanningRunsReadOnlyInTheVarnelFolder) {
    tools.setAgentTranscript(transcript({result("[]")}));
    FixRunner runner(options());
    runner.planFix(claude, "No simulator", collect());
    // The fake agent records the arguments of each call, so the flags are checked as they reached
    // the process.
    auto calls = tools.calls("claude");
    ASSERT_EQ(calls.size(), 1u);
    // Deviation: the planning run may not change the machine, so permissions stay on.
    EXPECT_EQ(std::count(calls[0].begin(), calls[0].end(), "--dangerously-skip-permissions"), 0);
    EXPECT_EQ(calls[0].at(5), "--max-turns");
    EXPECT_EQ(calls[0].at(6), "5");
    // The folder is expected after the run because runClaude asks for the scratch folder before it
    // starts the agent there.
    EXPECT_TRUE(std::filesystem::is_directory(tools.home() / "tmp" / "varnel"));
}

TEST_F(FixRunnerTest, AutoApproveStreamRelaysWhatClaudeDoes) {
    // Ten pieces go in and six lines come out. The empty text, the tool use without a name, the
    // result whose content is an array and the final 7, which is not text, leave no line.
    tools.setAgentTranscript(transcript(
        {assistant({text(""), text("Installing Node.\nThen the CLI."), toolUse("Bash", {{"command", std::string(150, 'x')}}),
                    toolUse("Read", Json::object()), Json{{"type", "tool_use"}, {"input", {{"command", "no name"}}}}}),
         Json{{"type", "tool_result"}, {"tool_name", "Bash"}, {"content", accents(250)}},
         Json{{"type", "tool_result"}, {"content", "done"}},
         Json{{"type", "tool_result"}, {"tool_name", "Bash"}, {"content", Json::array({1})}},
         result(std::string(400, 'r')), result(7)}));
    FixRunner runner(options());
    EXPECT_TRUE(runner.runAutoApprove(claude, "Fix it", collect()));
    // Text with a line break goes out as one unsplit line. The cuts are 120 characters for a
    // command, 200 for a tool result and 300 for the final answer.
    EXPECT_EQ(taken(), (Lines{"Installing Node.\nThen the CLI.", "[tool] Bash: " + std::string(120, 'x'), "[tool] Read: ",
                              "[result] Bash: " + accents(200), "[result] : done", "[done] " + std::string(300, 'r')}));
    auto calls = tools.calls("claude");
    ASSERT_EQ(calls.size(), 1u);
    // The permission flag stands where planning has "--max-turns", which moves the turn count from
    // position 6 to 7.
    EXPECT_EQ(calls[0].at(5), "--dangerously-skip-permissions");
    EXPECT_EQ(calls[0].at(7), "15");

    // Status 3 makes the run fail although a final answer arrived: here the status decides, not
    // the answer.
    tools.setAgentTranscript(transcript({result("gave up")}, 3));
    FixRunner failing(options());
    EXPECT_FALSE(failing.runAutoApprove(claude, "Fix it", collect()));
    EXPECT_EQ(taken(), Lines{"[done] gave up"}) << "no line reports the exit status";
}

TEST_F(FixRunnerTest, AMissingClaudeIsReportedInBothModes) {
    std::string missing = (tools.home() / "nowhere" / "claude").string();
    FixRunner runner(options());
    EXPECT_TRUE(runner.planFix(missing, "x", collect()).empty());
    auto planning = taken();
    ASSERT_EQ(planning.size(), 2u);
    EXPECT_EQ(planning[0], "[plan] Asking Claude to analyze the issue...");
    // The system's message is not spelled out; the test asks only for the prefix and for some text
    // after it.
    EXPECT_EQ(planning[1].rfind("[error] Failed to launch: ", 0), 0u) << planning[1];
    EXPECT_GT(planning[1].size(), std::string("[error] Failed to launch: ").size());

    EXPECT_FALSE(runner.runAutoApprove(missing, "x", collect()));
    auto fixing = taken();
    ASSERT_EQ(fixing.size(), 1u);
    // Both modes have to report the same cause, so the expected line is built from the planning
    // one with its longer prefix removed. Auto-approve announces nothing first, hence a single
    // line.
    EXPECT_EQ(fixing[0], "[error] " + planning[1].substr(std::string("[error] Failed to launch: ").size()));
}

// Leaves the id at its random default, as no test here depends on it.
ProposedCommand proposal(const std::string& command, const std::string& description, bool approved = true) {
    ProposedCommand record;
    record.command = command;
    record.description = description;
    record.approved = approved;
    return record;
}

TEST_F(FixRunnerTest, ExecutesOnlyTheApprovedCommandsCountingThem) {
    FixRunner runner(options());
    // Three of the five are approved, so the count runs to 3 and skips the others. The printf
    // prints only white space, which is trimmed to nothing and gives no "[output]" line. The last
    // command writes to standard error, which has to show up like ordinary output.
    EXPECT_TRUE(runner.executeCommands({proposal("echo one", "First"), proposal("touch skipped1", "Off", false),
                                        proposal("printf '  \\n\\t '", "Blank"), proposal("touch skipped2", "Off", false),
                                        proposal("echo three >&2", "Third")},
                                       collect()));
    EXPECT_EQ(taken(), (Lines{"[run 1/3] echo one", "[output] one", "[ok] First", "[run 2/3] printf '  \\n\\t '",
                              "[ok] Blank", "[run 3/3] echo three >&2", "[output] three", "[ok] Third",
                              "[done] All commands succeeded"}));
    EXPECT_FALSE(std::filesystem::exists("skipped1"));

    // With nothing approved the result is true, and no command is started.
    EXPECT_TRUE(runner.executeCommands({proposal("touch nothing", "Off", false)}, collect()));
    EXPECT_EQ(taken(), Lines{"[skip] No commands approved"});
}

TEST_F(FixRunnerTest, OutputIsCutAndAFailureShowsItsEnd) {
    FixRunner runner(options());
    // The first command shows the start of its output, 300 of 1000 characters. The second prints
    // 600 b and then 300 c and fails, so its last 300 characters are all c; taking the start would
    // give b. The third prints nothing and gets only its "[fail]" line. The fourth shows that a
    // failure does not hold up the rest.
    EXPECT_FALSE(runner.executeCommands(
        {proposal("printf 'a%.0s' {1..1000}", "Long"),
         proposal("printf 'b%.0s' {1..600}; printf 'c%.0s' {1..300}; exit 4", "Fails"),
         proposal("exit 1", "Silent"), proposal("echo after", "Still runs")},
        collect()));
    EXPECT_EQ(taken(), (Lines{"[run 1/4] printf 'a%.0s' {1..1000}", "[output] " + std::string(300, 'a'), "[ok] Long",
                              "[run 2/4] printf 'b%.0s' {1..600}; printf 'c%.0s' {1..300}; exit 4",
                              "[output] " + std::string(300, 'c'),
                              "[fail] printf 'b%.0s' {1..600}; printf 'c%.0s' {1..300}; exit 4", "[run 3/4] exit 1",
                              "[fail] exit 1", "[run 4/4] echo after", "[output] after", "[ok] Still runs",
                              "[done] Some commands failed"}));
}

TEST_F(FixRunnerTest, ACommandPastItsLimitIsEndedWithItsGroup) {
    // Time for the shell to start the sleeper first, even on a loaded machine (at 300 ms many
    // runs under load ended it before), and far below its half a minute.
    FixRunner runner(testing::shortLimits(5s));
    auto pidFile = tools.home() / "sleeper.pid";
    auto started = std::chrono::steady_clock::now();
    // The shell puts the sleeper in the background, notes its process id and waits, so only the
    // time limit can end it early. Ending just the shell would leave the sleeper alive.
    EXPECT_FALSE(runner.executeCommands({proposal("sleep 30 & echo $! > " + pidFile.string() + "; wait", "Sleeps")},
                                        collect()));
    // Below the sleeper's 30 seconds, so a pass means the limit struck and not that the sleep ran
    // out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    auto got = taken();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1], "[fail] sleep 30 & echo $! > " + pidFile.string() + "; wait");
    EXPECT_EQ(got[2], "[done] Some commands failed");
    pid_t sleeper = 0;
    std::ifstream(pidFile) >> sleeper;
    ASSERT_GT(sleeper, 0);
    // Signal 0 delivers nothing and only asks whether the process exists. An ended orphan stays
    // visible until it is reaped, so the test allows up to 200 * 10 ms = 2 s.
    for (int i = 0; i < 200 && ::kill(sleeper, 0) == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_NE(::kill(sleeper, 0), 0) << "the command's background child was ended too";
}

TEST_F(FixRunnerTest, CancelStopsTheCommandAndTheRestAsStopped) {
    FixRunner runner(options());
    std::thread canceller([&] {
        // Waits up to 500 * 5 ms = 2.5 s for the "[run 1/2]" line, so the cancel lands after the
        // command was announced. taken() removes that line, which is why only the stopped line is
        // left to compare below.
        for (int i = 0; i < 500 && taken().empty(); ++i) std::this_thread::sleep_for(5ms);
        runner.cancel();
    });
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(runner.executeCommands({proposal("sleep 30", "Sleeps"), proposal("touch later", "Later")}, collect()));
    canceller.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(taken(), Lines{FixRunner::kStoppedLine});
    EXPECT_FALSE(std::filesystem::exists("later"));
    EXPECT_TRUE(runner.isStopped());
    EXPECT_TRUE(runner.planFix(claude, "x", collect()).empty()) << "a stopped fix starts nothing more";
    EXPECT_EQ(taken(), Lines{FixRunner::kStoppedLine});
    // The later planFix must return before it launches anything, so the fake agent has recorded no
    // call.
    EXPECT_TRUE(tools.calls("claude").empty());
}

TEST_F(FixRunnerTest, ReleasingTheRunnerEndsItsRun) {
    // The second event comes 30 seconds after the first, so within this test only the runner's
    // destructor can end the run.
    tools.setAgentTranscript(
        R"({"events": [{"line": {"type": "assistant", "message": {"content": [{"type": "text", "text": "Working"}]}}},
                       {"delayMs": 30000, "line": {"type": "result", "result": "done"}}]})");
    auto runner = std::make_unique<FixRunner>(options());
    // Starts as true, so the false expected below can only have come from the worker.
    std::atomic<bool> fixed{true};
    std::thread worker([&] { fixed = runner->runAutoApprove(claude, "Fix it", collect()); });
    // Once a line has appeared, the operation is certainly counted as running, and the destructor
    // has something to wait for. isEmpty() leaves the line in place for the comparison at the end.
    for (int i = 0; i < 1000 && console.isEmpty(); ++i) std::this_thread::sleep_for(5ms);
    auto started = std::chrono::steady_clock::now();
    runner.reset();  // waits for the run to end
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    // Joined before the result is read, so the worker has stored it by then.
    worker.join();
    EXPECT_FALSE(fixed);
    EXPECT_EQ(taken(), (Lines{"Working", FixRunner::kStoppedLine}));
}

TEST_F(FixRunnerTest, AClaudeRunPastItsLimitIsEnded) {
    // The late answer "[]" would be a valid one, so the error expected below comes from the limit
    // and not from a bad answer.
    tools.setAgentTranscript(
        R"({"events": [{"line": {"type": "assistant", "message": {"content": [{"type": "text", "text": "Thinking"}]}}},
                       {"delayMs": 30000, "line": {"type": "result", "result": "[]"}}]})");
    auto limited = options();
    // Half a second, which the message rounds up to "1 s".
    limited.limits.planning = 500ms;
    FixRunner runner(limited);
    auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(runner.planFix(claude, "x", collect()).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    EXPECT_EQ(taken(), (Lines{"[plan] Asking Claude to analyze the issue...", "[claude] Thinking",
                              "[error] Claude did not finish within 1 s and was stopped"}));
}

TEST_F(FixRunnerTest, EveryLineGoesToAPrivateTranscript) {
    tools.setAgentTranscript(transcript({assistant({text("Checking")}), result(R"([{"command":"echo hi"}])")}));
    FixRunner runner(options());
    auto proposals = runner.planFix(claude, "x", collect());
    // Uses the runner that made the plan, so the lines of both operations are expected in one
    // file, in the order they were said.
    runner.executeCommands(proposals, collect());
    auto path = runner.transcriptPath();
    ASSERT_TRUE(path);
    EXPECT_EQ(path->parent_path(), tools.home() / ".varnel" / "logs");
    struct stat info{};
    ASSERT_EQ(::stat(path->c_str(), &info), 0);
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream in(*path);
    std::string content((std::istreambuf_iterator<char>(in)), {});
    // The proposal had no description, so "[ok]" repeats the command. Each line ends with the
    // break that the transcript adds.
    EXPECT_EQ(content,
              "[plan] Asking Claude to analyze the issue...\n[claude] Checking\n[run 1/1] echo hi\n[output] hi\n"
              "[ok] echo hi\n[done] All commands succeeded\n");
}

}  // namespace
}  // namespace varnel
