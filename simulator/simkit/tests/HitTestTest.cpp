/*
 * Checks which view a touch lands on and how points convert between views. The tests share the
 * Tree fixture, whose views overlap, hide, fade and scroll, so that each rule has a spot where it
 * decides the result. Each test builds a fresh Tree, which lets the last one disable parts of it
 * freely.
 */
#include "simkit/Controls.h"
#include "simkit/ScrollView.h"
#include "simkit/Window.h"

#include <gtest/gtest.h>

namespace simkit {
namespace {

// A window with a panel at (20,100) holding a button at (10,10); a label over the button's
// lower half that takes no touches; a scroll view scrolled by 100 points.
struct Tree {
    std::shared_ptr<Window> window = Window::create(Rect {0, 0, 390, 844});
    std::shared_ptr<View> panel = View::create({20, 100, 300, 200});
    std::shared_ptr<Button> button = Button::create("OK", {10, 10, 100, 44});
    std::shared_ptr<Label> label = Label::create("caption", {10, 30, 100, 30});
    std::shared_ptr<View> hidden = View::create({200, 10, 50, 50});
    std::shared_ptr<View> faint = View::create({200, 100, 50, 50});
    std::shared_ptr<ScrollView> scroll = ScrollView::create({0, 400, 390, 200});
    // The row sits at 150 in the scroll view's content. With that view at y 400 and scrolled by
    // 100, it appears at 400 + 150 - 100 = 450 in the window.
    std::shared_ptr<View> row = View::create({0, 150, 390, 44});

    Tree()
    {
        window->setHidden(false);
        window->addSubview(panel);
        panel->addSubview(button);
        // Added after the button, so the label lies in front of it and the hit test has to look
        // past it.
        panel->addSubview(label);
        panel->addSubview(hidden);
        panel->addSubview(faint);
        hidden->setHidden(true);
        // Not zero, yet low enough for the view to count as invisible to touches.
        faint->setAlpha(0.005);
        window->addSubview(scroll);
        scroll->addSubview(row);
        scroll->setContentOffset({0, 100});
    }
};

TEST(HitTestTest, FindsTheDeepestVisibleViewThatTakesTouches)
{
    Tree t;
    struct Case {
        const char* name;
        Point point;
        std::shared_ptr<View> expected;
    };
    // In window coordinates the button covers (30,110) to (130,154) and the label (30,130) to
    // (130,160), so (40,150) is in both. The hidden and faint views start at (220,110) and
    // (220,200); points inside them fall through to the panel.
    const Case cases[] = {
        {"button", {40, 120}, t.button},
        {"label above the button takes no touches", {40, 150}, t.button},
        {"panel background", {250, 250}, t.panel},
        {"hidden view is skipped", {230, 130}, t.panel},
        {"nearly transparent view is skipped", {230, 220}, t.panel},
        {"scrolled content", {100, 460}, t.row},
        {"window background", {5, 5}, t.window},
        {"outside the window", {500, 10}, nullptr},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(t.window->hitTest(c.point), c.expected);
    }
}

TEST(HitTestTest, ConvertsBetweenViewsThroughScrollOffsets)
{
    Tree t;
    // A null view stands for window coordinates: the panel's (20,100) plus the button's (10,10).
    EXPECT_EQ(t.button->convertPoint({0, 0}, nullptr), (Point {30, 110}));
    EXPECT_EQ(t.row->convertPoint({0, 0}, nullptr), (Point {0, 450}));
    EXPECT_EQ(t.row->convertPointFrom({5, 460}, nullptr), (Point {5, 10}));
    // Conversion between two branches goes through the window: the button's y of 110 minus the
    // row's 450 gives -340.
    EXPECT_EQ(t.button->convertPoint({0, 0}, t.row.get()), (Point {30, -340}));
    EXPECT_EQ(t.button->accessibilityFrame(), (Rect {30, 110, 100, 44}));
}

TEST(HitTestTest, ADisabledTreeOrWindowPassesTheTouchOn)
{
    Tree t;
    t.panel->setUserInteractionEnabled(false);
    // Disabling the panel also shuts out the button inside it, so the window behind takes the
    // touch. With the window disabled as well, there is no view left to return.
    EXPECT_EQ(t.window->hitTest({40, 120}), t.window);
    t.window->setUserInteractionEnabled(false);
    EXPECT_EQ(t.window->hitTest({40, 120}), nullptr);
}

}  // namespace
}  // namespace simkit
