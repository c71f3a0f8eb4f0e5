/*
 * Checks page loading, script injection and the path of messages from page scripts to native
 * handlers. A Fixture registers a forwarding script and a collector before the page loads, the
 * tests then start a load and turn the main loop until the finish handler has run. What the
 * collector received is compared with the page's own console output, which is recorded separately.
 * Further tests cover handler names, redirects, failed loads and the search for script blocks.
 */
#include "LoopbackServer.h"

#include "simkit/RunLoop.h"
#include "simkit/web/WebPage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace simkit::web {
namespace {

using namespace std::chrono_literals;
using tessik::json::Json;

// Forwards console.log and console.error to a message handler, keeping the page's own
// console output, the way a library that watches pages does.
constexpr char kForwardingScript[] = R"JS(
(function () {
  if (window.__forwarding) { return; }
  window.__forwarding = true;
  ['log', 'error'].forEach(function (level) {
    var original = console[level];
    console[level] = function () {
      var parts = [];
      for (var i = 0; i < arguments.length; i++) {
        var a = arguments[i];
        try { parts.push(typeof a === 'object' ? JSON.stringify(a) : String(a)); } catch (e) { parts.push(String(a)); }
      }
      try {
        window.webkit.messageHandlers.pageConsole.postMessage(
          { level: level, message: parts.join(' '), url: window.location.href, timestamp: Date.now() / 1000.0 });
      } catch (e) {}
      original.apply(console, arguments);
    };
  });
})();
)JS";

// Keeps the messages in order of arrival, so tests can compare them by index once the main loop is
// idle.
class Collector : public ScriptMessageHandler {
public:
    void didReceive(UserContentController&, const ScriptMessage& message) override
    {
        EXPECT_TRUE(isMainThread());
        messages.push_back(message);
    }
    std::vector<ScriptMessage> messages;
};

// Joins one page, its configuration and a collector. Script and handler are registered in the
// constructor, before a test can start a load, because the script has to run at document start.
struct Fixture {
    Fixture()
    {
        configuration->userContentController()->addUserScript(
            {kForwardingScript, UserScript::InjectionTime::AtDocumentStart, false});
        EXPECT_TRUE(configuration->userContentController()->addScriptMessageHandler(collector, "pageConsole"));
        // The handler holds this, so a Fixture must stay where it was built and must not be
        // copied. It runs for failed loads too, so finished means that the load ended, not that it
        // succeeded.
        page->setDidFinishHandler([this](const std::optional<net::UrlError>& error) {
            finished = true;
            failure = error;
        });
    }

    // Runs the main loop until the page has loaded and its messages have arrived.
    void waitForLoad()
    {
        // Makes up to 1000 rounds with 5 ms pauses, so a stuck load gives up after about five
        // seconds. The pauses leave time for work outside the main loop, such as a server's reply.
        for (int i = 0; i < 1000 && !finished; ++i) {
            RunLoop::main().runUntilIdle();
            if (!finished)
                std::this_thread::sleep_for(5ms);
        }
        // One more turn delivers what was still queued when the finish handler ran.
        RunLoop::main().runUntilIdle();
        // A failed ASSERT returns from this function alone; the calling test goes on.
        ASSERT_TRUE(finished);
    }

    // Members are initialised in this order, and page needs the configuration to exist first.
    std::shared_ptr<WebViewConfiguration> configuration = WebViewConfiguration::create();
    std::shared_ptr<Collector> collector = std::make_shared<Collector>();
    std::shared_ptr<WebPage> page = std::make_shared<WebPage>(configuration);
    bool finished = false;
    std::optional<net::UrlError> failure;
};

TEST(WebPageTest, PageConsoleCallsReachTheHandlerThroughADocumentStartScript)
{
    Fixture f;
    f.page->loadHtmlString(R"(<html><head><script>console.log("total", 3, {a: 1});</script></head>
        <body><script type="text/javascript">console.error(null); console.log(undefined); console.info("not forwarded");</script>
        </body></html>)",
        net::Url::parse("https://shop.example/checkout"));
    EXPECT_TRUE(f.collector->messages.empty());  // pages run on the main loop, later
    f.waitForLoad();

    ASSERT_EQ(f.collector->messages.size(), 3u);
    // The script turns objects into JSON and other arguments into strings, then joins them with
    // spaces: "total", 3 and {a: 1} give total 3 {"a":1}. In JavaScript typeof null is "object",
    // so null goes through JSON.stringify and still reads "null". console.info is not wrapped, so
    // four calls give three messages.
    const std::pair<const char*, const char*> kExpected[] = {{"log", R"(total 3 {"a":1})"}, {"error", "null"}, {"log", "undefined"}};
    for (std::size_t i = 0; i < std::size(kExpected); ++i) {
        SCOPED_TRACE(i);
        const auto& message = f.collector->messages[i];
        EXPECT_EQ(message.name, "pageConsole");
        EXPECT_EQ(message.frameUrl, "https://shop.example/checkout");
        EXPECT_EQ(message.body["level"], kExpected[i].first);
        EXPECT_EQ(message.body["message"], kExpected[i].second);
        EXPECT_EQ(message.body["url"], "https://shop.example/checkout");
        EXPECT_TRUE(message.body["timestamp"].is_number());
    }
    // The page's own console output is unchanged.
    EXPECT_EQ(f.page->consoleMessages(), (std::vector<ConsoleMessage> {
        {"log", "total 3 [object Object]"}, {"error", "null"}, {"log", "undefined"}, {"info", "not forwarded"}}));
}

TEST(WebPageTest, MessageBodiesArriveAsJson)
{
    struct Case {
        const char* name;
        const char* argument;
        std::optional<Json> body;  // none: nothing arrives
    };
    // Json() is a body that arrived as null, while std::nullopt means that no message came.
    // undefined arrives as null, a function member is dropped, and an object that contains itself
    // cannot be written as JSON.
    const Case kCases[] = {
        {"object", R"({level: "log", n: 2.5, ok: true, list: [1, "a"]})", Json::parse(R"({"level":"log","n":2.5,"ok":true,"list":[1,"a"]})")},
        {"text", R"("plain")", Json("plain")},
        {"number", "7", Json(7)},
        {"null", "null", Json()},
        {"undefined", "undefined", Json()},
        {"function member left out", "{f: function () {}, k: 1}", Json::parse(R"({"k":1})")},
        {"refers to itself", "(function () { var o = {}; o.self = o; return o; })()", std::nullopt},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A fresh page and collector for each case keep the counts below independent.
        Fixture f;
        // Posts directly, without console.log, so the argument is not turned into text first. No
        // base URL is given, hence the about:blank frame below.
        f.page->loadHtmlString(std::string("<script>window.webkit.messageHandlers.pageConsole.postMessage(") + c.argument + ");</script>");
        f.waitForLoad();
        if (!c.body) {
            EXPECT_TRUE(f.collector->messages.empty());
            ASSERT_EQ(f.page->consoleMessages().size(), 1u);  // the page sees the error
            // This error is in the page's console although the collector stayed empty, so it did
            // not pass through the wrapped console.error.
            EXPECT_EQ(f.page->consoleMessages()[0].level, "error");
            continue;
        }
        ASSERT_EQ(f.collector->messages.size(), 1u);
        EXPECT_EQ(f.collector->messages[0].body, *c.body);
        EXPECT_EQ(f.collector->messages[0].frameUrl, "about:blank");
    }
}

TEST(WebPageTest, ScriptInjectedTwiceStillSendsOneMessagePerCall)
{
    Fixture f;
    // The Fixture has already added one copy. The second finds window.__forwarding set and
    // returns; without that guard it would wrap the wrapper, and one call would send two messages.
    f.configuration->userContentController()->addUserScript({kForwardingScript, UserScript::InjectionTime::AtDocumentStart, false});
    f.page->loadHtmlString("<script>console.log('once')</script>");
    f.waitForLoad();
    EXPECT_EQ(f.collector->messages.size(), 1u);
}

TEST(WebPageTest, OneHandlerPerName)
{
    auto controller = UserContentController::create();
    auto first = std::make_shared<Collector>();
    EXPECT_TRUE(controller->addScriptMessageHandler(first, "name"));
    // A taken name is refused and the first handler stays in place. Removing it frees the name
    // again.
    EXPECT_FALSE(controller->addScriptMessageHandler(std::make_shared<Collector>(), "name"));
    EXPECT_EQ(controller->handler("name"), first);
    controller->removeScriptMessageHandler("name");
    EXPECT_TRUE(controller->addScriptMessageHandler(std::make_shared<Collector>(), "name"));
}

TEST(WebPageTest, LoadsAPageFromALoopbackServer)
{
    // /start redirects to /page.html, and other targets get the page. Both the script's location
    // and the page's URL must then show the final address.
    testing::LoopbackServer server([](const auto& request) {
        if (request.target() == "/start")
            return testing::LoopbackServer::Reply {302, {{"Location", "/page.html"}}, ""};
        return testing::LoopbackServer::Reply {200, {{"Content-Type", "text/html"}},
            "<script>console.log('at ' + window.location.href)</script>"};
    });
    Fixture f;
    f.page->load(net::UrlRequest(*net::Url::parse(server.url("/start"))));
    EXPECT_TRUE(f.page->isLoading());
    f.waitForLoad();
    EXPECT_FALSE(f.failure);
    EXPECT_FALSE(f.page->isLoading());
    ASSERT_EQ(f.collector->messages.size(), 1u);
    EXPECT_EQ(f.collector->messages[0].body["message"], "at " + server.url("/page.html"));
    EXPECT_EQ(f.page->url()->absoluteString(), server.url("/page.html"));

    // Needs its own Fixture, since finished is still true in the first one and waitForLoad would
    // return without waiting for this load.
    Fixture failed;
    failed.page->load(net::UrlRequest(*net::Url::parse("ftp://127.0.0.1/")));
    failed.waitForLoad();
    ASSERT_TRUE(failed.failure);
    EXPECT_EQ(failed.failure->code, net::UrlError::UnsupportedUrl);
}

TEST(WebPageTest, FindsScriptBlocks)
{
    struct Case {
        const char* name;
        const char* html;
        std::vector<std::string> scripts;
    };
    // Blocks with a src attribute or a non-script type are skipped, as are those inside comments.
    // Tag names match in either case, type=module counts even without quotes, and an unclosed
    // block runs to the end of the text.
    const Case kCases[] = {
        {"plain and typed", "<script>a()</script><SCRIPT type='text/javascript'>b()</SCRIPT>", {"a()", "b()"}},
        {"external left out", R"(<script src="app.js"></script><script>c()</script>)", {"c()"}},
        {"other types left out", R"(<script type="application/json">{"x":1}</script><script type=module>d()</script>)", {"d()"}},
        {"commented out", "<!-- <script>e()</script> --><script>f()</script>", {"f()"}},
        {"unclosed", "<script>g()", {"g()"}},
        {"no scripts", "<p>hello</p>", {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WebPage::scriptBlocks(c.html), c.scripts);
    }
}

}  // namespace
}  // namespace simkit::web
