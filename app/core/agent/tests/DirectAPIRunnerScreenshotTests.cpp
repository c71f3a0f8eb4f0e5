// Screenshots in the direct runner's run: one GET serves the feed and the model, every tool
// named for screenshots shows the screen, and only the newest three stay images.

#include "DirectAPIRunnerFixture.h"

namespace varnel::agent_testing {
namespace {

// Mended: one GET of the screen serves the feed and the model, which sees it as an image.
TEST_F(DirectAPIRunnerTest, AScreenshotReachesTheModelAsAnImage) {
    tessik.scriptJson("/screenshot", {R"j({"text":"Screenshot captured (390x844)","image":"iVBORw0KGgo="})j"});
    api.scriptJson(kMessages, {reply(Json::array({toolUse("shot", "screenshot")}), "tool_use"),
                               reply(Json::array({textBlock("I see the login")}), "end_turn")});
    auto r = runner();
    run(r);
    EXPECT_EQ(feed(), (std::vector<std::string>{"setup | Starting test | Using Anthropic API directly",
                                                "toolCall | screenshot",
                                                "toolResult | screenshot | Screenshot captured (390x844)",
                                                "screenshot | Screenshot | image iVBORw0KGgo=",
                                                "agentText | Varnel | I see the login",
                                                "complete | Test Complete | Completed in 2 turns"}));
    EXPECT_EQ(tessik.requestsTo("/screenshot").size(), 1u);
    EXPECT_EQ(apiBodies()[1]["messages"][2]["content"][0], Json::parse(R"j({"type":"tool_result","tool_use_id":"shot",
        "content":[{"type":"text","text":"Screenshot captured (390x844)"},
                   {"type":"image","source":{"type":"base64","media_type":"image/png","data":"iVBORw0KGgo="}}]})j"));
}

// Mended: only the tool named exactly "screenshot" brought an image; any tool whose name
// contains it shows the screen too (the call itself goes where its name maps, the status).
TEST_F(DirectAPIRunnerTest, EveryToolNamedForScreenshotsShowsTheScreen) {
    for (const char* name : {"device_screenshot", "screenshot_compare", "take_screenshot"}) {
        SCOPED_TRACE(name);
        items.clear();
        tessik.scriptJson("/screenshot", {R"({"text":"ok","image":"iVBORw0KGgo="})"});
        auto before = tessik.requestsTo("/screenshot").size();
        api.scriptJson(kMessages, {reply(Json::array({toolUse("s", name)}), "end_turn")});
        auto r = runner();
        run(r);
        EXPECT_EQ(tessik.requestsTo("/screenshot").size(), before + 1);
        auto shots = std::count_if(items.begin(), items.end(),
                                   [](const FeedItem& item) { return item.type() == FeedItemType::screenshot; });
        EXPECT_EQ(shots, 1);
    }
}

// Mended: only the newest three screenshots stay images in the history.
TEST_F(DirectAPIRunnerTest, OlderScreenshotsBecomeAShortText) {
    std::vector<std::string> shots;
    for (int i = 1; i <= 5; ++i) shots.push_back(R"({"text":"shot )" + std::to_string(i) + R"(","image":"AAA)" + std::to_string(i) + R"("})");
    tessik.scriptJson("/screenshot", shots);
    std::vector<std::string> replies(5, reply(Json::array({toolUse("s", "screenshot")}), "tool_use"));
    replies.push_back(reply(Json::array({textBlock("done")}), "end_turn"));
    api.scriptJson(kMessages, replies);
    auto r = runner();
    run(r);
    auto bodies = apiBodies();
    ASSERT_EQ(bodies.size(), 6u);
    std::vector<std::string> seen;  // per tool result, oldest first: the image's data or the text
    for (const auto& message : bodies[5]["messages"]) {
        if (message["role"] != "user" || !message["content"].is_array()) continue;
        const auto& parts = message["content"][0]["content"];
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(parts[0]["type"], "text");
        seen.push_back(parts[1]["type"] == "image" ? parts[1]["source"]["data"].get<std::string>()
                                                   : parts[1]["text"].get<std::string>());
    }
    std::string omitted = DirectAPIRunner::kOmittedScreenshotText;
    EXPECT_EQ(seen, (std::vector<std::string>{omitted, omitted, "AAA3", "AAA4", "AAA5"}));
    EXPECT_EQ(tessik.requestsTo("/screenshot").size(), 5u);
}

}  // namespace
}  // namespace varnel::agent_testing
