// The observer against a scripted TessikMCP, its one-second waits on a fake clock that can
// stop it after a given cycle.

#include "core/agent/HTTPObserverRunner.h"

#include "varnel/testing/ScriptedServer.h"

#include "testing/UnusedPort.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace varnel {
namespace {

using namespace std::chrono_literals;
using tessik::json::Json;
using testing::ScriptedServer;

// The scripted answers and the expected request lists both use this string, so it must equal the
// runner's target exactly. The limit of 50 is the window size that the tests below fill.
constexpr char kNetwork[] = "/tessik/network-logs?limit=50";

// Waits no time; before each wait it notes how many requests the server has seen, and it
// stops the runner during the wait of cycle `stopAt`.
class CycleClock final : public Sleeper {
public:
    CycleClock(const ScriptedServer& server, int stopAt) : server_(server), stopAt_(stopAt) {}
    // Called once per cycle before its polls, so marks[n - 1] is the number of requests made
    // before those of cycle n.
    void sleep(std::chrono::milliseconds duration) override {
        waits.push_back(duration);
        marks.push_back(server_.requests().size());
        // The equality lets stop run once. It may be unset, so it is checked before the call.
        if (static_cast<int>(waits.size()) == stopAt_ && stop) stop();
    }

    std::function<void()> stop;
    std::vector<std::chrono::milliseconds> waits;
    std::vector<std::size_t> marks;

private:
    const ScriptedServer& server_;
    int stopAt_;
};

// Building the reply through Json escapes the newlines in the text, which a raw string would leave
// as invalid JSON.
std::string result(const std::string& text) { return Json{{"result", text}}.dump(); }

// Lists requests first to last, both included, oldest at the top. androidLog(20, 22) starts with
// "(3 of 22 total)" and gives request 20 a time of 30ms.
std::string androidLog(int first, int last) {
    std::string text = fmt::format("Android Network Logs ({} of {} total):", last - first + 1, last);
    for (int i = first; i <= last; ++i) text += fmt::format("\n  GET https://shop.test/api/{} → 200 ({}ms)", i, 10 + i);
    return text;
}

class HTTPObserverRunnerTest : public ::testing::Test {
protected:
    // A healthy status is the default for each test; scripting the path again replaces it. The
    // last scripted answer is repeated, so one entry also serves the later status checks.
    HTTPObserverRunnerTest() { tessik.scriptJson("/status", {R"({"ok":true,"android":false})"}); }

    // Runs until the wait of cycle `cycles` (the polls of that cycle still run).
    void observe(int cycles, std::string baseURL = {}) {
        // The clock must exist before the runner, which refers to it, and the stop callback can be
        // set only once the runner exists. The run then blocks until it is cancelled, loses the
        // server or throws. Items are kept between calls, so a test that observes twice clears
        // them itself.
        clock = std::make_unique<CycleClock>(tessik, cycles);
        runner = std::make_unique<HTTPObserverRunner>(baseURL.empty() ? tessik.baseURL() : baseURL,
                                                      HTTPObserverRunner::Services{http, *clock});
        clock->stop = [this] { runner->cancel(); };
        runner->run(TestConfig{}, [this](FeedItem item) { items.push_back(std::move(item)); });
    }
    std::vector<std::string> details(const std::string& title) const {
        std::vector<std::string> found;
        for (const auto& item : items)
            if (item.title() == title) found.push_back(item.detail().value_or(""));
        return found;
    }
    // The targets asked for in cycle `cycle` (1-based).
    std::vector<std::string> cycleTargets(std::size_t cycle) const {
        auto requests = tessik.requests();
        // The cycle's requests lie between its own mark and the next one. The last cycle has no
        // next mark and reaches to the end of the list.
        std::size_t from = clock->marks[cycle - 1];
        std::size_t to = cycle < clock->marks.size() ? clock->marks[cycle] : requests.size();
        std::vector<std::string> targets;
        for (std::size_t i = from; i < to; ++i) targets.push_back(requests[i].target);
        return targets;
    }

    // The runner refers to the server, the client and the clock, so it is declared after them and
    // destroyed before them.
    ScriptedServer tessik;
    CurlHttpClient http;
    std::unique_ptr<CycleClock> clock;
    std::unique_ptr<HTTPObserverRunner> runner;
    std::vector<FeedItem> items;
};

TEST_F(HTTPObserverRunnerTest, NoServerIsOneItemAndAnError) {
    std::string down = "http://127.0.0.1:" + std::to_string(tessik::testing::unusedLoopbackPort());
    EXPECT_THROW(observe(1, down), AgentRunnerError);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].type(), FeedItemType::error);
    EXPECT_EQ(items[0].title(), "TessikMCP is not running");
    EXPECT_EQ(items[0].detail(),
              "TessikMCP must be running for your AI tool to connect.\n\nStart it in your terminal:\n  npx tessik-mcp\n\n"
              "Or switch to 'Claude Code' mode in the AI picker above.");
    // The check fails before the first cycle, so the clock was never asked to wait.
    EXPECT_TRUE(clock->waits.empty());

    items.clear();
    // A server that answers but reports false counts as not running. The first half went to
    // another port, so the one request counted below is this status check.
    tessik.scriptJson("/status", {R"({"ok":false})"});
    EXPECT_THROW(observe(1), AgentRunnerError);
    EXPECT_EQ(tessik.requests().size(), 1u) << "no further request";
}

TEST_F(HTTPObserverRunnerTest, TheSetupNamesThePlatform) {
    // Only a JSON true selects Android; a missing field or the string "true" falls back to iOS.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"ok":true,"android":true})", "Android Emulator"},
        {R"({"ok":true,"android":false})", "iOS Simulator"},
        {R"({"ok":true})", "iOS Simulator"},
        {R"({"ok":true,"android":"true"})", "iOS Simulator"},
    };
    for (const auto& [status, platform] : cases) {
        SCOPED_TRACE(status);
        items.clear();
        tessik.scriptJson("/status", {status});
        observe(1);
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items[0].title(), "Observing TessikMCP");
        EXPECT_EQ(items[0].detail(), "Connected to " + tessik.baseURL() + " \u00B7 " + platform +
                                         "\nUse your AI tool to run tests \u2014 Varnel will show live activity.");
        EXPECT_EQ(items.back().title(), "Observation ended");
    }
}

TEST_F(HTTPObserverRunnerTest, TheScheduleFollowsTheCycles) {
    tessik.scriptJson("/screenshot", {R"({"text":"ok","image":"iVBORw0KGgo="})"});
    tessik.scriptJson(kNetwork, {result("No HTTP requests captured yet.")});
    tessik.scriptJson("/tessik/app-logs?limit=10", {result("[INFO] [Auth] a\n[WARN] [Auth] b\nplain")});
    // Thirty is the least common multiple of the intervals 3, 5 and 10, so the run covers the
    // whole pattern once.
    observe(30);

    ASSERT_EQ(clock->waits.size(), 30u);
    for (auto wait : clock->waits) EXPECT_EQ(wait, 1000ms);
    EXPECT_EQ(tessik.requests()[0].target, "/status");
    EXPECT_EQ(tessik.requests()[1].target, "/screenshot") << "the screen at the start";
    for (std::size_t cycle = 1; cycle <= 30; ++cycle) {
        SCOPED_TRACE(cycle);
        // The order within a cycle is part of the check: network, then screen, logs and status, as
        // far as they are due.
        std::vector<std::string> expected{kNetwork};
        if (cycle % 3 == 0) expected.push_back("/screenshot");
        if (cycle % 5 == 0) expected.push_back("/tessik/app-logs?limit=10");
        if (cycle % 10 == 0) expected.push_back("/status");
        EXPECT_EQ(cycleTargets(cycle), expected);
    }
    EXPECT_EQ(cycleTargets(15), (std::vector<std::string>{kNetwork, "/screenshot", "/tessik/app-logs?limit=10"}));
    EXPECT_EQ(cycleTargets(30), (std::vector<std::string>{kNetwork, "/screenshot", "/tessik/app-logs?limit=10", "/status"}));
    // One screen at the start and one for each of the cycles 3, 6 and so on up to 30.
    EXPECT_EQ(details("Device Screen").size(), 1u + 10u);
    // Of the three scripted log lines only the two with a level in brackets count; "plain" does
    // not.
    EXPECT_EQ(runner->lastLogCount(), 2);
    EXPECT_EQ(items.back().title(), "Observation ended");
    for (const auto& item : items) EXPECT_NE(item.type(), FeedItemType::error) << "a stop is no error";
}

// Mended: requests are remembered by id or text, so a cleared capture, a full window of 50
// and the probe's own line form all keep showing new traffic.
TEST_F(HTTPObserverRunnerTest, EachRequestShowsOnceInBothForms) {
    // In this form the newest request stands first and carries an id. BBBB0002 has no status yet
    // and gets its 200 in the later reply; its id marks it as already shown.
    std::string probe = "Recent HTTP Requests (2):\n"
                        "[BBBB0002] POST — 1235ms https://shop.test/login (MOCKED)\n"
                        "[AAAA0001] GET 200 250ms https://shop.test/products from: CartViewController";
    std::string probeLater = "Recent HTTP Requests (3):\n"
                             "[CCCC0003] GET 200 12ms https://shop.test/orders\n"
                             "[BBBB0002] POST 200 1235ms https://shop.test/login (MOCKED)\n"
                             "[AAAA0001] GET 200 250ms https://shop.test/products from: CartViewController";
    tessik.scriptJson(kNetwork, {
        result(androidLog(1, 12)),   // cycle 1: all twelve, oldest first
        result(androidLog(1, 14)),   // 2: the two new ones
        result(androidLog(1, 14)),   // 3: nothing
        result(androidLog(20, 22)),  // 4: cleared, three new requests
        result(androidLog(21, 70)),  // 5: 50 lines, 48 new
        result(androidLog(22, 71)),  // 6: still 50 lines, one new
        result(probe),               // 7: the probe's form, newest first
        result(probeLater),          // 8: one new; a finished request is not shown again
        R"({"result": 7})",          // 9: not text
        "<html>",                    // 10: not JSON
    });
    tessik.scriptJson("/tessik/app-logs?limit=10", {result("")});
    observe(10);

    std::vector<std::string> expected;
    auto android = [&](int first, int last) {
        for (int i = first; i <= last; ++i) expected.push_back(fmt::format("GET https://shop.test/api/{} → 200 ({}ms)", i, 10 + i));
    };
    android(1, 14);
    android(20, 22);
    android(23, 71);
    // Cycle 7 is shown oldest first, the reverse of the reply. The login line keeps the dash of
    // its first appearance, and the unusable replies of cycles 9 and 10 add nothing.
    expected.push_back("[AAAA0001] GET 200 250ms https://shop.test/products from: CartViewController");
    expected.push_back("[BBBB0002] POST — 1235ms https://shop.test/login (MOCKED)");
    expected.push_back("[CCCC0003] GET 200 12ms https://shop.test/orders");
    EXPECT_EQ(details("Network"), expected);
    for (const auto& item : items) {
        if (item.title() == "Network") {
            EXPECT_EQ(item.type(), FeedItemType::toolResult);
        }
    }
}

TEST_F(HTTPObserverRunnerTest, NetworkLinesAreReadInBothForms) {
    // The header, the id with letters outside hexadecimal and the line without an arrow are
    // dropped, leaving three. They come out in reverse: the POST line, then 0000001C, then
    // 0000001D.
    auto lines = networkRequestLines("Recent HTTP Requests (2):\n"
                                     "[0000001D] GET 200 250ms https://shop.test/29\n"
                                     "[0000001C] GET 200 250ms https://shop.test/28\n"
                                     "[ZZZZ0001] not an id\n"
                                     "\t  POST https://x.test/a → 201 (3ms)  \t\n"
                                     "no arrow here");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].detail, "POST https://x.test/a → 201 (3ms)") << "spaces and tabs trimmed";
    EXPECT_EQ(lines[1].key, "id:0000001C") << "the probe's lines come oldest first";
    EXPECT_EQ(lines[2].detail, "[0000001D] GET 200 250ms https://shop.test/29");
    EXPECT_TRUE(networkRequestLines("").empty());
}

TEST_F(HTTPObserverRunnerTest, AFailedStatusCheckEndsTheObservation) {
    // The first answer serves the start and the second the check in cycle 10. The clock would stop
    // only at cycle 100, so ten waits show that the runner ended by itself.
    tessik.scriptJson("/status", {R"({"ok":true})", R"({"ok":false})"});
    observe(100);
    EXPECT_EQ(clock->waits.size(), 10u);
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[items.size() - 2].title(), "TessikMCP disconnected");
    EXPECT_EQ(items[items.size() - 2].detail(), "Lost connection to " + tessik.baseURL());
    EXPECT_EQ(items.back().title(), "Observation ended");
    // No poll follows the failed check.
    EXPECT_EQ(tessik.requests().back().target, "/status");
}

TEST_F(HTTPObserverRunnerTest, AScreenWithoutImageIsSkipped) {
    tessik.scriptJson("/screenshot", {R"({"text":"Error: no simulator configured"})"});
    observe(6);
    EXPECT_TRUE(details("Device Screen").empty());
    // The three requests are the one at the start and those of cycles 3 and 6.
    EXPECT_EQ(tessik.requestsTo("/screenshot").size(), 3u) << "polling goes on";
}

TEST_F(HTTPObserverRunnerTest, ACancelBeforeTheStartIsKept) {
    clock = std::make_unique<CycleClock>(tessik, 1);
    // Built by hand because observe creates and runs the runner in one step, leaving no room to
    // cancel first.
    HTTPObserverRunner observer(tessik.baseURL(), {http, *clock});
    observer.cancel();
    observer.run(TestConfig{}, [this](FeedItem item) { items.push_back(std::move(item)); });
    // The run returns at once, without even the closing "Observation ended" item or a status
    // request.
    EXPECT_TRUE(items.empty());
    EXPECT_TRUE(tessik.requests().empty());
}

}  // namespace
}  // namespace varnel
