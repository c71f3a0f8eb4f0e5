#include "core/agent/DirectAPIRunner.h"
#include "core/agent/FakeRunner.h"
#include "core/agent/HTTPObserverRunner.h"
#include "core/platform/Sleeper.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <utility>
#include <vector>

namespace varnel {
namespace {

using namespace std::chrono_literals;

TEST(AgentErrors, UserFacingTexts) {
    using R = AgentRunnerError::Kind;
    using A = AgentError::Kind;
    const std::vector<std::pair<std::string, std::string>> cases{
        {AgentRunnerError(R::apiError, "HTTP 529 overloaded").what(), "HTTP 529 overloaded"},
        {AgentRunnerError(R::apiError, "").what(), ""},
        {AgentRunnerError(R::noClaudeCLI).what(), "Claude CLI not found. Install or set path in Settings."},
        {AgentRunnerError(R::noAPIKey).what(), "Anthropic API key required. Set it in Settings."},
        {AgentRunnerError(R::noTessikMCP).what(), "TessikMCP not reachable at the configured URL."},
        {AgentRunnerError(R::noUSBDevice).what(), "No USB device detected."},
        {AgentRunnerError(R::cancelled).what(), "Test cancelled."},
        // Added so a missing Codex tool is not reported as a missing Claude tool.
        {AgentRunnerError(R::noCodexCLI).what(),
         "Codex CLI not found. Install it (npm install -g @openai/codex) or set the path in Settings."},
        {AgentError(A::processLaunchFailed, "Permission denied").what(), "Failed to launch claude: Permission denied"},
        // Lower-case "claude CLI" here, unlike the runner error's "Claude CLI".
        {AgentError(A::claudeNotFound).what(),
         "claude CLI not found. Install it (npm install -g @anthropic-ai/claude-code) or set the path in Settings."},
        {AgentError(A::noUSBDevice).what(), "No USB device detected. Connect your iPhone via USB and try again."},
        // Added so an Android run without a package is not reported as a missing USB device.
        {AgentError(A::noPackageName).what(),
         "No Android app selected. Choose the app's package in the device panel and try again."},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(text, expected);
}

// An HTTP client on a machine whose libcurl cannot be loaded.
class UnavailableHttp final : public HttpClient {
public:
    tessik::Result<HttpResponse> send(const HttpRequest&) override {
        return tessik::Error{"unavailable", "libcurl could not be loaded: libcurl.so.4: cannot open shared object file"};
    }
};

// Mended: without libcurl the runners that reach TessikMCP over HTTP said "TessikMCP is not
// running ... npx tessik-mcp" while Varnel's own TessikMCP ran; they say the real cause.
TEST(AgentErrors, RunnersThatCannotSendHttpSayWhyNotThatTessikMCPIsDown) {
    UnavailableHttp http;
    class NoWait final : public Sleeper {
        void sleep(std::chrono::milliseconds) override {}
    } noWait;
    const std::pair<const char*, std::shared_ptr<AgentRunner>> runners[] = {
        {"the observer", std::make_shared<HTTPObserverRunner>("http://localhost:8686", HTTPObserverRunner::Services{http, noWait})},
        {"the Messages API runner", std::make_shared<DirectAPIRunner>("sk-ant-x", "http://localhost:8686", DirectAPIRunner::Services{http})},
    };
    const std::string cause = "libcurl could not be loaded: libcurl.so.4: cannot open shared object file";
    for (const auto& [name, runner] : runners) {
        SCOPED_TRACE(name);
        std::vector<FeedItem> items;
        try {
            runner->run(TestConfig{}, [&](FeedItem item) { items.push_back(std::move(item)); });
            ADD_FAILURE() << "the run went on";
        } catch (const AgentRunnerError& error) {
            EXPECT_EQ(std::string(error.what()), "Varnel cannot send HTTP requests: " + cause);
        }
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0].type(), FeedItemType::error);
        EXPECT_EQ(items[0].title(), "Varnel cannot send HTTP requests");
        EXPECT_EQ(items[0].detail(), cause + "\n\nVarnel reaches TessikMCP and the Messages API through libcurl: "
                                             "install it (Debian: libcurl4) and start Varnel again.");
    }
}

TEST(Transcript, ParsesItemsDelaysAndAFinalError) {
    auto script = parseTranscript(
        "{\"type\":\"agentText\",\"title\":\"Agent\",\"detail\":\"TC1: a\"}\n\n"
        "{\"type\":\"screenshot\",\"title\":\"Screenshot\",\"image\":\"aW1n\",\"delay_ms\":5}\n"
        "{\"error\":\"Rate limited\"}\n");
    ASSERT_TRUE(script) << script.error().message;
    ASSERT_EQ(script.value().steps.size(), 2u);
    EXPECT_EQ(script.value().steps[1].delay, 5ms);
    EXPECT_EQ(script.value().steps[1].item.imageBase64, "aW1n");
    EXPECT_EQ(script.value().steps[1].item.detail(), std::nullopt);
    EXPECT_TRUE(script.value().error);
}

TEST(Transcript, BadLinesAreNamed) {
    const std::pair<const char*, const char*> cases[] = {
        {"{\"type\":\"agentText\"}\nnot json", "line 2: "},
        {"[1]", "line 1: not a JSON object"},
        {"{\"type\":\"shout\"}", "line 1: unknown item type"},
        {"{\"type\":\"setup\",\"delay_ms\":-1}", "line 1: \"delay_ms\""},
        {"{\"type\":\"setup\",\"title\":5}", "line 1: \"title\" is not text"},
        {"{\"error\":\"x\"}\n{\"type\":\"setup\"}", "line 2: nothing may follow an error line"},
    };
    for (auto [text, start] : cases) {
        SCOPED_TRACE(text);
        auto script = parseTranscript(text);
        ASSERT_FALSE(script);
        EXPECT_TRUE(script.error().message.starts_with(start)) << script.error().message;
    }
    EXPECT_FALSE(parseTranscript("{\"a\":" + std::string(600, '[') + std::string(600, ']') + "}"));
}

TEST(FakeRunner, CancelStopsTheScriptAndSkipsTheError) {
    RunScript script;
    script.steps.push_back({0ms, FeedItem(FeedItemType::setup, "first")});
    script.steps.push_back({10s, FeedItem(FeedItemType::setup, "never")});
    script.error = std::make_exception_ptr(AgentRunnerError(AgentRunnerError::Kind::noAPIKey));
    FakeRunner runner(script);
    std::vector<std::string> seen;
    std::promise<void> first;
    std::thread run([&] {
        runner.run({}, [&](FeedItem item) {
            seen.push_back(item.title());
            first.set_value();
        });
    });
    ASSERT_EQ(first.get_future().wait_for(5s), std::future_status::ready);
    runner.cancel();
    runner.cancel();
    run.join();
    EXPECT_EQ(seen, std::vector<std::string>{"first"});
    EXPECT_EQ(runner.cancelCount(), 2u);

    FakeRunner throwing(RunScript{{}, script.error, false});
    EXPECT_THROW(throwing.run({}, [](FeedItem) {}), AgentRunnerError);
}

}  // namespace
}  // namespace varnel
