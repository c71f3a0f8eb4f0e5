// The keyboard on the main canvas as a user meets it: the real Varnel on a virtual display
// with sample-app and the fake agent. Keys reach only the field the window shows, also when
// the run ended while the user worked in another program; Tab leaves the plan's field and
// reaches every control of the top bar, and Space uses the one it reached; a drawer or the
// test-case editor takes what is typed in its first field as it opens, and a drawer gives the
// keys back to the plan's field when it closes, however it was opened. Keys and clicks go
// through the X server.
#include "SampleAppEndToEnd.h"

#include "core/canvas/CanvasModel.h"

#include "common/Process.h"

#include "varnel/testing/FeedFixtures.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <utility>

namespace varnel {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::eventually;

constexpr char kPlan[] = "Open the shop, then add a product to the cart";
constexpr char kQuestion[] = "Is the cart empty?";
constexpr char kSwitchedAway[] = "switched-away";

class KeyboardEndToEndTest : public testing::SampleAppEndToEnd {
protected:
    void TearDown() override {
        if (otherWindow) otherWindow->terminate();
        SampleAppEndToEnd::TearDown();
    }
    // Varnel on the booted simulator, waiting until the canvas has selected it.
    void startOnTheSimulator() {
        ASSERT_TRUE(startVarnel());
        ASSERT_TRUE(eventually([&] { return canvas("selectedDeviceId") == udid(); })) << varnel.output();
    }
    // Tab pressed until `objectName` has the keyboard; every control it passed is in `passed`.
    // Each press waits for the keyboard to move: a Varnel loaded by a sanitized build takes
    // seconds over a Tab, and must show where one went before the next is pressed.
    ::testing::AssertionResult tabTo(const std::string& objectName, std::vector<std::string>& passed) {
        std::string now = varnel.focused();
        for (int press = 0; press < 40; ++press) {
            if (auto pressed = varnel.keys({"Tab"}); !pressed) return pressed;
            auto before = now;
            eventually([&] { return !(now = varnel.focused()).empty() && now != before; });
            passed.push_back(now);
            if (now == objectName) return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "Tab never reached " << objectName;
    }

    // `plan` typed into the plan's field and Tab pressed once a run can start: Tab passes over the
    // run button until then, which on a loaded machine may come after the plan is typed (and
    // Shift+Tab would come back to the button). `reached` is what Tab moved the keyboard to.
    ::testing::AssertionResult typePlanAndTab(const std::string& plan, std::string& reached) {
        if (auto clicked = varnel.click("promptField"); !clicked) return clicked;
        if (auto typed = varnel.type(plan); !typed) return typed;
        if (!eventually([&] { return varnel.enabled("runButton"); }))
            return ::testing::AssertionFailure() << "a run cannot start:\n" << varnel.output();
        if (auto pressed = varnel.keys({"Tab"}); !pressed) return pressed;
        if (eventually([&] { return !(reached = varnel.focused()).empty() && reached != "promptField"; }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "Tab stayed in the plan's field";
    }

    std::unique_ptr<tessik::ChildProcess> otherWindow;
};

// Mended: the user switched to another program while the run went on; it ended there, and
// back in Varnel the keys went into the plan's field hidden under the follow-up bar, and
// Return ran that text as a new plan, replacing the debrief. The shown field has the keys.
TEST_F(KeyboardEndToEndTest, AfterARunThatEndedInAnotherProgramTheKeysGoToTheFollowUpField) {
    startOnTheSimulator();
    tools.setAgentTranscript(json{
        {"events",
         {{{"line", {{"type", "system"}, {"session_id", "sess-away"}}}},
          {{"waitForFile", kSwitchedAway},
           {"line",
            {{"type", "result"},
             {"result", testing::FeedFixtures::finalReport("## Summary\nThe cart works.").detail().value_or("")},
             {"num_turns", 2},
             {"duration_ms", 900}}}}}},
        {"exitStatus", 0}}.dump());
    ASSERT_TRUE(varnel.click("promptField"));
    ASSERT_TRUE(varnel.type(kPlan));
    ASSERT_TRUE(varnel.keys({"Return"}));
    ASSERT_TRUE(eventually([&] { return phase() == static_cast<int>(AppPhase::live); })) << varnel.output();

    ASSERT_TRUE(testing::switchToAnotherProgram(tools, otherWindow));
    ASSERT_TRUE(eventually([&] { return varnel.focused().empty(); })) << "Varnel kept the keyboard";
    std::ofstream(tools.home() / kSwitchedAway) << "";
    ASSERT_TRUE(eventually([&] { return varnel.shown("followUpField"); })) << varnel.output();
    auto const runs = agentRuns().size();

    // Back in Varnel (its window given the keyboard again), a question and Return.
    ASSERT_TRUE(varnel.type(kQuestion));
    EXPECT_TRUE(eventually([&] { return varnel.text("followUpField") == kQuestion; }))
        << "the keys went to " << varnel.focused();
    EXPECT_EQ(varnel.text("promptField"), kPlan);
    ASSERT_TRUE(varnel.keys({"Return"}));
    ASSERT_TRUE(eventually([&] { return agentRuns().size() == runs + 1; })) << varnel.output();
    EXPECT_TRUE(testing::mentions(agentRuns().back(), "--resume"));
    EXPECT_TRUE(testing::mentions(agentRuns().back(), kQuestion));
    EXPECT_EQ(phase(), static_cast<int>(AppPhase::debrief));
    EXPECT_TRUE(varnel.quit());
}

// Mended: Tab in the plan's field typed a tab and stayed there, and no control of the top bar
// took the keyboard. Tab moves on through the mode tabs, the AI tool chip and the pills,
// Shift+Tab comes back, and Space uses what has the keyboard.
TEST_F(KeyboardEndToEndTest, TabLeavesThePlanFieldAndReachesAndUsesEveryControlOfTheTopBar) {
    startOnTheSimulator();
    std::string reached;
    EXPECT_TRUE(typePlanAndTab("Sign in", reached));
    EXPECT_EQ(varnel.text("promptField"), "Sign in");
    ASSERT_TRUE(varnel.keys({"shift+Tab"}));
    EXPECT_TRUE(eventually([&] { return varnel.focused() == "promptField"; })) << varnel.focused();

    std::vector<std::string> passed;
    ASSERT_TRUE(tabTo("lessonsPill", passed));
    for (const char* control : {"testingTab", "devTab", "aiToolChip", "knowledgePill"})
        EXPECT_NE(std::find(passed.begin(), passed.end(), control), passed.end()) << control << " was passed over";

    // Each pill and the chip with Space, each reached from the plan's field.
    for (const auto& [pill, drawerShown] :
         {std::pair{"lessonsPill", "showLessons"}, std::pair{"knowledgePill", "showKnowledge"}}) {
        SCOPED_TRACE(pill);
        ASSERT_TRUE(varnel.click("promptField"));
        ASSERT_TRUE(tabTo(pill, passed));
        ASSERT_TRUE(varnel.keys({"space"}));
        EXPECT_TRUE(eventually([&] { return canvas(drawerShown) == true; })) << varnel.output();
        ASSERT_TRUE(varnel.keysUntil({"Escape"}, [&] { return canvas(drawerShown) == false; }));
    }
    ASSERT_TRUE(varnel.click("promptField"));
    ASSERT_TRUE(tabTo("aiToolChip", passed));
    ASSERT_TRUE(varnel.keys({"space"}));
    EXPECT_TRUE(eventually([&] { return varnel.shown("chipSettingsItem"); })) << varnel.output();
    EXPECT_TRUE(varnel.quit());
}

// Mended: a drawer opened from the window's menu took the keys from the menu, not from the
// field under it, and gave them back there when it closed: what the user typed next went
// nowhere and Tab started over at the first control. However it was opened, a closed drawer
// gives the keys back to the plan's field, where typing goes on and Tab moves to what follows.
TEST_F(KeyboardEndToEndTest, ADrawerOpenedFromTheMenuGivesTheKeysBackToThePlanFieldWhenItCloses) {
    startOnTheSimulator();
    // What Tab reaches from the plan's field.
    std::string afterThePlan;
    ASSERT_TRUE(typePlanAndTab("Open the cart", afterThePlan));

    struct Case {
        const char* menu;
        const char* item;
        const char* drawer;
        const char* shownFlag;
        // How the drawer is closed: "Escape", or the name of what is clicked.
        const char* close;
    };
    const Case cases[] = {
        {"menuBar-Test", "lessons", "lessonsDrawer", "showLessons", "Escape"},
        {"menuBar-Test", "testLibrary", "libraryDrawer", "showLibrary", "Escape"},
        {"menuBar-Test", "recordFlow", "recordingDrawer", "showRecording", "Escape"},
        {"menuBar-Varnel", "systemStatus", "setupDrawer", "showSetup", "Escape"},
        {"menuBar-Test", "lessons", "lessonsDrawer", "showLessons", "lessonsDrawer/closeButton"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(std::string(each.item) + " closed by " + each.close);
        ASSERT_TRUE(varnel.replaceText("promptField", "Open the cart"));
        ASSERT_TRUE(eventually([&] { return varnel.text("promptField") == "Open the cart"; }));
        ASSERT_TRUE(varnel.click(each.menu));
        ASSERT_TRUE(varnel.click(each.item));
        ASSERT_TRUE(eventually([&] { return varnel.property(each.drawer, "openness") == 1; })) << varnel.output();
        if (std::string(each.close) == "Escape")
            ASSERT_TRUE(varnel.keys({"Escape"}));
        else
            ASSERT_TRUE(varnel.click(each.close));
        ASSERT_TRUE(eventually([&] {
            return canvas(each.shownFlag) == false && varnel.property(each.drawer, "openness") == 0;
        })) << "the drawer stayed open";

        ASSERT_TRUE(varnel.type(" and pay"));
        EXPECT_TRUE(eventually([&] { return varnel.text("promptField") == "Open the cart and pay"; }, 5s))
            << "the keys went to \"" << varnel.focused() << "\"; the field holds " << varnel.text("promptField");
        ASSERT_TRUE(varnel.keys({"Tab"}));
        EXPECT_TRUE(eventually([&] { return varnel.focused() == afterThePlan; }, 5s))
            << "Tab went to \"" << varnel.focused() << "\", not " << afterThePlan;
    }
    EXPECT_TRUE(varnel.quit());
}

// Mended: the Knowledge drawer opened with the keys on its panel, and what the user typed at
// once was lost until the editor was clicked. Mended too: the test library's editor, opened by
// "+" again after it was left by its Cancel button, gave the keys back to that button, so the
// first space typed as a name cancelled it. Each gives its first field the keys as it shows.
TEST_F(KeyboardEndToEndTest, WhatIsTypedAsADrawerOrTheEditorOpensGoesIntoItsFirstField) {
    startOnTheSimulator();
    auto const escapeUntil = [&](const char* flag) {
        return varnel.keysUntil({"Escape"}, [&] { return canvas(flag) == false; });
    };
    // "+" in the test library, opened unless it is.
    auto const openLibraryEditor = [&] {
        if (canvas("showLibrary") != true)
            if (auto opened = varnel.keysUntil({"ctrl+k"}, [&] { return canvas("showLibrary") == true; }); !opened)
                return opened;
        return varnel.click("addButton");
    };
    // Left from another of its fields by its Cancel button; the drawer stays open.
    auto const cancelFromTheTagField = [&] {
        if (auto clicked = varnel.click("tagField"); !clicked) return clicked;
        if (auto clicked = varnel.click("cancelButton"); !clicked) return clicked;
        if (eventually([&] { return !varnel.shown("nameField"); })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the editor stayed open";
    };
    struct Case {
        const char* opening;
        std::function<::testing::AssertionResult()> open;
        const char* field;
        std::function<::testing::AssertionResult()> close;
    };
    const Case cases[] = {
        {"the Knowledge pill", [&] { return varnel.click("knowledgePill"); }, "knowledgeEditor",
         [&] { return escapeUntil("showKnowledge"); }},
        {"the test library's +", openLibraryEditor, "nameField", cancelFromTheTagField},
        {"the test library's + after the editor's Cancel", openLibraryEditor, "nameField", cancelFromTheTagField},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.opening);
        ASSERT_TRUE(each.open());
        ASSERT_TRUE(varnel.type("Sign in as qa"));
        EXPECT_TRUE(eventually([&] { return varnel.text(each.field) == "Sign in as qa"; }, 5s))
            << "the keys went to \"" << varnel.focused() << "\"; the field holds " << varnel.text(each.field);
        ASSERT_TRUE(each.close());
    }
    EXPECT_TRUE(varnel.quit());
}

}  // namespace
}  // namespace varnel
