/*
 * Builds a fixed agent run as a list of feed items, with the same text and times on every call. A
 * small helper stamps and collects the items, while the tool names and details go through the
 * core's ToolActivity functions, so they take the form those functions give. The run goes from
 * setup through tool calls, an error and a repeated stretch to a closing report.
 */
#include "FeedFixture.h"

#include "core/agent/prompts/ToolActivity.h"

#include <string>

namespace {

using varnel::FeedItem;
using varnel::FeedItemType;
using varnel::ToolActivity::markedDetail;

constexpr double kStart = 1765708920.0;  // 2025-12-14 10:42:00 UTC

class Run {
public:
    void add(FeedItemType type, std::string title, std::optional<std::string> detail = std::nullopt)
    {
        // The item's position gives its time: the first lands on 10:42:00 and the eleventh, the
        // error, on 10:42:10. Inserting an item moves all later ones by a second.
        items.push_back(FeedItem::at(tessik::Date::fromUnixSeconds(kStart + static_cast<double>(items.size())), type,
                                     std::move(title), std::move(detail)));
    }
    void call(std::string const& tool, std::string const& input)
    {
        add(FeedItemType::toolCall, varnel::ToolActivity::friendlyToolName(tool), markedDetail(tool, input));
    }
    void result(std::string const& tool, std::string const& answer)
    {
        // Unlike a call, a result carries an [ok] mark before its answer, inside the marked
        // detail.
        add(FeedItemType::toolResult, varnel::ToolActivity::friendlyToolName(tool), markedDetail(tool, "[ok] " + answer));
    }

    std::vector<FeedItem> items;
};

// Packs many kinds of markup into one text: headings, a table, bullets, bold, a quote, inline
// code, a link, a rule and a bug line, along with the words PASS, FAIL and WARN.
constexpr char kReport[] = R"(## Summary
Sign-in and checkout tested on SampleShop.

| Step | Result |
|---|---|
| Sign in | PASS |
| Add to cart | PASS |
| Checkout total | FAIL |

### Findings
- Login PASS with the test account
- Checkout FAIL: total shows **$0.00** after a coupon
- WARN the product list took 4 s to load
> Seen on `iPhone 16`, see [the order log](https://example.com/orders)
---
BUG-1: the coupon resets the total)";

}  // namespace

std::vector<FeedItem> fixtureFeed()
{
    Run run;
    run.add(FeedItemType::setup, "Pre-warming simulator...", "Simulator: iPhone 16 (18.2)");
    run.add(FeedItemType::setup, "Launching claude", "Mode: Simulator Only | iPhone 16");
    run.add(FeedItemType::setup, "session_id", "0d6c5f2e-1111-4a7b-9c2d-5e6f7a8b9c0d");
    run.add(FeedItemType::thinking, "Thinking...");
    run.add(FeedItemType::agentText, "Starting the sign-in test",
            "I will sign in with the test account, then add a product to the cart and check out.");
    // An empty input covers a call without arguments.
    run.call("mcp__TessikMCP__tessik_screen_text", "");
    run.result("mcp__TessikMCP__tessik_screen_text", "Welcome back, Email, Password, Sign In");
    run.call("mcp__TessikMCP__tap", "label: Sign In");
    run.result("mcp__TessikMCP__tap", "Tapped \"Sign In\" at (196, 520)");
    run.add(FeedItemType::screenshot, "Screenshot", std::nullopt);
    run.add(FeedItemType::error, "Tool failed", "tessik_assert_request: no request matched POST /api/login within 5 s");
    run.add(FeedItemType::complete, "Step complete", markedDetail("tessik_get_value", " cart.total = $0.00"));
    // Each pass adds seven items, so six passes give 42, stamped 10:42:12 to 10:42:53. With the 12
    // before and the 6 after, the feed has 60; changing the count changes that total.
    for (int step = 0; step < 6; ++step) {
        run.add(FeedItemType::agentText, "Checking the product list " + std::to_string(step + 1));
        run.call("mcp__TessikMCP__tessik_get_network_logs", "limit: 20");
        run.result("mcp__TessikMCP__tessik_get_network_logs", "GET /api/products 200 (312 ms)");
        // This tool name has no server prefix, unlike its neighbours, so friendlyToolName is given
        // both forms.
        run.call("swipe", "direction: up");
        run.result("swipe", "Swiped up");
        run.call("mcp__TessikMCP__tessik_find_element", "label: Coffee Mug");
        run.result("mcp__TessikMCP__tessik_find_element", "Found button \"Coffee Mug\"");
    }
    run.add(FeedItemType::thinking, "Thinking...");
    run.add(FeedItemType::agentText, "Writing the report");
    run.call("screenshot", "");
    run.result("screenshot", "Saved screenshot");
    run.add(FeedItemType::complete, "Test Complete", "Duration: 1m 12s · Tokens: 48.2K · Turns: 14");
    // The sixtieth and last item, at 10:42:59.
    run.add(FeedItemType::complete, "Final Report", kReport);
    return run.items;
}
