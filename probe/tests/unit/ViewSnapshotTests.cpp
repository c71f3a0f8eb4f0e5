/*
 * Captures small view trees and checks which views end up in the flat list of elements, with what
 * type, label, frame and interactivity. Most tests add views to a window that stays out of the
 * list itself, capture that window directly and compare the elements by position, which works
 * because the list is ordered by top edge. The last test captures through the application instead,
 * where a key window is required.
 */
#include "views/ProbeViewHierarchySnapshot.h"

#include "ViewTesting.h"

#include "simkit/Controls.h"
#include "simkit/GestureRecognizer.h"
#include "simkit/ImageView.h"
#include "simkit/Label.h"
#include "simkit/ScrollView.h"
#include "simkit/TextInput.h"

#include <gtest/gtest.h>

namespace tessik::probe {
namespace {

using Snapshot = ProbeViewHierarchySnapshot;
using simkit::Rect;

// The window is never made key, so tests hand it to capture themselves instead of going through an
// application.
std::shared_ptr<simkit::Window> testWindow() {
    auto window = simkit::Window::create(Rect{0, 0, 390, 844});
    window->setHidden(false);
    return window;
}

// The window itself is a large view without label: interaction off keeps it out of the list.
std::shared_ptr<simkit::Window> quietWindow() {
    auto window = testWindow();
    window->setUserInteractionEnabled(false);
    return window;
}

TEST(ProbeViewHierarchySnapshot, NamesKindsByClass) {
    auto window = quietWindow();
    // A type name loses what stands before its dot, so "Shop.PriceTag" becomes "PriceTag", while a
    // name without a dot stays whole.
    struct Case {
        std::shared_ptr<simkit::View> view;
        const char* type;
    } kCases[] = {
        {simkit::Button::create("Buy"), "Button"},
        {simkit::Label::create("Price"), "Label"},
        {simkit::TextField::create("Email"), "TextField"},
        {std::make_shared<simkit::TextView>(), "TextView"},
        {simkit::Switch::create(), "Switch"},
        {simkit::Slider::create(), "Slider"},
        {std::make_shared<simkit::ImageView>(), "Image"},
        {std::make_shared<simkit::TableViewCell>(), "Cell"},
        {std::make_shared<simkit::CollectionViewCell>(), "Cell"},
        {std::make_shared<testing::NamedView>("Shop.PriceTag", Rect{}), "PriceTag"},
        {std::make_shared<testing::NamedView>("Badge", Rect{}), "Badge"},
    };
    double top = 0;
    for (auto& c : kCases) {
        c.view->setFrame({10, top, 100, 20});
        // At 20 points high and partly without labels, some of these views would not be recorded
        // for their own sake; the identifier gets them into the list.
        c.view->setAccessibilityIdentifier(c.type);
        window->addSubview(c.view);
        // Steps of 30 keep the tops rising, so the captured order matches the table and the loop
        // below can compare by index.
        top += 30;
    }
    auto elements = Snapshot::capture(*window);
    ASSERT_EQ(elements.size(), std::size(kCases));
    for (std::size_t i = 0; i < elements.size(); ++i) {
        SCOPED_TRACE(kCases[i].view->className());
        EXPECT_EQ(elements[i].type, kCases[i].type);
    }
}

TEST(ProbeViewHierarchySnapshot, UnlabelledViewsCountOnlyAsLargeTargets) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<simkit::View>()> make;
        bool recorded;
    } kCases[] = {
        {"control 44 by 44", [] { return simkit::Button::create("", {0, 0, 44, 44}); }, true},
        {"control 10 wide", [] { return simkit::Button::create("", {0, 0, 10, 44}); }, false},
        {"view with a tap recognizer",
         [] {
             auto v = simkit::View::create({0, 0, 44, 44});
             v->addGestureRecognizer(simkit::TapGestureRecognizer::create([](simkit::GestureRecognizer&) {}));
             return v;
         },
         true},
        {"view that is an accessibility element",
         [] {
             auto v = simkit::View::create({0, 0, 44, 44});
             v->setIsAccessibilityElement(true);
             return v;
         },
         true},
        {"plain view", [] { return simkit::View::create({0, 0, 44, 44}); }, false},
        {"control without interaction",
         [] {
             auto v = simkit::Button::create("", {0, 0, 44, 44});
             v->setUserInteractionEnabled(false);
             return v;
         },
         false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto window = quietWindow();
        auto view = c.make();
        // The small label is recorded in each case, which shows that leaving out a view does not
        // leave out its children. The list therefore has two elements or one, never none.
        view->addSubview(simkit::Label::create("Inside", {0, 0, 5, 5}));
        window->addSubview(view);
        auto elements = Snapshot::capture(*window);
        ASSERT_EQ(elements.size(), c.recorded ? 2u : 1u);
        if (c.recorded) {
            // View and label share the same top, and the outer view comes first, so the element at
            // index 0 is the view under test.
            EXPECT_TRUE(elements[0].isInteractive);
            EXPECT_FALSE(elements[0].label.has_value());
        }
        EXPECT_EQ(elements.back().label, "Inside");
    }
}

TEST(ProbeViewHierarchySnapshot, LabelledViewsWithoutInteractionAreNotInteractive) {
    auto window = quietWindow();
    auto view = simkit::View::create({0, 0, 5, 5});
    view->setUserInteractionEnabled(false);
    // An empty label still counts as a label: it gets a view of 5 by 5 without interaction into
    // the list, and it is reported as "" and not as missing.
    view->setAccessibilityLabel("");
    window->addSubview(view);
    auto elements = Snapshot::capture(*window);
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].label, "");
    EXPECT_FALSE(elements[0].identifier.has_value());
    EXPECT_FALSE(elements[0].isInteractive);
}

TEST(ProbeViewHierarchySnapshot, HiddenAndFadedSubtreesAreLeftOut) {
    // Being hidden is enough at full alpha, and an alpha of 0.01 already counts as invisible. The
    // label inside has normal settings of its own, so the empty list shows that the whole subtree
    // is skipped.
    for (auto [hidden, alpha] : {std::pair{true, 1.0}, std::pair{false, 0.01}, std::pair{false, 0.0}}) {
        SCOPED_TRACE(alpha);
        auto window = quietWindow();
        auto view = simkit::Button::create("Shown?", {0, 0, 100, 44});
        view->setHidden(hidden);
        view->setAlpha(alpha);
        view->addSubview(simkit::Label::create("Inside", {0, 0, 50, 20}));
        window->addSubview(view);
        EXPECT_TRUE(Snapshot::capture(*window).empty());
    }
}

TEST(ProbeViewHierarchySnapshot, KeepsTheOuterOfViewsWithEqualLabelAndFrame) {
    auto window = quietWindow();
    auto cell = std::make_shared<simkit::TableViewCell>();
    cell->setFrame({0, 100, 390, 44});
    cell->addGestureRecognizer(simkit::TapGestureRecognizer::create([](simkit::GestureRecognizer&) {}));
    // The content view fills the cell, so both have the window frame (0, 100, 390, 44) and no
    // label. With its tap recognizer either would count alone; only the cell, the outer one, may
    // remain.
    auto content = std::make_shared<testing::NamedView>("UITableViewCellContentView", Rect{0, 0, 390, 44});
    content->addGestureRecognizer(simkit::TapGestureRecognizer::create([](simkit::GestureRecognizer&) {}));
    cell->addSubview(content);
    window->addSubview(cell);
    auto elements = Snapshot::capture(*window);
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].type, "Cell");
}

TEST(ProbeViewHierarchySnapshot, FramesAreInWindowPointsOrderedByTop) {
    auto window = quietWindow();
    // Child frames are relative to this panel: "Lower" lands at 10.5 + 5 = 15.5 and 200 + 50 =
    // 250. "Upper" lands at 200 - 150 = 50, above the panel's own bounds, and is still recorded.
    auto panel = simkit::View::create({10.5, 200, 300, 300});
    panel->setUserInteractionEnabled(false);
    auto lower = simkit::Label::create("Lower", {5, 50, 100, 20.5});
    auto upper = simkit::Label::create("Upper", {5, -150, 100, 20});
    // It has the very frame of "Upper" but another label, so the two are not merged, and with
    // equal tops they keep the order in which they were added.
    auto same = simkit::Label::create("Same top", {5, -150, 100, 20});
    panel->addSubview(lower);
    panel->addSubview(upper);
    panel->addSubview(same);
    window->addSubview(panel);
    auto elements = Snapshot::capture(*window);
    ASSERT_EQ(elements.size(), 3u);
    EXPECT_EQ(elements[0].label, "Upper");
    EXPECT_EQ(elements[1].label, "Same top");
    EXPECT_EQ(elements[2].label, "Lower");
    EXPECT_EQ(elements[2].frame, (Rect{15.5, 250, 100, 20.5}));
}

TEST(ProbeViewHierarchySnapshot, NeedsAKeyWindow) {
    testing::TestApp app;
    auto window = app.addWindow(false);
    window->addSubview(simkit::Label::create("Text", {0, 0, 50, 20}));
    // The window is there and holds text, but it is not key, so capturing through the application
    // finds nothing until makeKeyWindow is called.
    EXPECT_TRUE(Snapshot::capture(app.application).empty());
    window->makeKeyWindow();
    EXPECT_FALSE(Snapshot::capture(app.application).empty());
}

}  // namespace
}  // namespace tessik::probe
