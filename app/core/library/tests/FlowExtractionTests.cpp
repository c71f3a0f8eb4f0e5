/*
 * Feeds hand-built feed items to TestLibrary::extractFlow and compares the steps it reads with
 * expected ones. completeWith wraps one text as a final report and tap builds an expected step, so
 * a test states little more than the report and its result. The cases pin how a step line is read,
 * where a block ends, when there is no flow at all, and which item of the feed supplies the block.
 */
#include "core/model/AgentOutputProtocol.h"
#include "core/library/TestLibrary.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using Step = RecordedFlow::FlowStep;
using Coords = Step::Coords;

std::vector<FeedItem> completeWith(std::string detail) {
    std::vector<FeedItem> items;
    items.emplace_back(FeedItemType::complete, kFinalReportTitle, std::move(detail));
    return items;
}

// The step's fields run screen, action, label, coordinates, text, extra. A tap leaves the last two
// empty, and an unknown screen is an empty string rather than an absent value.
Step tap(std::string screen, std::optional<Coords> at, std::optional<std::string> label = std::nullopt) {
    return Step{std::move(screen), "tap", std::move(label), at, std::nullopt, std::nullopt};
}

// The block exactly as the report section of the system prompt shows it.
TEST(FlowExtractionTest, ThePromptsOwnExampleGivesThreeStepsWithCoordinatesAndScreens) {
    auto section = AgentOutputProtocol::kReportSection;
    // The example is cut out of the live prompt text, from its own heading up to the next one, so
    // a change to the prompt that the parser can't read fails here.
    auto start = section.find("**Navigation Path**");
    auto end = section.find("**Lessons Learned**");
    ASSERT_NE(start, std::string_view::npos);
    auto flow = TestLibrary::extractFlow(completeWith("RESULT: PASS\n" + std::string(section.substr(start, end - start))));
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->steps, (std::vector<Step>{tap("Home", Coords{195, 283}), tap("Search Route", Coords{289, 515}),
                                              tap("Booking Type", Coords{301, 611})}));
}

// Mended: besides the named forms, "n. tap(x,y) [Screen]", "tap(x:N, y:N)", "tap(label:\"…\")"
// and "swipe(dir)" are read, and the marker alone on its line starts the block.
TEST(FlowExtractionTest, StepFormsAndBlockEnds) {
    struct Case {
        const char* what;
        std::string block;
        std::vector<Step> expected;
    };
    // A direction goes into the extra map under "direction". A swipe with no direction in brackets
    // leaves that map absent, not empty, and the comparison tells the two apart.
    Step swipeUp{"", "swipe", std::nullopt, std::nullopt, std::nullopt, tessik::json::StringMap{{"direction", "up"}}};
    Step swipeWithTap{"", "swipe", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    // A step survives when its details don't: "tap x: 100" lacks y, so it gives a tap without
    // coordinates. "tapped x: 1 y: 2" still counts as a tap, while "Tap here" gives no step. On a
    // line with both words, "swipe then tap", the swipe wins and one step results.
    const std::vector<Case> cases = {
        {"named coordinates and screen", "CLEAN_PATH: 1. tap x: 195 y: 283 [screen: Home]", {tap("Home", Coords{195, 283})}},
        {"label only", "CLEAN_PATH:\n1. tap label: \"Settings\"", {tap("", std::nullopt, "Settings")}},
        {"x without y", "CLEAN_PATH:\n1. tap x: 100", {tap("", std::nullopt)}},
        {"swipe and tap on one line", "CLEAN_PATH:\nswipe then tap", {swipeWithTap}},
        {"coordinates written x:N", "CLEAN_PATH:\n1. tap(x:10, y:20.5) [List]", {tap("List", Coords{10, 20.5})}},
        {"label inside the call", "CLEAN_PATH:\n2. tap(label:\"Buy\") [Cart]", {tap("Cart", std::nullopt, "Buy")}},
        {"swipe direction", "CLEAN_PATH:\n3. swipe(up)", {swipeUp}},
        {"capital T is no tap", "CLEAN_PATH:\n1. Tap here\n2. tapped x: 1 y: 2", {tap("", Coords{1, 2})}},
        {"negative coordinates give none", "CLEAN_PATH:\ntap x: -5 y: 3", {tap("", std::nullopt)}},
        {"ends at a bold line", "CLEAN_PATH:\n1. tap(1,2) [A]\n**Lessons**\n2. tap(3,4) [B]", {tap("A", Coords{1, 2})}},
        {"ends at an empty line after steps", "CLEAN_PATH:\n\n1. tap(1,2) [A]\n\n2. tap(3,4) [B]", {tap("A", Coords{1, 2})}},
        {"no step words", "CLEAN_PATH:\nopen the app\nlook around", {}},
        {"first line bold", "CLEAN_PATH:\n**done**\n1. tap(1,2)", {}},
    };
    for (const auto& c : cases) {
        auto flow = TestLibrary::extractFlow(completeWith(c.block));
        // An empty expected list stands for no flow: extractFlow then returns an empty optional,
        // not a flow without steps.
        if (c.expected.empty()) {
            EXPECT_FALSE(flow) << c.what;
            continue;
        }
        ASSERT_TRUE(flow) << c.what;
        EXPECT_EQ(flow->steps, c.expected) << c.what;
    }
}

// The feed runs from oldest to newest. The error item is the newest and holds the marker, yet it
// is passed over, and the agent's text wins over the older final report. The code fence around the
// block adds no step.
TEST(FlowExtractionTest, TheNewestItemWithTheBlockIsRead) {
    std::vector<FeedItem> items;
    items.emplace_back(FeedItemType::complete, kFinalReportTitle, "CLEAN_PATH: tap(1,2) [Old]");
    items.emplace_back(FeedItemType::agentText, "Agent", "```\nCLEAN_PATH:\n1. tap(5,6) [New]\n```");
    items.emplace_back(FeedItemType::error, "Error", "CLEAN_PATH: tap(9,9) [Error]");
    auto flow = TestLibrary::extractFlow(items);
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->steps, (std::vector<Step>{tap("New", Coords{5, 6})}));
    EXPECT_FALSE(TestLibrary::extractFlow({}));
}

TEST(FlowExtractionTest, EveryStepOfALongFlowIsKept) {
    std::string block = "CLEAN_PATH:\n";
    // Step i taps at (i,1), so the block has 60 step lines and no empty line that would end it
    // early.
    for (int i = 1; i <= 60; ++i) block += std::to_string(i) + ". tap(" + std::to_string(i) + ",1) [S]\n";
    auto flow = TestLibrary::extractFlow(completeWith(block));
    ASSERT_TRUE(flow);
    EXPECT_EQ(flow->steps.size(), 60u);
}

}  // namespace
}  // namespace varnel
