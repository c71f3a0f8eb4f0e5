// The direct runner's turns: the key and TessikMCP checked first, the exact requests, tools
// run in order with their results, the model and turn limit, failed calls, cancels, and the
// factory's runner. Each test asserts the items, and the requests as they were recorded.

#include "DirectAPIRunnerFixture.h"

#include "core/agent/HTTPObserverRunner.h"
#include "core/agent/LiveRunnerFactory.h"
#include "core/agent/prompts/SystemPrompt.h"

#include "varnel/testing/RecordingSeams.h"

#include "testing/UnusedPort.h"

#include <future>

namespace varnel::agent_testing {
namespace {

// The key check comes before the feed and before both servers: the throw must leave no item and no
// recorded request, so the caller learns of a missing key only from the exception.
TEST_F(DirectAPIRunnerTest, AnEmptyKeyThrowsBeforeAnything) {
    auto r = runner("");
    try {
        // A plain try block instead of EXPECT_THROW, because the test needs the caught error's
        // kind. FAIL() catches a run that returns normally.
        run(r);
        FAIL() << "no error";
    } catch (const AgentRunnerError& error) {
        EXPECT_EQ(error.kind(), AgentRunnerError::Kind::noAPIKey);
    }
    EXPECT_TRUE(items.empty());
    EXPECT_TRUE(tessik.requests().empty());
    EXPECT_TRUE(api.requests().empty());
}

// TessikMCP counts as reachable only when /status answers JSON whose ok is the boolean true; a
// false, the text "true" and a page of HTML all fail alike. The failure is told twice: as the
// single feed item for the user, and as an exception for the caller.
TEST_F(DirectAPIRunnerTest, AnUnreachableTessikMCPIsOneItemAndAnError) {
    std::string down = "http://127.0.0.1:" + std::to_string(tessik::testing::unusedLoopbackPort());
    struct Case {
        const char* name;
        std::string url;
        // Null for the closed port, where no server would read a script.
        const char* status;  // scripted /status body, none when null
    };
    const Case cases[] = {
        {"nobody listening", down, nullptr},
        {"ok false", tessik.baseURL(), R"({"ok":false})"},
        {"ok as text", tessik.baseURL(), R"({"ok":"true"})"},
        {"not JSON", tessik.baseURL(), "<html>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The items belong to the fixture and outlive a pass, so without this the second case
        // would see two errors instead of one.
        items.clear();
        if (c.status) tessik.scriptJson("/status", {c.status});
        auto r = runner(kKey, c.url);
        EXPECT_THROW(run(r), AgentRunnerError);
        // Compared after the throw, which shows that the item is delivered before the exception
        // leaves run(). The address in it is the one the runner was given, so it differs between
        // the cases.
        EXPECT_EQ(feed(), std::vector<std::string>{"error | TessikMCP not reachable | Start TessikMCP: npx tessik-mcp\n"
                                                   "Expected at: " + c.url});
    }
    EXPECT_TRUE(api.requests().empty());
}

// A limit of zero or less skips the turn loop but still gives the opening and closing items. For
// -3 the closing item says 0 turns, because it reports the turns made and not the limit.
TEST_F(DirectAPIRunnerTest, NoTurnsAllowedSendsNothing) {
    for (std::int64_t limit : {0, -3}) {
        items.clear();
        config.maxTurns = limit;
        auto r = runner();
        run(r);
        EXPECT_EQ(feed(), (std::vector<std::string>{"setup | Starting test | Using Anthropic API directly",
                                                    "complete | Test Complete | Completed in 0 turns"}));
    }
    EXPECT_TRUE(api.requests().empty());
}

TEST_F(DirectAPIRunnerTest, ATextReplyEndsTheRunAndTheRequestIsExact) {
    api.scriptJson(kMessages, {reply(Json::array({textBlock("TC1: PASS")}), "end_turn")});
    auto r = runner();
    run(r);
    // The runner does not inflect the count, so a single turn reads "1 turns"; other tests compare
    // the same wording.
    EXPECT_EQ(feed(), (std::vector<std::string>{"setup | Starting test | Using Anthropic API directly",
                                                "agentText | Varnel | TC1: PASS",
                                                "complete | Test Complete | Completed in 1 turns"}));

    auto requests = api.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, kMessages);
    // The count is asserted apart from the value, so that a key header sent twice fails too.
    EXPECT_EQ(request.headerCount("x-api-key"), 1u);
    EXPECT_EQ(request.header("x-api-key"), kKey);
    EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_FALSE(request.header("authorization"));

    auto body = Json::parse(request.body);
    // The expected order is not alphabetical, so this check works only because Json keeps keys in
    // the order they were written. A sorting JSON type would put max_tokens first.
    std::vector<std::string> keys;
    for (const auto& [key, value] : body.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"model", "max_tokens", "system", "messages", "tools"}));
    EXPECT_EQ(body["model"], "claude-sonnet-4-6");
    EXPECT_EQ(body["max_tokens"], 4096);
    // The prompt is rebuilt from the same bundle identifier, so a change in its wording does not
    // break this test, while a change in the arguments the runner passes does.
    EXPECT_EQ(body["system"], SystemPrompt::buildSimulatorOnly(config.bundleIdentifier, std::nullopt, true));
    // The first request holds the user's message alone; the model's turns and the tool results are
    // appended to this list on later turns.
    EXPECT_EQ(body["messages"], Json::parse(R"([{"role":"user","content":"TC1: sign in with a wrong password"}])"));
    EXPECT_EQ(body["tools"], DirectTools::buildToolDefinitions());

    // The key travels in its header only.
    for (const auto& item : items) EXPECT_EQ(describe(item).find(kKey), std::string::npos);
    // This covers the /status check, the one request TessikMCP gets in a run without tools.
    for (const auto& sent : tessik.requests()) {
        EXPECT_EQ(sent.body.find(kKey), std::string::npos);
        EXPECT_FALSE(sent.header("x-api-key"));
    }
    EXPECT_EQ(request.body.find(kKey), std::string::npos);
}

// One full round trip: the model asks for two tools, both run, and a second request carries the
// results back. In the feed each call is followed by its own result, so the first tool has
// finished before the second is announced.
TEST_F(DirectAPIRunnerTest, ToolsRunInOrderAndTheirResultsGoBackInOrder) {
    Json first = Json::array({textBlock("Looking at the screen"), toolUse("toolu_A", "tap", {{"x", 120}, {"y", 300}}),
                              toolUse("toolu_B", "tessik_status")});
    // The replies are served in turn. The first stops with "tool_use", which makes the runner ask
    // again; the second stops with "end_turn", which ends the run.
    api.scriptJson(kMessages, {reply(first, "tool_use"), reply(Json::array({textBlock("Done")}), "end_turn")});
    auto r = runner();
    run(r);
    EXPECT_EQ(feed(), (std::vector<std::string>{"setup | Starting test | Using Anthropic API directly",
                                                "agentText | Varnel | Looking at the screen",
                                                "toolCall | tap",
                                                "toolResult | tap | Tapped at (120, 300)",
                                                "toolCall | tessik_status",
                                                "toolResult | tessik_status | Tessik connected: SampleShop",
                                                "agentText | Varnel | Done",
                                                "complete | Test Complete | Completed in 2 turns"}));

    auto bodies = apiBodies();
    ASSERT_EQ(bodies.size(), 2u);
    const auto& history = bodies[1]["messages"];
    // The second request repeats the whole conversation: the user's message, the model's turn, and
    // the tool results, which makes three.
    ASSERT_EQ(history.size(), 3u);
    EXPECT_EQ(history[1], (Json{{"role", "assistant"}, {"content", first}})) << "the model's turn exactly as received";
    // Both results travel in one user message. The Messages API pairs a result with its call by
    // tool_use_id, so each id must come back unchanged beside its own text.
    EXPECT_EQ(history[2], Json::parse(R"j({"role":"user","content":[
        {"type":"tool_result","tool_use_id":"toolu_A","content":"Tapped at (120, 300)"},
        {"type":"tool_result","tool_use_id":"toolu_B","content":"Tessik connected: SampleShop"}]})j"));

    auto calls = tessik.requests();
    // calls[0] is the runner's own /status check, so the tool calls start at index 1.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].method, "POST");
    EXPECT_EQ(calls[1].target, "/tap");
    EXPECT_EQ(Json::parse(calls[1].body), (Json{{"x", 120}, {"y", 300}}));
    EXPECT_EQ(calls[1].header("content-type"), "application/json");
    EXPECT_EQ(calls[2].method, "GET");
    EXPECT_EQ(calls[2].target, "/tessik/status");
    EXPECT_EQ(calls[2].body, "") << "GET routes carry no body";
    EXPECT_EQ(calls[2].header("content-type"), "application/json");
}

// The stop reason decides only whether another request follows, not whether tools run. Here the
// tap happens, but its result is never sent to the model, since the run ends after one request.
TEST_F(DirectAPIRunnerTest, AToolTurnThatEndsTheTurnStillRunsItsTool) {
    api.scriptJson(kMessages, {reply(Json::array({toolUse("t1", "tap")}), "end_turn")});
    auto r = runner();
    run(r);
    EXPECT_EQ(items.back().detail(), "Completed in 1 turns");
    EXPECT_EQ(api.requests().size(), 1u);
    auto taps = tessik.requestsTo("/tap");
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0].body, "") << "an empty input sends no body";
}

TEST_F(DirectAPIRunnerTest, EveryRequestCarriesTheChosenModel) {
    // The std::pair in the first entry fixes the element type for the braced second one.
    for (auto [model, identifier] : {std::pair{AgentModel::opus, "claude-opus-4-6"}, {AgentModel::sonnet, "claude-sonnet-4-6"}}) {
        // Each model gets a server of its own, so the request count starts from zero in both
        // passes. The first reply asks for a tool, which forces a follow-up request whose model is
        // checked as well.
        ScriptedServer messages;
        messages.scriptJson(kMessages, {reply(Json::array({toolUse("t", "tap")}), "tool_use"),
                                        reply(Json::array({textBlock("ok")}), "end_turn")});
        config.model = model;
        DirectAPIRunner r(kKey, tessik.baseURL(), {http, messages.baseURL()});
        run(r);
        auto requests = messages.requests();
        ASSERT_EQ(requests.size(), 2u);
        for (const auto& request : requests) EXPECT_EQ(Json::parse(request.body)["model"], identifier);
    }
}

TEST_F(DirectAPIRunnerTest, TheTurnLimitStopsAModelThatKeepsAsking) {
    config.maxTurns = 3;
    // One scripted reply has to answer all three requests, so the model seems to ask for the same
    // tool forever and only the limit can end the run.
    api.scriptJson(kMessages, {reply(Json::array({toolUse("again", "tap")}), "tool_use")});
    auto r = runner();
    run(r);
    EXPECT_EQ(api.requests().size(), 3u);
    // The results of the third tap have no request left to carry them, yet the tool is not
    // skipped.
    EXPECT_EQ(tessik.requestsTo("/tap").size(), 3u) << "the third reply's tools still run";
    EXPECT_EQ(items.back().detail(), "Completed in 3 turns");
}

TEST_F(DirectAPIRunnerTest, TheFeedShowsAPreviewAndTheModelGetsEverything) {
    std::string longText;
    // After 100 passes the text has 1000 characters in 1100 bytes, so a cut counted in bytes and
    // one counted in characters end in different places.
    for (int i = 0; i < 100; ++i) longText += "abcdefghi\u00e9";  // 10 characters in 11 bytes
    tessik.scriptJson("/tessik/status", {Json{{"result", longText}}.dump()});
    api.scriptJson(kMessages, {reply(Json::array({toolUse("t", "tessik_status")}), "tool_use"),
                               reply(Json::array({textBlock("ok")}), "end_turn")});
    auto r = runner();
    run(r);
    ASSERT_GE(items.size(), 3u);
    // Item 2 is the tool result, after the opening item and the tool call. 200 characters are 20
    // repeats of 11 bytes, 220 bytes in all; a cut at 200 bytes would lose the last 20.
    EXPECT_EQ(items[2].detail(), longText.substr(0, 20 * 11)) << "200 characters, not bytes";
    // Second request, third message, first result: the full 1100 bytes, without the cut made for
    // the feed.
    EXPECT_EQ(apiBodies()[1]["messages"][2]["content"][0]["content"], longText);
}

// Mended: a failed call is not a completed test; the run ends after "API Error".
TEST_F(DirectAPIRunnerTest, AFailedCallEndsWithAnAPIErrorAndNoTestComplete) {
    std::string down = "http://127.0.0.1:" + std::to_string(tessik::testing::unusedLoopbackPort());
    struct Case {
        const char* name;
        std::optional<ScriptedServer::Reply> answer;  // none: nobody listens
        std::string detail;                           // empty: any text
    };
    // The detail for a refused call is built from the status code, whatever the body says. With
    // status 200 the content must be an array of objects throughout: the stray 7 rejects the whole
    // reply, so the valid text block before it gives no item either.
    const Case cases[] = {
        {"wrong key", ScriptedServer::Reply{401, R"({"type":"error","error":{"type":"authentication_error"}})"}, "API returned 401"},
        {"rate limit", ScriptedServer::Reply{429, R"({"type":"error"})"}, "API returned 429"},
        {"overloaded", ScriptedServer::Reply{529, ""}, "API returned 529"},
        {"no content", ScriptedServer::Reply{200, R"({"type":"message","content":"hello"})"}, "No content in response"},
        {"content with a non-object", ScriptedServer::Reply{200, R"({"content":[{"type":"text","text":"a"},7]})"},
         "No content in response"},
        {"not JSON", ScriptedServer::Reply{200, "<html>"}, "No content in response"},
        {"no connection", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        items.clear();
        ScriptedServer messages;
        if (c.answer) messages.script(kMessages, {*c.answer});
        DirectAPIRunner r(kKey, tessik.baseURL(), {http, c.answer ? messages.baseURL() : down});
        // run() returns normally here, unlike for an unreachable TessikMCP: once the run has
        // started, a failed call is reported through the feed and not thrown.
        run(r);
        ASSERT_EQ(items.size(), 2u);
        EXPECT_EQ(items[0].title(), "Starting test");
        EXPECT_EQ(items[1].type(), FeedItemType::error);
        EXPECT_EQ(items[1].title(), "API Error");
        if (!c.detail.empty()) {
            EXPECT_EQ(items[1].detail(), c.detail);
        }
        // value_or makes a missing detail look empty, so the connection failure, whose wording is
        // left open above, must still bring some text.
        EXPECT_FALSE(items[1].detail().value_or("").empty());
        EXPECT_EQ(items[1].detail().value_or("").find(kKey), std::string::npos);
    }
}

// Mended: Stop aborts the request in flight; nothing of its reply is used.
TEST_F(DirectAPIRunnerTest, CancelDuringTheSecondRequestAbortsIt) {
    // The third field of the second reply holds it back until release(), which keeps that request
    // in flight for as long as the test needs.
    api.script(kMessages, {{200, reply(Json::array({toolUse("t", "tap")}), "tool_use")},
                           {200, reply(Json::array({toolUse("late", "tessik_status")}), "tool_use"), true}});
    auto r = runner();
    // run() blocks, so it needs a thread of its own for cancel() to come from this one. That
    // thread writes the items until it ends, so they are read only after running.get().
    auto running = std::async(std::launch::async, [&] { run(r); });
    // Cancelling earlier could hit the first request or the tap instead; only when the second
    // request has arrived is it the one in flight.
    ASSERT_TRUE(api.waitForRequests(2, 30s));
    r.cancel();
    // The reply is still held, so the run can only end by aborting its request.
    ASSERT_EQ(running.wait_for(30s), std::future_status::ready);
    api.release();
    running.get();
    // The aborted request counts as a turn, and the run closes with the usual completion item: a
    // cancel is not shown as an API error.
    EXPECT_EQ(items.back().detail(), "Completed in 2 turns");
    EXPECT_TRUE(tessik.requestsTo("/tessik/status").empty());
    for (const auto& item : items) EXPECT_NE(item.title(), "API Error");
}

// run() does not reset an earlier cancel. It returns before the /status check and before the
// opening item, so a Stop pressed just ahead of the start is not lost.
TEST_F(DirectAPIRunnerTest, ACancelBeforeTheStartIsKept) {
    api.scriptJson(kMessages, {reply(Json::array({textBlock("hi")}), "end_turn")});
    auto r = runner();
    r.cancel();
    run(r);
    EXPECT_TRUE(items.empty());
    EXPECT_TRUE(tessik.requests().empty());
    EXPECT_TRUE(api.requests().empty());
}

// Mended: one trailing slash of either base address is dropped, not doubled.
TEST_F(DirectAPIRunnerTest, TrailingSlashesOfTheBaseAddressesAreDropped) {
    ScriptedServer messages;
    messages.scriptJson(kMessages, {reply(Json::array({toolUse("t", "tap")}), "end_turn")});
    // Both addresses end in a slash while the paths begin with one, so plain joining would ask for
    // "//status" and "//tap".
    DirectAPIRunner r(kKey, tessik.baseURL() + "/", {http, messages.baseURL() + "/"});
    run(r);
    std::vector<std::string> targets;
    for (const auto& request : tessik.requests()) targets.push_back(request.target);
    EXPECT_EQ(targets, (std::vector<std::string>{"/status", "/tap"}));
    ASSERT_EQ(messages.requests().size(), 1u);
    EXPECT_EQ(messages.requests()[0].target, kMessages);
}

TEST_F(DirectAPIRunnerTest, ToolFailuresReachTheModelAsText) {
    api.scriptJson(kMessages, {reply(Json::array({toolUse("a", "tessik_screen_html"), toolUse("b", "tessik_get_flows")}), "tool_use"),
                               reply(Json::array({textBlock("ok")}), "end_turn")});
    auto r = runner();
    run(r);
    // Neither tool failure stops the run or gets an error mark; each body becomes the content of
    // an ordinary result. As neither body has a result or text member, the model gets it as raw
    // JSON.
    auto results = apiBodies()[1]["messages"][2]["content"];
    EXPECT_EQ(results[0]["content"], R"({"error":"Not found","path":"/tessik/screen-html"})") << "a 404 body passes as text";
    EXPECT_EQ(results[1]["content"], R"({"ok":true,"server":"TessikMCP","port":8686})") << "an unknown tool gets the status";
}

// The factory gives the run lifecycle a direct runner that talks to the Messages API address
// of the service settings (default: the public endpoint).
TEST_F(DirectAPIRunnerTest, TheFactoryMakesARunnerForTheConfiguredMessagesAPI) {
    MemoryDefaultsStore defaults;
    ServiceSettings services(defaults);
    EXPECT_EQ(services.messagesAPIURL(), "https://api.anthropic.com");
    // The address must come from the settings, since directAPIRunner() is given only the key and
    // the TessikMCP address. The request arriving at the scripted server proves that it was read.
    services.setMessagesAPIURL(api.baseURL());
    RecordingSleeper sleeper;
    LiveRunnerFactory factory({http, sleeper, services});
    api.scriptJson(kMessages, {reply(Json::array({textBlock("hi")}), "end_turn")});
    auto made = factory.directAPIRunner(kKey, tessik.baseURL());
    made->run(config, [this](FeedItem item) { items.push_back(std::move(item)); });
    EXPECT_EQ(api.requests().size(), 1u);
    EXPECT_EQ(items.back().detail(), "Completed in 1 turns");
    // The returned pointer is a temporary that lives to the end of the whole expression, so the
    // raw pointer inside the cast is still valid when compared.
    EXPECT_NE(dynamic_cast<HTTPObserverRunner*>(factory.httpObserverRunner(tessik.baseURL()).get()), nullptr);
}

}  // namespace
}  // namespace varnel::agent_testing
