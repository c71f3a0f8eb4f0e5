// The menus and pickers of the real Varnel as a new user meets them, with sample-app on the
// simulator stand-in and the fake agent (see SampleAppEndToEnd): as desktop menus do, the
// click that closes a menu or a picker's list acts on nothing else. Keys and clicks go through
// the X server.
#include "SampleAppEndToEnd.h"

#include "core/canvas/CanvasModel.h"

#include <functional>

namespace varnel {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::eventually;

class MenuEndToEndTest : public testing::SampleAppEndToEnd {};

// Mended: a click outside an open menu closed it and went on to the control under it. Over a
// debrief, "New Test" beside the AI tool chip's menu threw the debrief away; the Knowledge pill
// beside the device's app menu opened its drawer; Back beside the onboarding's app picker
// turned the page. Each menu is opened, the control beside it clicked: the menu closes and
// nothing else changes.
TEST_F(MenuEndToEndTest, TheClickThatClosesAMenuActsOnNothingElse) {
    struct Case {
        const char* name;
        // Varnel started and brought to where the menu is.
        std::function<::testing::AssertionResult()> reach;
        const char* opener;
        std::function<bool()> open;
        const char* beside;
        // What a click that reached `beside` would change.
        std::function<json()> state;
    };
    auto const debrief = [&] {
        tools.setAgentTranscript(json{
            {"events", {{{"line", {{"type", "system"}, {"session_id", "sess-menu"}}}},
                        {{"line", {{"type", "result"}, {"result", "## Summary\nThe cart works."}, {"num_turns", 1}}}}}},
            {"exitStatus", 0}}.dump());
        if (auto started = startVarnel(); !started) return started;
        return runTypedPlan("Check the cart");
    };
    auto const briefing = [&] {
        if (auto started = startVarnel(); !started) return started;
        if (eventually([&] { return varnel.shown("appMenuButton") && canvas("selectedDeviceId") == udid(); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no app menu:\n" << varnel.output();
    };
    auto const onboardingDevices = [&] {
        if (!testing::addSettings(tools, {{"hasCompletedOnboarding", {{"bool", false}}}}))
            return ::testing::AssertionFailure() << "settings not stored";
        if (auto started = startVarnel(); !started) return started;
        if (auto clicked = varnel.click("continueButton"); !clicked) return clicked;
        if (eventually([&] { return varnel.shown("appPicker"); })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "no app picker:\n" << varnel.output();
    };
    const Case cases[] = {
        {"AI tool chip over a debrief", debrief, "aiToolChip", [&] { return varnel.shown("aiToolMenu"); },
         "topBarNewTestButton", [&] { return canvas("phase"); }},
        {"app menu", briefing, "appMenuButton", [&] { return varnel.shown("installMenuItem"); },
         "knowledgePill", [&] { return canvas("showKnowledge"); }},
        {"onboarding's app picker", onboardingDevices, "appPicker",
         [&] { return varnel.property("appPicker", "popup.visible") == true; },
         "backButton", [&] { return varnel.property("onboardingPages", "currentIndex"); }},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        ASSERT_TRUE(each.reach());
        auto const before = each.state();
        // Clicked again while the window does not take clicks yet.
        ASSERT_TRUE(eventually([&] { return varnel.click(each.opener) && eventually(each.open, 3s); })) << "it never opened";
        ASSERT_TRUE(varnel.click(each.beside));
        EXPECT_TRUE(eventually([&] { return !each.open(); }, 5s)) << "the click left it open";
        EXPECT_FALSE(eventually([&] { return each.state() != before; }, 3s))
            << "the click went on to " << each.beside << ": " << before << " became " << each.state();
        ASSERT_TRUE(varnel.quit());
    }
}

}  // namespace
}  // namespace varnel
