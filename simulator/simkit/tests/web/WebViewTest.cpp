/*
 * Checks that web view creation can be intercepted through the shared method table. A replacement
 * initializer is added under a second name and exchanged with the real one, so WebView::create
 * runs it first. It adds a script and a message handler to the configuration, then calls on to the
 * real creation. A second exchange undoes the swap, and a loaded page finally shows that the
 * script was in place.
 */
#include "simkit/HookPoints.h"
#include "simkit/MethodTable.h"
#include "simkit/RunLoop.h"
#include "simkit/web/WebView.h"

#include <gtest/gtest.h>

namespace simkit::web {
namespace {

class Collector : public ScriptMessageHandler {
public:
    void didReceive(UserContentController&, const ScriptMessage& message) override { messages.push_back(message); }
    std::vector<ScriptMessage> messages;
};

TEST(WebViewTest, AnExchangedCreationPreparesEveryConfigurationBeforeThePageRuns)
{
    auto& table = MethodTable::shared();
    const std::string hooked = "test_initWithFrame:configuration:";
    auto collector = std::make_shared<Collector>();
    table.add<WebView::Initializer>(hooks::kWebViewClass, hooked,
        [&](Rect frame, std::shared_ptr<WebViewConfiguration> configuration) {
            auto controller = configuration->userContentController();
            controller->addUserScript({"console.log = function (m) { window.webkit.messageHandlers.watch.postMessage(m); };",
                UserScript::InjectionTime::AtDocumentStart, false});
            controller->addScriptMessageHandler(collector, "watch");
            // After the exchange this name reaches the toolkit's own creation.
            return table.call<WebView::Initializer>(hooks::kWebViewClass, hooked, frame, configuration);
        });

    // Swaps the implementations behind the two names. The call inside the lambda therefore reaches
    // the real initializer; without the exchange it would call itself endlessly.
    ASSERT_TRUE(table.exchange(hooks::kWebViewClass, hooks::kWebViewInit, hooked));
    auto webView = WebView::create(Rect(0, 0, 320, 480));
    // Exchanging the same pair again restores the original order. The table outlives this test,
    // and the view created next must come out unprepared.
    ASSERT_TRUE(table.exchange(hooks::kWebViewClass, hooks::kWebViewInit, hooked));
    auto plain = WebView::create(Rect(0, 0, 10, 10));

    ASSERT_TRUE(webView);
    EXPECT_EQ(webView->className(), "WKWebView");
    EXPECT_EQ(webView->frame(), Rect(0, 0, 320, 480));
    EXPECT_EQ(webView->configuration()->userContentController()->handlerNames(), std::vector<std::string> {"watch"});
    EXPECT_TRUE(plain->configuration()->userContentController()->handlerNames().empty());

    webView->page().loadHtmlString("<script>console.log('hello from the page')</script>");
    // The page comes from a string and needs no network, so one run of the loop is enough.
    RunLoop::main().runUntilIdle();
    ASSERT_EQ(collector->messages.size(), 1u);
    // The injected console.log passes its argument straight to the handler, so the body is the
    // bare string.
    EXPECT_EQ(collector->messages[0].body, "hello from the page");
}

}  // namespace
}  // namespace simkit::web
