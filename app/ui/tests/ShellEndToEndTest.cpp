// The real Varnel on a virtual display, as a new user meets it: a temporary HOME with the
// fake Codex agent, a free TessikMCP port and the real TessikMCP as Varnel's child. The
// onboarding finds Codex; Return (pressed with xdotool) continues, then "Start Testing" brings
// the rest of the start-up (analytics began with the window); a second start hands its link over and the
// confirmation shows it; Return starts the run with the fake agent; an inbox file does the
// same; quitting ends the TessikMCP Varnel started and no other. Killed with SIGKILL, Varnel
// leaves no TessikMCP of its own, and its next start removes what killed writes left.
#include "core/platform/AtomicWriter.h"

#include "varnel/testing/ToolHome.h"

#include "testing/ProcessWatch.h"
#include "testing/UnusedPort.h"

#include "PrintedLines.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <regex>
#include <thread>

namespace varnel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing::ToolHome;

constexpr auto kPatience = 60s;  // generous: the machine may be loaded; ends as soon as it holds

// Codex's events for one short run.
constexpr char kCodexTranscript[] = R"({"events": [
  {"line": {"type": "thread.started", "thread_id": "thread-1"}},
  {"line": {"type": "item.completed", "item": {"id": "i1", "type": "agent_message", "text": "TC1: Hello world [PASS]"}}},
  {"line": {"type": "turn.completed", "usage": {"input_tokens": 10, "output_tokens": 5}}}
], "exitStatus": 0})";

template <typename Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = kPatience) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

class ShellEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through with-display.sh";
        tools.installFakeCodex(kCodexTranscript);
        port = tessik::testing::unusedLoopbackPort();
        // The onboarding not done; runs through the observer provider with Codex.
        std::string defaults = R"({"tessikMCPURL": {"text": "http://localhost:)" + std::to_string(port) +
                               R"("}, "selectedAIProvider": {"text": "httpObserver"}, "selectedToolName": {"text": "Codex"}})";
        ASSERT_TRUE(writeFileAtomically(tools.home() / ".config" / "varnel" / "defaults.json", defaults));
    }

    void TearDown() override {
        if (varnel) varnel->terminate();
        if (witness) witness->terminate();
    }

    std::unique_ptr<tessik::ChildProcess> start(std::vector<std::string> arguments, bool collect) {
        tessik::ChildProcessRequest request;
        request.arguments = std::move(arguments);
        request.environment = tools.environment();
        // The library's own short-lived TessikMCP finds the port taken by ours and serves MCP only.
        request.environment["TESSIK_PORT"] = std::to_string(port);
        request.mergeErrorIntoOutput = true;
        if (collect) {
            request.onOutputLine = [this](std::string_view line) { printedLines.add(line); };
        }
        auto child = tessik::ChildProcess::start(std::move(request));
        EXPECT_TRUE(child) << (child ? "" : child.error().message);
        return child ? std::move(*child) : nullptr;
    }

    bool printed(const std::string& text) const { return printedLines.has(text); }
    std::string output() const { return printedLines.all(); }
    bool analyticsHas(const std::string& event) {
        auto text = readWholeFile(tools.home() / ".varnel" / "analytics.jsonl", 1 << 20);
        return text && text->find("\"" + event + "\"") != std::string::npos;
    }
    int countOf(const std::string& event) {
        auto text = readWholeFile(tools.home() / ".varnel" / "analytics.jsonl", 1 << 20);
        int count = 0;
        for (auto at = text ? text->find("\"" + event + "\"") : std::string::npos; at != std::string::npos;
             at = text->find("\"" + event + "\"", at + 1))
            ++count;
        return count;
    }
    // Return on the focused control of Varnel's window, again every two seconds until
    // `done` holds (the sheet may not have its focus yet when its line is printed).
    template <typename Condition>
    bool pressReturnUntil(Condition done) {
        for (auto deadline = std::chrono::steady_clock::now() + kPatience; std::chrono::steady_clock::now() < deadline;) {
            pressReturn();
            if (eventually(done, 2s)) return true;
        }
        return false;
    }
    void pressReturn() {
        tessik::ProcessRequest request;
        request.arguments = {"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--name", "^Varnel$", "windowfocus", "--sync",
                             "key", "Return"};
        request.timeout = 20s;
        auto result = tessik::runProcess(request);
        ASSERT_TRUE(result && result->succeeded()) << (result ? result->standardError : result.error().message);
    }

    ToolHome tools;
    int port = 0;
    testing::PrintedLines printedLines;
    std::unique_ptr<tessik::ChildProcess> varnel;
    std::unique_ptr<tessik::ChildProcess> witness;
};

TEST_F(ShellEndToEndTest, ANewUserStartsTestingHandsALinkOverConfirmsAndTheRunBeginsThenTheInboxThenQuit) {
    // Another TessikMCP of this user, which quitting Varnel must leave alone.
    tessik::ChildProcessRequest other;
    other.arguments = {VARNEL_TESSIKMCP_PATH};
    other.environment = {{"TESSIK_PORT", std::to_string(tessik::testing::unusedLoopbackPort())}};
    auto witnessStart = tessik::ChildProcess::start(std::move(other));
    ASSERT_TRUE(witnessStart);
    witness = std::move(*witnessStart);

    varnel = start({VARNEL_PATH}, true);
    ASSERT_TRUE(varnel);
    std::regex started(R"(\[Varnel\] TessikMCP server started \(PID (\d+)\) on port (\d+))");
    ASSERT_TRUE(eventually([&] { return printed("[Varnel] First frame"); })) << output();
    std::smatch match;
    std::string all = output();
    ASSERT_TRUE(std::regex_search(all, match, started)) << all;
    pid_t server = std::stoi(match[1]);
    EXPECT_EQ(std::stoi(match[2]), port);
    EXPECT_TRUE(tessik::testing::isRunning(server));
    // The onboarding: analytics started with the window; the rest of the start-up waits for
    // the canvas.
    ASSERT_TRUE(eventually([&] { return analyticsHas("app.launched"); })) << output();
    EXPECT_FALSE(printed("[Varnel] Fetched from TessikMCP"));

    // Continue (Codex was found), then "Start Testing"; the flows are fetched from a
    // TessikMCP of our own over standard I/O.
    ASSERT_TRUE(pressReturnUntil([&] { return printed("[Varnel] Fetched from TessikMCP: 0 flows, "); })) << output();
    EXPECT_EQ(countOf("app.launched"), 1);
    EXPECT_EQ(countOf("app.onboarding.completed"), 1);

    // A second start hands its link over and ends.
    tessik::ProcessRequest second;
    second.arguments = {VARNEL_PATH, "--url", "varnel://run?prompt=Hello%20world&autorun=1"};
    second.environment = tools.environment();
    second.timeout = 30s;
    auto handed = tessik::runProcess(second);
    ASSERT_TRUE(handed);
    EXPECT_TRUE(handed->succeeded()) << handed->standardOutput << handed->standardError;
    EXPECT_NE(handed->standardOutput.find("[Varnel] Handed the link to the running Varnel"), std::string::npos);
    ASSERT_TRUE(eventually([&] {
        return printed("[Varnel] Asking before running the plan from Link: varnel://run?prompt=Hello%20world&autorun=1");
    })) << output();
    EXPECT_TRUE(tools.calls("codex").empty());

    ASSERT_TRUE(pressReturnUntil([&] { return !tools.calls("codex").empty(); })) << output();  // "Run Test"
    EXPECT_EQ(tools.calls("codex")[0].back(), "Hello world");
    ASSERT_TRUE(eventually([&] { return countOf("test.completed") + countOf("test.stopped") >= 1; })) << output();

    // The inbox is watched: a file written now asks the same way.
    ASSERT_TRUE(writeFileAtomically(tools.home() / ".varnel" / "inbox", R"({"prompt": "From the inbox", "autorun": true})"));
    ASSERT_TRUE(eventually([&] { return printed("[Varnel] Asking before running the plan from Inbox file: "); }))
        << output();
    EXPECT_FALSE(fs::exists(tools.home() / ".varnel" / "inbox"));
    ASSERT_TRUE(pressReturnUntil([&] { return tools.calls("codex").size() == 2; })) << output();
    EXPECT_EQ(tools.calls("codex")[1].back(), "From the inbox");

    // Quit: our TessikMCP ends with Varnel, the other one stays.
    varnel->signalGroup(SIGTERM);
    ASSERT_TRUE(varnel->wait(30s));
    EXPECT_EQ(varnel->exitStatus(), 0) << output();
    EXPECT_TRUE(tessik::testing::processEnds(server, 10s));
    EXPECT_TRUE(witness->isRunning());
}

TEST_F(ShellEndToEndTest, KilledItLeavesNoTessikMCPOfItsOwnAndTheNextStartRemovesWhatKilledWritesLeft) {
    // What writes cut short by a kill leave beside the history and the settings.
    const fs::path left[] = {tools.home() / ".varnel" / "test_history.json.tmp-Ab12Cd",
                             tools.home() / ".config" / "varnel" / "defaults.json.tmp-Zz9Yx8"};
    for (const auto& file : left) ASSERT_TRUE(writeFileAtomically(file, "{\"half"));

    varnel = start({VARNEL_PATH}, true);
    ASSERT_TRUE(varnel);
    ASSERT_TRUE(eventually([&] { return printed("[Varnel] First frame"); })) << output();
    std::smatch match;
    std::string all = output();
    ASSERT_TRUE(std::regex_search(all, match, std::regex(R"(\[Varnel\] TessikMCP server started \(PID (\d+)\))"))) << all;
    pid_t server = std::stoi(match[1]);
    for (const auto& file : left) EXPECT_FALSE(fs::exists(file)) << file;

    ::kill(varnel->pid(), SIGKILL);
    ASSERT_TRUE(varnel->wait(10s));
    EXPECT_TRUE(tessik::testing::processEnds(server, 1s)) << "TessikMCP outlived the Varnel that started it";
}

}  // namespace
}  // namespace varnel
