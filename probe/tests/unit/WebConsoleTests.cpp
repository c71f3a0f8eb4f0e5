// The web-view console capture: the console script run for real by the web-view stand-in,
// the message handler's validation, the capped buffer and the web-console command.

#include "HandlerTesting.h"
#include "web/ProbeWebViewConsoleCapture.h"

#include "companion/models/ProbeResponses.h"
#include "simkit/HookPoints.h"
#include "simkit/RunLoop.h"
#include "simkit/web/WebView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace tessik::probe {
namespace {

using Entry = ProbeWebViewConsoleCapture::ConsoleEntry;
using simkit::web::WebView;
using simkit::web::WebViewConfiguration;

// Every test starts with an empty buffer, whichever ran before it in the process.
class WebConsole : public ::testing::Test {
protected:
    // The buffer is static and shared by the process, so entries left by an earlier test would
    // otherwise show up in this one's comparisons.
    void SetUp() override { ProbeWebViewConsoleCapture::removeAllEntries(); }
};
using WebConsoleScript = WebConsole;
using ConsoleBuffer = WebConsole;

// Flattens the buffer to "level: message" texts, so one vector comparison checks order, level and
// wording together. The url and timestamp are left out and need their own checks.
std::vector<std::string> messages() {
    std::vector<std::string> result;
    for (auto& entry : ProbeWebViewConsoleCapture::entries()) result.push_back(entry.level + ": " + entry.message);
    return result;
}

// Loads a page whose one script block is `script` and lets it run.
std::shared_ptr<WebView> runPage(const std::shared_ptr<WebViewConfiguration>& configuration, const std::string& script) {
    auto view = std::make_shared<WebView>(simkit::Rect{0, 0, 390, 844}, configuration);
    view->page().loadHtmlString("<html><body><script>" + script + "</script></body></html>",
                                simkit::net::Url::parse("https://shop.test/help"));
    // Drains the main loop before returning, so a caller can read the buffer straight away without
    // waiting for queued work.
    simkit::RunLoop::main().runUntilIdle();
    return view;
}

// Preparation comes before a view is built from the configuration, so the script and handler are
// in place when the page loads.
std::shared_ptr<WebViewConfiguration> preparedConfiguration() {
    auto configuration = WebViewConfiguration::create();
    ProbeWebViewConsoleCapture::prepare(*configuration);
    return configuration;
}

TEST_F(WebConsoleScript, JoinsArgumentsAsThePageWroteThem) {
    struct Case {
        std::string call;
        std::string expected;
    };
    // A text is written bare as an argument but quoted inside an array or object. A call without
    // arguments gives an empty message, which messages() shows as "debug: ". The self-referencing
    // object cannot be turned into JSON, so its plain string form is expected instead.
    const std::vector<Case> cases{
        {R"(console.log("total", 3, {a: 1}))", R"(log: total 3 {"a":1})"},
        {"console.log(null)", "log: null"},
        {"console.log(undefined)", "log: undefined"},
        {"console.warn([1, \"two\"], true)", R"(warn: [1,"two"] true)"},
        {"console.debug()", "debug: "},
        {"var me = {}; me.self = me; console.error(\"loop\", me)", "error: loop [object Object]"},
    };
    auto configuration = preparedConfiguration();
    std::string script;
    std::vector<std::string> expected;
    // The calls share one script block, so the comparison also proves that entries keep call
    // order. A call that threw would stop the ones after it and shorten the result.
    for (auto& c : cases) {
        script += c.call + ";\n";
        expected.push_back(c.expected);
    }
    auto view = runPage(configuration, script);
    EXPECT_EQ(messages(), expected);
    auto entries = ProbeWebViewConsoleCapture::entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].url, "https://shop.test/help");
    auto now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // The minute of slack covers a slow run, yet still catches a wrong unit: a time left in
    // milliseconds would be about a thousand times too large.
    EXPECT_NEAR(entries[0].timestamp, now, 60);
}

TEST_F(WebConsoleScript, IgnoresInfoAndLetsThePageConsoleWriteOn) {
    auto view = runPage(preparedConfiguration(), R"(console.info("quiet"); console.error("loud");)");
    EXPECT_EQ(messages(), std::vector<std::string>{"error: loud"});
    // The info line is missing from the buffer but present here, so the capture must pass calls on
    // to the page's own console, including the level it does not record.
    std::vector<simkit::web::ConsoleMessage> pageOutput{{"info", "quiet"}, {"error", "loud"}};
    EXPECT_EQ(view->page().consoleMessages(), pageOutput);
}

// The script is added by hand first and the same configuration is then prepared. One log call must
// still give one entry, so a repeated injection must not wrap the console a second time.
TEST_F(WebConsoleScript, ScriptInjectedTwiceSendsOneEntryPerCall) {
    auto configuration = WebViewConfiguration::create();
    configuration->userContentController()->addUserScript(
        {std::string(ProbeWebViewConsoleCapture::consoleScript()), simkit::web::UserScript::InjectionTime::AtDocumentStart, false});
    ProbeWebViewConsoleCapture::prepare(*configuration);
    auto view = runPage(configuration, R"(console.log("once");)");
    EXPECT_EQ(messages(), std::vector<std::string>{"log: once"});
}

// The platform refuses a second handler under one name; a reused configuration is served once.
TEST_F(WebConsoleScript, SharedConfigurationServedOnceWithoutDoubleEntries) {
    auto configuration = preparedConfiguration();
    ProbeWebViewConsoleCapture::prepare(*configuration);
    // A second prepare must leave the single user script alone, not merely avoid registering the
    // handler again.
    EXPECT_EQ(configuration->userContentController()->userScripts().size(), 1u);
    auto first = runPage(configuration, R"(console.log("first view");)");
    auto second = runPage(configuration, R"(console.log("second view");)");
    EXPECT_EQ(messages(), (std::vector<std::string>{"log: first view", "log: second view"}));
}

TEST_F(WebConsoleScript, InstalledInitialiserPreparesEveryNewWebView) {
    // A table local to the test keeps the exchanged initialisers away from other tests.
    simkit::MethodTable methods;
    methods.add<WebView::Initializer>(simkit::hooks::kWebViewClass, simkit::hooks::kWebViewInit,
                                      [](simkit::Rect frame, std::shared_ptr<WebViewConfiguration> configuration) {
                                          return std::make_shared<WebView>(frame, std::move(configuration));
                                      });
    // The exchange needs both initialisers in the table. With just the original one it reports
    // false, and the later exchange must still work after this early attempt.
    EXPECT_FALSE(ProbeWebViewConsoleCapture::exchangeInitializers(methods)) << "the probe's initialiser is not there yet";
    ProbeWebViewConsoleCapture::addProbeInitializer(methods);
    ASSERT_TRUE(ProbeWebViewConsoleCapture::exchangeInitializers(methods));
    // The call uses the original name but should now reach the probe's initialiser. The
    // configuration is new and was not prepared here, so a handler found on it can come from that
    // initialiser alone.
    auto view = methods.call<WebView::Initializer>(simkit::hooks::kWebViewClass, simkit::hooks::kWebViewInit,
                                                   simkit::Rect{0, 0, 10, 10}, WebViewConfiguration::create());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->configuration()->userContentController()->handlerNames(),
              std::vector<std::string>{ProbeWebViewConsoleCapture::kHandlerName});
}

TEST(ConsoleHandler, ValidatesTheMessageBody) {
    // The clock is passed in, so the fallback time can be compared exactly. The fractions .5 and
    // .25 have exact binary forms, which lets EXPECT_EQ work on doubles.
    const double now = 1'800'000'000.5;
    struct Case {
        const char* name;
        json::Json body;
        std::optional<Entry> expected;
    };
    // Level and message must both be texts or the body is refused. A timestamp or url of the wrong
    // type is merely dropped: "soon" gives way to now, and the number 4 leaves no url.
    const std::vector<Case> cases{
        {"complete", {{"level", "warn"}, {"message", "m"}, {"url", "https://a.test/"}, {"timestamp", 1700000000.25}},
         Entry{1700000000.25, "warn", "m", "https://a.test/"}},
        {"no timestamp", {{"level", "log"}, {"message", "m"}}, Entry{now, "log", "m", std::nullopt}},
        {"text timestamp, number url", {{"level", "log"}, {"message", "m"}, {"timestamp", "soon"}, {"url", 4}},
         Entry{now, "log", "m", std::nullopt}},
        {"any level text", {{"level", "custom"}, {"message", ""}}, Entry{now, "custom", "", std::nullopt}},
        {"number level", {{"level", 1}, {"message", "m"}}, std::nullopt},
        {"no message", {{"level", "log"}}, std::nullopt},
        {"not an object", json::Json::array({"log", "m"}), std::nullopt},
        {"a text", "log m", std::nullopt},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto entry = consoleEntryFrom(c.body, now);
        ASSERT_EQ(entry.has_value(), c.expected.has_value());
        // Both sides are known to agree here, so a missing entry is an expected refusal with no
        // fields to compare.
        if (!entry) continue;
        EXPECT_EQ(entry->timestamp, c.expected->timestamp);
        EXPECT_EQ(entry->level, c.expected->level);
        EXPECT_EQ(entry->message, c.expected->message);
        EXPECT_EQ(entry->url, c.expected->url);
    }
}

// A page may log without end; each kept text is cut at a character boundary.
TEST(ConsoleHandler, BoundsLongTextsAtACharacterBoundary) {
    // Builds one byte more than the limit: an "a", then two-byte characters starting at odd
    // indexes. With a limit of 4 the bytes are a C3 A9 C3 A9; a plain cut at 4 would end on a lone
    // C3, so 3 bytes should remain.
    std::string message = "a" + std::string(kConsoleTextLimit, '\xC3');
    for (std::size_t i = 2; i < message.size(); i += 2) message[i] = '\xA9';  // "é" after the "a"
    auto entry = consoleEntryFrom({{"level", "log"}, {"message", message}, {"url", std::string(kConsoleTextLimit + 5, 'u')}}, 0);
    ASSERT_TRUE(entry);
    EXPECT_LE(entry->message.size(), kConsoleTextLimit);
    // One byte for the "a" plus whole two-byte characters makes an odd size; an even size means a
    // character was split.
    EXPECT_EQ(entry->message.size() % 2, 1u) << "no half character at the end";
    // Single-byte characters have a boundary everywhere, so this text is cut to exactly the limit.
    EXPECT_EQ(entry->url->size(), kConsoleTextLimit);
}

// Entries 1 to 201 go in. Entry 1 is dropped on the last insertion, leaving 2 to 201 with the
// oldest in front.
TEST_F(ConsoleBuffer, TheEntryPastTwoHundredEvictsTheOldest) {
    for (int i = 1; i <= 201; ++i)
        ProbeWebViewConsoleCapture::addEntry(Entry{double(i), "log", std::to_string(i), std::nullopt});
    auto entries = ProbeWebViewConsoleCapture::entries();
    ASSERT_EQ(entries.size(), ProbeWebViewConsoleCapture::kCapacity);
    EXPECT_EQ(entries.front().message, "2");
    EXPECT_EQ(entries.back().message, "201");
}

class WebConsoleCommand : public WebConsole {
protected:
    void SetUp() override {
        // Clears the shared buffer first; the exact totals below depend on these five entries
        // being alone in it.
        WebConsole::SetUp();
        for (auto [level, message] : {std::pair{"error", "e1"}, {"log", "l1"}, {"error", "e2"}, {"warn", "w1"}, {"error", "e3"}})
            ProbeWebViewConsoleCapture::addEntry(Entry{1700000000.5, level, message, std::nullopt});
    }

    // Sends one console command and returns the message texts of its reply. A missing reply
    // records a failure and yields an empty list, so the caller does not dereference nothing.
    std::vector<std::string> answer(const std::string& payload, std::int64_t* totalCount = nullptr) {
        // A test may ask several times, and onlyReply expects a single reply, so earlier ones are
        // removed.
        fixture.sent.clear();
        fixture.handle(companion::CompanionMessageType::commandGetWebViewConsole, payload);
        auto reply = fixture.onlyReply<companion::WebViewConsoleResponse>(companion::CompanionMessageType::responseWebViewConsole);
        EXPECT_TRUE(reply);
        if (!reply) return {};
        if (totalCount) *totalCount = reply->totalCount;
        std::vector<std::string> result;
        for (auto& entry : reply->entries) result.push_back(entry.message);
        return result;
    }

    testing::HandlerFixture fixture;
};

// The filter runs before the limit: the errors are e1, e2 and e3, and a limit of 2 keeps the
// newest two in their old order. The total stays 5 because it counts the buffer, not the three
// matches.
TEST_F(WebConsoleCommand, FiltersByExactLevelAndKeepsTheLastEntries) {
    std::int64_t total = 0;
    EXPECT_EQ(answer(R"({"level":"error","limit":2})", &total), (std::vector<std::string>{"e2", "e3"}));
    EXPECT_EQ(total, 5);
    EXPECT_EQ(answer(R"({"level":"Error"})"), std::vector<std::string>{});
    EXPECT_EQ(answer("{}"), (std::vector<std::string>{"e1", "l1", "e2", "w1", "e3"}));
    EXPECT_EQ(fixture.overlay.calls().front(), "showDataPulse(webview console)");
}

// An undecodable request is answered as an empty one; an out-of-range limit is clamped.
TEST_F(WebConsoleCommand, BadPayloadAndOutOfRangeLimits) {
    EXPECT_EQ(answer("not json").size(), 5u);
    // A negative limit acts like 0 and gives no entries, while the largest 64-bit value gives the
    // five there are, without overflowing.
    EXPECT_EQ(answer(R"({"limit":-3})"), std::vector<std::string>{});
    EXPECT_EQ(answer(R"({"limit":9223372036854775807})").size(), 5u);
    EXPECT_EQ(answer(R"({"limit":0})"), std::vector<std::string>{});
}

TEST_F(WebConsoleCommand, EntryTimestampCountsFrom1970) {
    // Calls the fixture directly because answer() hands back the message texts and drops the
    // timestamp and url checked here.
    fixture.handle(companion::CompanionMessageType::commandGetWebViewConsole, R"({"limit":1})");
    auto reply = fixture.onlyReply<companion::WebViewConsoleResponse>(companion::CompanionMessageType::responseWebViewConsole);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->entries.size(), 1u);
    EXPECT_EQ(reply->entries[0].timestamp, 1700000000.5);
    EXPECT_FALSE(reply->entries[0].url);
}

}  // namespace
}  // namespace tessik::probe
