// The Messages API runner and the observer against the real TessikMCP HTTP API on a free
// port, with the sample app and its probe in the stand-in simulator, each test in its own
// temporary HOME. The Messages API is scripted; the app talks to a loopback shop API.

#include "core/agent/DirectAPIRunner.h"
#include "core/agent/HTTPObserverRunner.h"
#include "core/mcp/MCPService.h"

#include "ShopApiStandIn.h"
#include "SimulatorSession.h"
#include "varnel/testing/ScriptedServer.h"

#include "common/Base64.h"
#include "common/Process.h"
#include "testing/UnusedPort.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

namespace varnel {
namespace {

using namespace std::chrono_literals;
using tessik::json::Json;
using tessik::simulator::testing::SimulatorSession;

// Starts the whole chain for each test: shop API, simulator, sample app, then TessikMCP. A fatal
// failure in SetUp skips the test body, but TearDown still runs.
class RunnersEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto udid = session_.firstDeviceUdid();
        ASSERT_TRUE(udid.has_value());
        ASSERT_EQ(session_.boot(*udid).exitStatus, 0);
        ASSERT_EQ(session_.installSampleApp().exitStatus, 0);
        // simctl hands variables prefixed with SIMCTL_CHILD_ to the launched app without the
        // prefix, so the app sees SAMPLE_API_URL and talks to the loopback shop.
        auto launched = session_.launchSampleApp({{"SIMCTL_CHILD_SAMPLE_API_URL", shopApi_.url("")}});
        ASSERT_EQ(launched.exitStatus, 0) << launched.standardError;
        udid_ = *udid;

        // The same port number goes into `tessikURL_` for the runners and into TESSIK_PORT for the
        // server; the two must agree.
        int port = tessik::testing::unusedLoopbackPort();
        tessikURL_ = "http://127.0.0.1:" + std::to_string(port);
        auto environment = session_.environment();
        // Varnel and the TessikMCP it starts share the user's private folder, where the
        // runners read the HTTP API's token.
        sharedFolder_ = std::make_unique<tessik::simulator::testing::ScopedEnvironment>(
            tessik::simulator::testing::Environment{{"TESSIK_TMP_DIR", environment.at("TESSIK_TMP_DIR")}});
        environment["TESSIK_PORT"] = std::to_string(port);
        auto server = tessik::ChildProcess::start({.arguments = {VARNEL_TESSIKMCP},
                                                   .environment = environment,
                                                   .workingDirectory = session_.home()});
        ASSERT_TRUE(server) << server.error().message;
        server_ = std::move(server.value());
        // The server process being up is not enough: the tests need the app's probe connected to
        // it before they use its tools.
        ASSERT_TRUE(waitForProbeConnection());
    }

    void TearDown() override {
        // Null when SetUp failed before the server was started.
        if (server_) server_->terminate();
    }

    // Asks /status until it reports the probe connected. A refused connection, a body that doesn't
    // parse and a missing field all count as "not yet", since the server may still be starting.
    bool waitForProbeConnection() {
        // The deadline is checked only between polls, so the wait can overrun 60 seconds by one
        // request, itself limited to 2 seconds, and one pause.
        for (auto deadline = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < deadline;) {
            auto reply = http_.send({.url = tessikURL_ + "/status", .headers = MCPService::apiHeaders(tessikURL_), .timeout = 2s});
            if (reply) {
                auto status = tessik::json::parse(reply->body);
                if (status && status->value("tessikConnected", false)) return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // The assertion returns from this helper only: a failed step is recorded, and the calling test
    // goes on to its next line.
    void axe(std::vector<std::string> arguments) {
        auto result = session_.axe(udid_, std::move(arguments));
        ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    }

    // Declared before `session_` and so destroyed after it: the shop API outlives the simulator
    // session whose app calls it.
    simkit::testing::LoopbackServer shopApi_{simkit::testing::shopApi};
    SimulatorSession session_{{.name = "varnel-runners-e2e",
                               .discoveryFolder = "discovery",
                               .onRunFailure = [](const std::string& m) { ADD_FAILURE() << m; }}};
    std::string udid_;
    std::string tessikURL_;
    std::unique_ptr<tessik::simulator::testing::ScopedEnvironment> sharedFolder_;
    std::unique_ptr<tessik::ChildProcess> server_;
    CurlHttpClient http_;
};

// Builds one tool call as the Messages API writes it. `input` defaults to an empty object because
// a default Json would be null, while a call without arguments still carries an object.
Json toolUse(const std::string& id, const std::string& name, Json input = Json::object()) {
    return {{"type", "tool_use"}, {"id", id}, {"name", name}, {"input", std::move(input)}};
}
// The default stop reason suits replies that ask for a tool; the last scripted reply passes
// "end_turn" to finish the conversation.
std::string reply(Json blocks, const char* stopReason = "tool_use") {
    return Json{{"role", "assistant"}, {"content", std::move(blocks)}, {"stop_reason", stopReason}}.dump();
}

// The text a tool result carries, or the Base64 of its image.
std::string resultPart(const Json& body, const char* type) {
    // The newest message of a request answers the tool call in the reply before it. Reading its
    // first block is enough, as no scripted reply asks for more than one tool.
    const auto& content = body["messages"].back()["content"][0]["content"];
    // A result's content is either a bare string or an array of typed parts. A bare string holds
    // no image, so asking for one gives an empty string.
    if (content.is_string()) return type == std::string("text") ? content.get<std::string>() : "";
    for (const auto& part : content) {
        if (part["type"] == type) return type == std::string("text") ? part["text"] : part["source"]["data"];
    }
    return {};
}

TEST_F(RunnersEndToEndTest, TheDirectRunnerReadsTheScreenTapsSignInAndSeesTheScreenshot) {
    // Only the model is scripted; the tool calls it asks for go to the real TessikMCP at
    // `tessikURL_`.
    testing::ScriptedServer messagesAPI;
    messagesAPI.scriptJson("/v1/messages", {
        reply(Json::array({{{"type", "text"}, {"text", "Reading the login screen"}}, toolUse("read", "tessik_screen_text")})),
        reply(Json::array({toolUse("tap", "tap", {{"label", "Sign In"}})})),
        reply(Json::array({toolUse("shot", "screenshot")})),
        reply(Json::array({toolUse("again", "tessik_screen_text")})),
        reply(Json::array({{{"type", "text"}, {"text", "TC1: PASS"}}}), "end_turn"),
    });
    DirectAPIRunner runner("sk-e2e", tessikURL_, {http_, messagesAPI.baseURL()});
    TestConfig config;
    config.testPlan = "TC1: signing in without credentials shows an error";
    config.maxTurns = 10;
    std::vector<FeedItem> items;
    runner.run(config, [&](FeedItem item) { items.push_back(std::move(item)); });

    ASSERT_FALSE(items.empty());
    // Four replies that ask for a tool and the closing one make five turns, well below the limit
    // of 10, so the run ends by itself.
    EXPECT_EQ(items.back().detail(), "Completed in 5 turns");
    std::vector<Json> bodies;
    for (const auto& request : messagesAPI.requests()) bodies.push_back(Json::parse(request.body));
    ASSERT_EQ(bodies.size(), 5u);

    // Each request carries the result of the tool asked for in the previous reply: bodies[0] has
    // none, bodies[1] the first screen text, bodies[2] the tap, bodies[3] the screenshot and
    // bodies[4] the second screen text.
    std::string screen = resultPart(bodies[1], "text");
    EXPECT_NE(screen.find("Sign In"), std::string::npos) << screen;
    EXPECT_NE(screen.find("Welcome back"), std::string::npos) << screen;
    std::string tapped = resultPart(bodies[2], "text");
    // With a start position of 0, rfind matches only at the beginning, so the word "Error" later
    // in the text doesn't fail the test.
    EXPECT_EQ(tapped.rfind("Error", 0), std::string::npos) << tapped;

    auto image = tessik::base64Decode(resultPart(bodies[3], "image"));
    ASSERT_TRUE(image.has_value()) << "the request after the screenshot carries it as an image";
    ASSERT_GT(image->size(), 8u);
    // A PNG's signature has the letters in its second to fourth bytes; the size check above keeps
    // this range inside the data.
    EXPECT_EQ(std::string(image->begin() + 1, image->begin() + 4), "PNG");
    bool fed = std::any_of(items.begin(), items.end(), [](const FeedItem& item) {
        return item.type() == FeedItemType::screenshot && item.imageBase64 && !item.imageBase64->empty();
    });
    EXPECT_TRUE(fed) << "the same screenshot reaches the feed";

    std::string after = resultPart(bodies[4], "text");
    EXPECT_NE(after.find("Enter your email and password"), std::string::npos) << "the tap reached the app: " << after;
}

TEST_F(RunnersEndToEndTest, TheObserverShowsTheAppsOwnRequestsAsNetworkItems) {
    RealSleeper sleeper;
    HTTPObserverRunner observer(tessikURL_, {http_, sleeper});
    std::mutex mutex;
    std::vector<FeedItem> items;
    // Copies the details under the lock, because the observer's callback appends to `items` from
    // another thread. Don't call it with `mutex` held: a std::mutex can't be locked twice by one
    // thread.
    auto networkDetails = [&] {
        std::lock_guard lock(mutex);
        std::vector<std::string> details;
        for (const auto& item : items)
            if (item.title() == "Network" && item.type() == FeedItemType::toolResult) details.push_back(*item.detail());
        return details;
    };
    // The observer runs until it is cancelled, so it needs its own thread. Without the async
    // policy the call could be deferred until someone waits for it.
    auto running = std::async(std::launch::async, [&] {
        observer.run(TestConfig{}, [&](FeedItem item) {
            std::lock_guard lock(mutex);
            items.push_back(std::move(item));
        });
    });

    // Each field is tapped before typing so that it has the focus. Signing in with both filled
    // makes the app send the requests looked for below.
    axe({"tap", "--id", "login.email"});
    axe({"type", "ann@example.com"});
    axe({"tap", "--id", "login.password"});
    axe({"type", "secret"});
    axe({"tap", "--label", "Sign In"});

    auto seen = [&](const std::string& what) {
        auto details = networkDetails();
        return std::any_of(details.begin(), details.end(), [&](const std::string& d) { return d.find(what) != d.npos; });
    };
    // Stops as soon as both requests have shown up. On a timeout it simply falls through, and the
    // expectations below report what is absent.
    for (auto deadline = std::chrono::steady_clock::now() + 60s;
         std::chrono::steady_clock::now() < deadline && !(seen("/api/login") && seen("/api/products"));)
        std::this_thread::sleep_for(100ms);
    // Cancel first, then wait: the observer is still running here and has to be told to stop.
    observer.cancel();
    ASSERT_EQ(running.wait_for(60s), std::future_status::ready);
    // Rethrows here any exception that ended the observer's thread.
    running.get();

    EXPECT_TRUE(seen("POST 200")) << ::testing::PrintToString(networkDetails());
    EXPECT_TRUE(seen("/api/login"));
    EXPECT_TRUE(seen("/api/products"));
    auto details = networkDetails();
    // A set drops repeats, so equal sizes mean no detail came twice: three details with one
    // repeated would give 2 against 3.
    std::set<std::string> unique(details.begin(), details.end());
    EXPECT_EQ(unique.size(), details.size()) << "each request once";
    // Locked only now, after the last call to `networkDetails`, which takes the same mutex.
    std::lock_guard lock(mutex);
    EXPECT_EQ(items.front().title(), "Observing TessikMCP");
    EXPECT_EQ(items.back().title(), "Observation ended");
}

}  // namespace
}  // namespace varnel
