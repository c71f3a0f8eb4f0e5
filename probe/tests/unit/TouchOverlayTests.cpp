// The overlay on a virtual clock: which views exist at each checkpoint, with their frame,
// alpha, colour and text, for the orb and every effect, and a tap through the overlay.

#include "ViewTesting.h"
#include "overlay/ProbeTouchOverlay.h"
#include "views/ProbeAccessibilityScanner.h"

#include "simkit/GestureRecognizer.h"
#include "simkit/Label.h"
#include "simkit/RunLoop.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tessik::probe {
namespace {

using simkit::Color;
using simkit::Point;

// The g format drops trailing zeros, so a component of 1 prints as "1" and a half as "0.5"; the
// expected strings in the tests rely on this.
std::string colour(const std::optional<Color>& c) {
    if (!c) return "none";
    return fmt::format("{:g}/{:g}/{:g}/{:g}", c->red, c->green, c->blue, c->alpha);
}

// One line per effect view: frame, alpha, scale, background and, for a label, its text.
std::string describe(const simkit::View& view) {
    auto f = view.frame();
    std::string line = fmt::format("{:g},{:g} {:g}x{:g} a={:g} s={:g} bg={}", f.origin.x, f.origin.y, f.size.width, f.size.height,
                                   view.alpha(), view.transform().a, colour(view.backgroundColor()));
    const simkit::Label* label = dynamic_cast<const simkit::Label*>(&view);
    // A badge can be a plain view that holds its label, so the first child is tried when the view
    // is no label itself. Later children are ignored.
    if (!label && !view.subviews().empty()) label = dynamic_cast<const simkit::Label*>(view.subviews().front().get());
    if (label) line += " \"" + label->text() + "\"";
    return line;
}

// The time is in seconds since the start of the test, not since the previous checkpoint, and the
// views are listed in subview order.
struct Checkpoint {
    double at;
    std::vector<std::string> views;
};

class TouchOverlay : public ::testing::Test {
protected:
    void SetUp() override {
        // The main run loop is shared between tests, so its clock is kept for TearDown. The
        // virtual clock goes in before a test calls the overlay, so that its timers run on virtual
        // time.
        saved_ = simkit::RunLoop::main().sharedClock();
        simkit::RunLoop::main().setClock(clock_);
        app.scene->setActivationState(simkit::SceneActivationState::ForegroundActive);
        appWindow = app.addWindow(true);
    }
    void TearDown() override {
        // Work that is already due runs while the virtual clock is still in place; only then does
        // the saved clock return for later tests.
        simkit::RunLoop::main().runUntilIdle();
        simkit::RunLoop::main().setClock(saved_);
    }

    double now() const { return clock_->seconds() - start_; }
    // Moves the clock to `seconds` after the test's start, running every timer on the way.
    void advanceTo(double seconds) {
        // The run loop takes a step, not a target, so the step is the distance from now. Times
        // have to rise within a test, as an earlier target would give a negative step.
        auto by = std::chrono::duration_cast<simkit::Clock::Duration>(std::chrono::duration<double>(seconds - now()));
        simkit::RunLoop::main().advance(*clock_, by);
        // Finishes work that the timers queued, so that the checks after this call see its
        // results.
        simkit::RunLoop::main().runUntilIdle();
    }

    // Gives null while there is no overlay window. effects() uses the result directly, so it needs
    // a scene to be connected.
    std::shared_ptr<simkit::View> container() {
        auto window = overlay.overlayWindow();
        return window ? window->rootViewController()->view() : nullptr;
    }
    // The effect views, the orb left out.
    std::vector<std::string> effects() {
        std::vector<std::string> lines;
        for (auto& view : container()->subviews())
            if (view != overlay.orbView()) lines.push_back(describe(*view));
        return lines;
    }
    void expectCheckpoints(const std::vector<Checkpoint>& checkpoints) {
        for (auto& checkpoint : checkpoints) {
            advanceTo(checkpoint.at);
            SCOPED_TRACE(fmt::format("at {:g} s", checkpoint.at));
            EXPECT_EQ(effects(), checkpoint.views);
        }
    }
    // The orb's alpha, icon, text, text colour and border colour in one string, so a test can
    // compare its whole look at once.
    std::string orb() {
        auto& orb = overlay.orbView();
        if (!orb) return "none";
        return fmt::format("a={:g} {} \"{}\" {} border={}", orb->alpha(), orb->iconLabel()->text(), orb->textLabel()->text(),
                           colour(orb->textLabel()->textColor()), colour(orb->layer()->borderColor));
    }

    // Member order matters: start_ reads clock_, and the overlay is built from app, so each must
    // come after what it uses. Destruction runs the other way and removes the overlay before the
    // app.
    std::shared_ptr<simkit::VirtualClock> clock_ = simkit::VirtualClock::create();
    std::shared_ptr<simkit::Clock> saved_;
    double start_ = clock_->seconds();
    testing::TestApp app;
    std::shared_ptr<simkit::Window> appWindow;
    ProbeTouchOverlay overlay{app.application};
};

// Colours as colour() prints them. The orb's border is expected in the same colour with half the
// alpha.
const std::string kBlue = "0/0.478/1/1";
const std::string kGreen = "0.204/0.78/0.349/1";

TEST_F(TouchOverlay, WindowFloatsAboveTheAppWithoutTakingTheKeyRole) {
    // No effect has been shown yet: asking for the window is enough to have one, and asking again
    // must return the same one.
    auto window = overlay.overlayWindow();
    ASSERT_TRUE(window);
    EXPECT_EQ(window, overlay.overlayWindow());
    EXPECT_EQ(window->windowLevel(), simkit::Window::kLevelAlert + 100);
    EXPECT_FALSE(window->isHidden());
    EXPECT_FALSE(window->isKeyWindow());
    EXPECT_TRUE(appWindow->isKeyWindow());
    EXPECT_EQ(window->frame(), (simkit::Rect{0, 0, 390, 844}));
    EXPECT_FALSE(container()->isUserInteractionEnabled());
}

TEST_F(TouchOverlay, NoWindowSceneShowsNothingUntilOneExists) {
    app.application.disconnectAllScenes();
    // The call without a scene must leave nothing behind that keeps the later call from creating
    // window and orb.
    overlay.showScan();
    EXPECT_FALSE(overlay.overlayWindow());
    EXPECT_FALSE(overlay.orbView());
    app.application.connectScene(app.scene);
    overlay.showScan();
    EXPECT_TRUE(overlay.overlayWindow());
    EXPECT_TRUE(overlay.orbView());
}

// Our choice: the orb moves to the new window instead of staying in the old one, out of sight.
TEST_F(TouchOverlay, ANewSceneGetsANewWindowAndTheOrbFollows) {
    overlay.showOrb(ProbeToolCategory::scanning, std::nullopt);
    auto first = overlay.overlayWindow();
    app.application.disconnectScene(app.scene);
    // This screen differs from the first in size and has a bottom inset of 34, so an orb placed
    // with the old measurements would fail the frame check below.
    auto scene = simkit::WindowScene::create(simkit::Screen{{0, 0, 430, 932}, 3, {59, 0, 34, 0}});
    app.application.connectScene(scene);
    overlay.showOrb(ProbeToolCategory::capture, "again");
    auto second = overlay.overlayWindow();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->windowScene(), scene);
    EXPECT_EQ(overlay.orbView()->window(), second.get());
    // The orb is centred, (430 - 140) / 2 = 145, and its top lies 60 points above the bottom
    // inset: 932 - 60 - 34 = 838.
    EXPECT_EQ(overlay.orbView()->frame(), (simkit::Rect{145, 932 - 60 - 34, 140, 36}));
}

TEST_F(TouchOverlay, OrbShowsFadesAndFollowsTheLastCall) {
    overlay.showOrb(ProbeToolCategory::reading, "perf");
    ASSERT_TRUE(overlay.orbView());
    EXPECT_EQ(overlay.orbView()->frame(), (simkit::Rect{125, 784, 140, 36}));
    EXPECT_EQ(orb(), "a=1 \u2261 \"PERF\" 0.6/0.4/1/1 border=0.6/0.4/1/0.5");
    advanceTo(2.0);
    overlay.showOrb(ProbeToolCategory::input, std::nullopt);
    EXPECT_EQ(orb(), "a=1 \u25C9 \"INPUT\" " + kBlue + " border=0/0.478/1/0.5");
    // The orb fades about three seconds after the latest show. The first call would have faded it
    // at 3, but the second, made at 2, moves that to 5, between these two checks.
    advanceTo(4.9);
    EXPECT_EQ(overlay.orbView()->alpha(), 1) << "the second call's timer governs";
    advanceTo(5.05);
    EXPECT_EQ(overlay.orbView()->alpha(), 0);
    EXPECT_TRUE(overlay.orbView()->superview()) << "a hidden orb stays in place";
    const auto* shimmer = overlay.orbView()->glowLayer()->animation("shimmer");
    ASSERT_TRUE(shimmer);
    // The shimmer travels from one orb width left of the orb to two widths along: -140 to 280 for
    // a width of 140.
    EXPECT_EQ(shimmer->fromValue, -140);
    EXPECT_EQ(shimmer->toValue, 280);
    EXPECT_TRUE(shimmer->repeatsForever());
}

TEST_F(TouchOverlay, HideOrbFadesSoonUnlessShownAgain) {
    overlay.hideOrb();
    advanceTo(1.0);
    EXPECT_FALSE(overlay.orbView()) << "hiding before any orb does nothing";

    overlay.showOrb(ProbeToolCategory::scanning, "screen");
    // Hiding replaces the show's three seconds with about half a second: called at 1.0, it fades
    // the orb between 1.45 and 1.55.
    overlay.hideOrb();
    advanceTo(1.45);
    EXPECT_EQ(overlay.orbView()->alpha(), 1);
    advanceTo(1.55);
    EXPECT_EQ(overlay.orbView()->alpha(), 0);

    overlay.hideOrb();
    advanceTo(1.85);
    // The hide at 1.55 would fade the orb near 2.05. This show at 1.85 cancels it and starts its
    // own three seconds, which end at 4.85, between the last two checks.
    overlay.showOrb(ProbeToolCategory::env, "Staging");
    advanceTo(2.5);
    EXPECT_EQ(overlay.orbView()->alpha(), 1) << "the show replaced the hide's timer";
    advanceTo(4.8);
    EXPECT_EQ(overlay.orbView()->alpha(), 1);
    advanceTo(4.9);
    EXPECT_EQ(overlay.orbView()->alpha(), 0);
}

TEST_F(TouchOverlay, FailedVerifyShowsTheRedBadgeAndFailInVerifyingColours) {
    overlay.showVerifyResult(false, "cart total");
    // The orb's colour follows the kind of tool, so it stays green even for a failure; the word
    // and the red badge carry the outcome.
    EXPECT_EQ(orb(), "a=1 \u2713 \"FAIL\" " + kGreen + " border=0.204/0.78/0.349/0.5");
    // The badge is centred across, (390 - 48) / 2 = 171, and its middle is 40 points above the
    // screen's: 358 + 24 = 382 against 422. A fade reads as alpha 0 as soon as it begins, while
    // the view itself stays until the fade ends.
    expectCheckpoints({
        {0.01, {"171,358 48x48 a=1 s=1 bg=1/0.231/0.188/0.9 \"\u2717\""}},
        {0.85, {"171,358 48x48 a=1 s=1 bg=1/0.231/0.188/0.9 \"\u2717\""}},
        {0.95, {"171,358 48x48 a=0 s=1.3 bg=1/0.231/0.188/0.9 \"\u2717\""}},
        {1.16, {}},
    });
}

TEST_F(TouchOverlay, PassedVerifyShowsTheGreenCheck) {
    overlay.showVerifyResult(true, "");
    EXPECT_EQ(overlay.orbView()->textLabel()->text(), "PASS");
    EXPECT_EQ(effects(), std::vector<std::string>{"171,358 48x48 a=1 s=1 bg=0.204/0.78/0.349/0.9 \"\u2713\""});
}

TEST_F(TouchOverlay, TypingBadgeAboveThePointOrAboveTheBottom) {
    overlay.showTypeText(std::nullopt);
    overlay.showTypeText(Point{100, 200});
    auto width = 7 * 11 * 0.55;  // "  abc  " in the renderer's fixed-width cells
    // Turns a centre into the printed origin. The width is 42.35, so a badge around (100, 170)
    // starts at 78.825, 160. That centre is 30 above the given point; without a point it is 80
    // above the bottom, 844 - 80 = 764.
    auto at = [&](Point centre, double alpha) {
        return fmt::format("{:g},{:g} {:g}x20 a={:g} s=1 bg=0/0.478/1/0.8 \"  abc  \"", centre.x - width / 2, centre.y - 10, width, alpha);
    };
    expectCheckpoints({
        {0.1, {at({195, 764}, 1), at({100, 170}, 1)}},
        {0.5, {at({195, 764}, 1), at({100, 170}, 1)}},
        {0.6, {at({195, 764}, 0), at({100, 170}, 0)}},
        {0.81, {}},
    });
    EXPECT_EQ(overlay.orbView()->textLabel()->text(), "TYPING");
}

TEST_F(TouchOverlay, TapRippleOnThePointWithWholeNumbersInTheOrb) {
    // Fractions tell cutting off from rounding: 100.7 must read 100 in the orb, not 101. The
    // ripple keeps the exact point as its centre, so its left edge is 100.7 - 22 = 78.7.
    overlay.showTap(Point{100.7, 200.2});
    EXPECT_EQ(overlay.orbView()->textLabel()->text(), "TAP 100,200");
    expectCheckpoints({
        {0.1, {"78.7,178.2 44x44 a=1 s=1 bg=0/0.478/1/0.35"}},
        {0.3, {"78.7,178.2 44x44 a=1 s=1 bg=0/0.478/1/0.35"}},
        {0.4, {"78.7,178.2 44x44 a=0 s=1.5 bg=0/0.478/1/0.35"}},
        {0.66, {}},
    });
}

TEST_F(TouchOverlay, SwipeTrailArrowAndDots) {
    overlay.showSwipe(Point{200, 600}, Point{200, 300});
    // The trail and the arrow head are layers, not views, so effects() does not list them and they
    // are checked here, trail first.
    auto layers = container()->layer()->sublayers();
    ASSERT_EQ(layers.size(), 2u);
    auto trail = std::dynamic_pointer_cast<simkit::ShapeLayer>(layers[0]);
    auto arrow = std::dynamic_pointer_cast<simkit::ShapeLayer>(layers[1]);
    ASSERT_TRUE(trail && arrow);
    EXPECT_EQ(trail->path, (simkit::ShapeLayer::Path{{{200, 600}, {200, 300}}}));
    EXPECT_EQ(trail->lineDashPattern, (std::vector<double>{6, 4}));
    EXPECT_TRUE(trail->animation("draw"));
    // The head is two strokes, each from the tip to the end of a barb. The swipe goes straight up,
    // so barbs of length 10 end 10 x sin 30 = 5 to either side and 10 x cos 30 = 8.66 below the
    // tip at (200, 300).
    ASSERT_EQ(arrow->path.size(), 2u);
    // Barbs at theta -/+ 30 degrees behind the tip.
    EXPECT_NEAR(arrow->path[0][1].x, 205, 1e-9);
    EXPECT_NEAR(arrow->path[0][1].y, 308.66, 0.01);
    EXPECT_NEAR(arrow->path[1][1].x, 195, 1e-9);
    EXPECT_NEAR(arrow->path[1][1].y, 308.66, 0.01);
    expectCheckpoints({
        {0.1, {"195,595 10x10 a=1 s=1 bg=0/0.478/1/0.8", "192,292 16x16 a=1 s=1 bg=0/0.478/1/0.5"}},
        {0.55, {"195,595 10x10 a=0 s=1 bg=0/0.478/1/0.8", "192,292 16x16 a=0 s=1 bg=0/0.478/1/0.5"}},
        {0.81, {}},
    });
    // The layers have to go along with the dots, or trails would pile up with each swipe.
    EXPECT_TRUE(container()->layer()->sublayers().empty());
}

TEST_F(TouchOverlay, ZeroLengthSwipePointsItsBarbsLeft) {
    // Without a distance there is no direction, and the angle counts as zero, pointing right. The
    // barbs then lie behind the tip on its left, near 50 - 8.66 = 41.34.
    overlay.showSwipe(Point{50, 50}, Point{50, 50});
    auto arrow = std::dynamic_pointer_cast<simkit::ShapeLayer>(container()->layer()->sublayers().at(1));
    ASSERT_TRUE(arrow);
    EXPECT_LT(arrow->path[0][1].x, 50);
    EXPECT_LT(arrow->path[1][1].x, 50);
}

TEST_F(TouchOverlay, ScanFlashAndPulseAreGoneWhenTheirTimeIsUp) {
    overlay.showScan();
    // The scan line already reads as being at the bottom edge, y = 844, because a view reports the
    // end of its animation at once. The side strips are 3 wide, so the right one starts at 387.
    EXPECT_EQ(effects(), (std::vector<std::string>{"0,844 390x2 a=1 s=1 bg=0.196/0.678/0.902/0.8",
                                                   "0,0 3x844 a=1 s=1 bg=0.196/0.678/0.902/0.15",
                                                   "387,0 3x844 a=1 s=1 bg=0.196/0.678/0.902/0.15"}));
    advanceTo(0.81);
    EXPECT_TRUE(effects().empty());

    // The clock runs on through the three effects, so the times from here are offsets from the
    // moment each one starts.
    overlay.showCaptureFlash();
    EXPECT_EQ(effects(), std::vector<std::string>{"0,0 390x844 a=0.7 s=1 bg=1/1/1/1"});
    EXPECT_EQ(overlay.orbView()->textLabel()->text(), "SCREENSHOT");
    advanceTo(0.81 + 0.34);
    EXPECT_TRUE(effects().empty());

    overlay.showDataPulse("network");
    EXPECT_EQ(overlay.orbView()->textLabel()->text(), "NETWORK");
    const std::string ring = "348,38 24x24 a={} s={} bg=0/0/0/0";
    // Each pair is the alpha and scale of one ring, in the order the rings were added. A waiting
    // ring is (0, 0.5), a shown one (1, 1) and a fading one (0, 2). The starts are staggered, so
    // at 0.75 the first ring is gone and two are left.
    auto rings = [&](std::vector<std::pair<int, double>> states) {
        std::vector<std::string> lines;
        for (auto [alpha, scale] : states) lines.push_back(fmt::format(fmt::runtime(ring), alpha, scale));
        return lines;
    };
    double t0 = now();
    expectCheckpoints({
        {t0 + 0.05, rings({{1, 1}, {0, 0.5}, {0, 0.5}})},
        {t0 + 0.2, rings({{1, 1}, {1, 1}, {0, 0.5}})},
        {t0 + 0.45, rings({{0, 2}, {1, 1}, {1, 1}})},
        {t0 + 0.75, rings({{0, 2}, {0, 2}})},
        {t0 + 1.01, {}},
    });
}

TEST_F(TouchOverlay, EnvironmentSwitchShowsOnlyTheOrb) {
    overlay.showEnvironmentSwitch("Staging");
    EXPECT_EQ(orb(), "a=1 \u21C4 \"STAGING\" 1/0.584/0/1 border=1/0.584/0/0.5");
    EXPECT_TRUE(effects().empty());
}

// What the device does with a finger: the front-most window whose hit test finds a view.
std::shared_ptr<simkit::View> deviceHit(simkit::WindowScene& scene, Point point) {
    auto windows = scene.windows();
    // Highest level first, so the overlay is asked before the app, and a tap arrives below only if
    // the overlay's hit test finds nothing. The stable sort keeps the scene's order for windows on
    // the same level.
    std::stable_sort(windows.begin(), windows.end(), [](auto& a, auto& b) { return a->windowLevel() > b->windowLevel(); });
    for (auto& window : windows)
        if (auto hit = window->hitTest(point)) return hit;
    return nullptr;
}

TEST_F(TouchOverlay, TapsGoThroughToTheAppAlsoWhereTheOrbIs) {
    auto button = simkit::View::create({0, 700, 390, 144});
    int taps = 0;
    button->addGestureRecognizer(simkit::TapGestureRecognizer::create([&](simkit::GestureRecognizer&) { ++taps; }));
    appWindow->addSubview(button);
    overlay.showVerifyResult(false, "");
    // The orb's centre is (195, 802), inside the button, which covers y from 700 to 844. Only a
    // hit that passes through the overlay can return the button.
    Point onTheOrb = overlay.orbView()->frame().center();
    auto hit = deviceHit(*app.scene, onTheOrb);
    ASSERT_EQ(hit, button);
    EXPECT_TRUE(hit->performTap());
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(appWindow->isKeyWindow());
}

TEST_F(TouchOverlay, InspectorsNeverSeeTheOverlay) {
    auto label = simkit::Label::create("Welcome", {20, 100, 200, 30});
    appWindow->addSubview(label);
    // Puts a badge, the orb's text and a typing label on screen, so text from the overlay would
    // show up in the scan if its window were read.
    overlay.showVerifyResult(false, "x");
    overlay.showTypeText(std::nullopt);
    EXPECT_EQ(ProbeAccessibilityScanner::allVisibleText(app.application), std::vector<std::string>{"Welcome"});
}

}  // namespace
}  // namespace tessik::probe
