/*
 * Checks the texts of the runner and agent errors, the parser that turns a JSON-lines transcript
 * into a run script, and the fake runner that plays such a script. A script holds feed items, each
 * with a delay before it, and an optional error to end on. The parser reports a bad line through
 * its result, while the runner hands items to a callback and throws the script's error.
 */
#include "core/agent/FakeRunner.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace varnel {
namespace {

using namespace std::chrono_literals;

TEST(AgentErrors, UserFacingTexts) {
    using R = AgentRunnerError::Kind;
    using A = AgentError::Kind;
    // The given detail is the whole text for an API error, but follows a fixed prefix for a failed
    // launch below.
    EXPECT_STREQ(AgentRunnerError(R::apiError, "HTTP 529 overloaded").what(), "HTTP 529 overloaded");
    EXPECT_STREQ(AgentRunnerError(R::noClaudeCLI).what(), "Claude CLI not found. Install or set path in Settings.");
    EXPECT_STREQ(AgentRunnerError(R::noAPIKey).what(), "Anthropic API key required. Set it in Settings.");
    EXPECT_STREQ(AgentRunnerError(R::noTessikMCP).what(), "TessikMCP not reachable at the configured URL.");
    EXPECT_STREQ(AgentRunnerError(R::noUSBDevice).what(), "No USB device detected.");
    EXPECT_STREQ(AgentRunnerError(R::cancelled).what(), "Test cancelled.");
    EXPECT_STREQ(AgentError(A::processLaunchFailed, "Permission denied").what(),
                 "Failed to launch claude: Permission denied");
    EXPECT_STREQ(AgentError(A::claudeNotFound).what(),
                 "claude CLI not found. Install it (npm install -g @anthropic-ai/claude-code) or set the path in Settings.");
    EXPECT_STREQ(AgentError(A::noUSBDevice).what(), "No USB device detected. Connect your iPhone via USB and try again.");
}

TEST(Transcript, ParsesItemsDelaysAndAFinalError) {
    auto script = parseTranscript(
        "{\"type\":\"agentText\",\"title\":\"Agent\",\"detail\":\"TC1: a\"}\n\n"
        "{\"type\":\"screenshot\",\"title\":\"Screenshot\",\"image\":\"aW1n\",\"delay_ms\":5}\n"
        "{\"error\":\"Rate limited\"}\n");
    ASSERT_TRUE(script) << script.error().message;
    // The blank line and the closing error line add no step.
    ASSERT_EQ(script.value().steps.size(), 2u);
    EXPECT_EQ(script.value().steps[1].delay, 5ms);
    EXPECT_EQ(script.value().steps[1].item.imageBase64, "aW1n");
    EXPECT_EQ(script.value().steps[1].item.detail(), std::nullopt);
    EXPECT_TRUE(script.value().error);
}

TEST(Transcript, BadLinesAreNamed) {
    // Lines count from 1, and an item without a title is accepted: the first case fails at its
    // second line.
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
    // 600 arrays deep with balanced brackets, so the text isn't cut short; the parser has to
    // return a failure.
    EXPECT_FALSE(parseTranscript("{\"a\":" + std::string(600, '[') + std::string(600, ']') + "}"));
}

TEST(FakeRunner, CancelStopsTheScriptAndSkipsTheError) {
    RunScript script;
    script.steps.push_back({0ms, FeedItem(FeedItemType::setup, "first")});
    // The delay leaves time to cancel before this item; delivering it would also set the promise
    // twice, which throws.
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
    // `seen` is filled on the other thread, so it is read only after the join. An error thrown by
    // the cancelled run would escape that thread and end the process.
    run.join();
    EXPECT_EQ(seen, std::vector<std::string>{"first"});
    EXPECT_EQ(runner.cancelCount(), 2u);

    // The same error without a cancel does reach the caller.
    FakeRunner throwing(RunScript{{}, script.error, false});
    EXPECT_THROW(throwing.run({}, [](FeedItem) {}), AgentRunnerError);
}

}  // namespace
}  // namespace varnel
