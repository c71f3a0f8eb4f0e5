/*
 * Builds small view trees and checks which accessibility elements the scanner finds in them, and
 * in what order. The walk goes through a view's listed elements, its subviews and its indexed
 * children, then the results come back without repeats, sorted by position. Most cases scan one
 * window directly; the later ones go through an application, where the choice of key window
 * matters too. Text listing and search are tested on top of the same scan, so they share its order
 * and its filtering.
 */
#include "views/ProbeAccessibilityScanner.h"

#include "ViewTesting.h"

#include "simkit/Controls.h"
#include "simkit/Label.h"
#include "simkit/TextInput.h"

#include <gtest/gtest.h>

namespace tessik::probe {
namespace {

using Scanner = ProbeAccessibilityScanner;
using simkit::Rect;
namespace traits = simkit::traits;

// Makes a free-standing element that no view draws, so its frame is exactly what the test gives.
// It counts as an accessibility element from the start; a test that wants otherwise has to switch
// that off.
std::shared_ptr<simkit::AccessibilityElement> element(std::string label, Rect frame, simkit::AccessibilityTraits set = 0,
                                                      std::optional<std::string> value = std::nullopt) {
    auto e = simkit::AccessibilityElement::create();
    e->setAccessibilityLabel(std::move(label));
    e->setAccessibilityFrame(frame);
    e->setAccessibilityTraits(set);
    e->setAccessibilityValue(std::move(value));
    return e;
}

std::vector<std::string> labels(const std::vector<Scanner::Element>& elements) {
    std::vector<std::string> out;
    for (const auto& e : elements) out.push_back(e.label);
    return out;
}

std::shared_ptr<simkit::Window> testWindow() {
    auto window = simkit::Window::create(Rect{0, 0, 390, 844});
    // Shown explicitly because the walk does not enter the subviews of a hidden view.
    window->setHidden(false);
    return window;
}

TEST(ProbeAccessibilityScanner, ListsEachElementOnceTopToBottom) {
    auto window = testWindow();
    auto container = simkit::View::create({0, 0, 390, 400});
    // This button can be reached by two paths, as a subview and through the container's element
    // list, yet must appear once in the result.
    auto pay = simkit::Button::create("Pay", {20, 300, 100, 44});
    auto title = simkit::Label::create("Checkout", {20, 100, 200, 30});
    auto left = simkit::Label::create("Left", {20, 200, 50, 20});
    auto right = simkit::Label::create("Right", {200, 200, 50, 20});
    for (auto& v : std::initializer_list<std::shared_ptr<simkit::View>>{pay, title, left, right}) container->addSubview(v);
    // The container also lists its button among its accessibility elements.
    container->setAccessibilityElements(std::vector<std::shared_ptr<simkit::Object>>{pay});
    window->addSubview(container);

    auto elements = Scanner::scan(*window);
    // Sorted by y first and by x within a row: 100, then 200 with x 20 before x 200, then 300. The
    // order in which the subviews were added has no effect.
    EXPECT_EQ(labels(elements), (std::vector<std::string>{"Checkout", "Left", "Right", "Pay"}));
}

TEST(ProbeAccessibilityScanner, RepeatsShareLabelAndWholePointOrigin) {
    auto window = testWindow();
    window->setAccessibilityElements(std::vector<std::shared_ptr<simkit::Object>>{
        element("OK", {10.2, 40.7, 50, 20}, traits::kButton),
        element("OK", {10.9, 40.1, 80, 30}, traits::kStaticText),
        element("OK", {11.0, 40.1, 80, 30}),
    });
    auto elements = Scanner::scan(*window);
    // The first visited of the two OK|10,40 stays; the one at x 11 has a key of its own and,
    // being higher, comes first.
    ASSERT_EQ(elements.size(), 2u);
    // Sorting uses the exact y, here 40.1 against 40.7. With both cut to 40 the tie would go to x,
    // and the button at 10.2 would wrongly come first.
    EXPECT_DOUBLE_EQ(elements[0].frame.minX(), 11.0);
    // The type tells the two repeats apart: the button was listed before the static text with the
    // same key, so visiting order decides which one survives, not size or height.
    EXPECT_EQ(elements[1].type, "Button");
}

TEST(ProbeAccessibilityScanner, RecordsOnlyLabelledElementsWithAnArea) {
    auto window = testWindow();
    auto notElement = element("Plain", {0, 10, 10, 10});
    // It has a label and an area, so this flag alone keeps it out.
    notElement->setIsAccessibilityElement(false);
    window->setAccessibilityElements(std::vector<std::shared_ptr<simkit::Object>>{
        element("", {0, 0, 10, 10}), element("Flat", {0, 0, 10, 0}), element("Thin", {0, 0, 0, 10}), notElement,
        element("Shown", {0, 20, 10, 10})});
    // Each rejected element breaks a single condition: an empty label, no height, no width, or not
    // being an accessibility element. Both sides of the frame must therefore be above zero.
    EXPECT_EQ(labels(Scanner::scan(*window)), std::vector<std::string>{"Shown"});
}

// Traits are bits that can be combined, while an element gets one type, so the order of the checks
// decides. The first five cases pair the expected winner with a trait that must lose to it: button
// beats link, link beats image, image and search field both beat header, and header beats static
// text. A trait with no type of its own, such as selected, ends as "Other".
TEST(ProbeAccessibilityScanner, KindFollowsTheFirstTraitInOrder) {
    struct Case {
        const char* name;
        simkit::AccessibilityTraits traits;
        const char* type;
        bool isButton;
        bool isTextField;
    } kCases[] = {
        {"button before link", traits::kButton | traits::kLink, "Button", true, false},
        {"link", traits::kLink | traits::kImage, "Link", false, false},
        {"image", traits::kImage | traits::kHeader, "Image", false, false},
        {"search field", traits::kSearchField | traits::kHeader, "SearchField", false, true},
        {"header", traits::kHeader | traits::kStaticText, "Header", false, false},
        {"static text", traits::kStaticText, "StaticText", false, false},
        {"adjustable", traits::kAdjustable, "Slider", false, false},
        {"tab bar", traits::kTabBar, "TabBar", false, false},
        {"selected only", traits::kSelected, "Other", false, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto window = testWindow();
        window->setAccessibilityElements(std::vector<std::shared_ptr<simkit::Object>>{element("E", {0, 0, 10, 10}, c.traits)});
        auto elements = Scanner::scan(*window);
        ASSERT_EQ(elements.size(), 1u);
        EXPECT_EQ(elements[0].type, c.type);
        // The full set is carried along unchanged, so a trait that lost to another for the type
        // can still be read here.
        EXPECT_EQ(elements[0].traits, c.traits);
        EXPECT_EQ(elements[0].isButton, c.isButton);
        EXPECT_EQ(elements[0].isTextField, c.isTextField);
    }
}

TEST(ProbeAccessibilityScanner, TextFieldsCountAsTextFieldsWhateverTheirTraits) {
    auto window = testWindow();
    auto field = simkit::TextField::create("Email", {20, 100, 300, 40});
    field->setAccessibilityLabel("Email");
    // Without traits the type falls to "Other", and only the class of the view can still mark it
    // as a text field. Code that looks for text fields must use the flag and not compare the type.
    field->setAccessibilityTraits(traits::kNone);
    window->addSubview(field);
    auto elements = Scanner::scan(*window);
    ASSERT_EQ(elements.size(), 1u);
    EXPECT_EQ(elements[0].type, "Other");
    EXPECT_TRUE(elements[0].isTextField);
}

TEST(ProbeAccessibilityScanner, HiddenFadedAndProbeViewsLimitTheWalk) {
    // A view's own accessibility elements are always visited; hiding, fading below 0.01 and
    // belonging to the probe stop its subviews and indexed children.
    struct Case {
        const char* name;
        std::string className;
        bool hidden;
        double alpha;
        std::vector<std::string> expected;
    } kCases[] = {
        {"visible", "UIView", false, 1.0, {"Self", "Listed", "Child"}},
        {"alpha at the bound", "UIView", false, 0.01, {"Self", "Listed", "Child"}},
        {"alpha below the bound", "UIView", false, 0.009, {"Self", "Listed"}},
        {"hidden", "UIView", true, 1.0, {"Self", "Listed"}},
        {"probe's own view", "TessikProbe.OverlayView", false, 1.0, {"Listed"}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        auto window = testWindow();
        // The class name is what marks a view as the probe's own, so the test gives the view a
        // chosen name instead of needing a real overlay.
        auto view = std::make_shared<testing::NamedView>(c.className, Rect{0, 100, 390, 200});
        view->setIsAccessibilityElement(true);
        view->setAccessibilityLabel("Self");
        view->setHidden(c.hidden);
        view->setAlpha(c.alpha);
        view->setAccessibilityElements(std::vector<std::shared_ptr<simkit::Object>>{element("Listed", {0, 120, 10, 10})});
        // The label's frame is relative to its parent at y 100, so it lies at 140 in the window.
        // That puts it after "Self" at 100 and "Listed" at 120; with the bare 40 it would sort
        // first.
        view->addSubview(simkit::Label::create("Child", {0, 40, 100, 20}));
        window->addSubview(view);
        // The probe's own view loses "Self" as well as "Child", whereas a hidden or faded view
        // still reports itself. The bound for alpha is inclusive: 0.01 is walked, 0.009 is not.
        EXPECT_EQ(labels(Scanner::scan(*window)), c.expected);
    }
}

// A container that produces its children on demand, as table-like views do.
class IndexedContainer : public simkit::View {
public:
    // The count is given apart from the children so that a test can announce more children than
    // exist, or report that there is no indexed list.
    explicit IndexedContainer(std::vector<std::shared_ptr<simkit::Object>> children, long count)
        : View({0, 0, 390, 400}), children_(std::move(children)), count_(count) {}
    long accessibilityElementCount() const override { return count_; }
    // Gives null for an index past the stored children, which is how a container says that an
    // announced child is absent.
    std::shared_ptr<simkit::Object> accessibilityElementAt(long index) const override {
        return index < static_cast<long>(children_.size()) ? children_[static_cast<std::size_t>(index)] : nullptr;
    }

private:
    std::vector<std::shared_ptr<simkit::Object>> children_;
    long count_;
};

TEST(ProbeAccessibilityScanner, VisitsIndexedChildrenAndSkipsAbsentOnes) {
    // kNotFound stands for a container without indexed children and must be treated like 0, not
    // used as a loop bound. With 3 announced and 2 stored, index 2 gives null and has to be
    // skipped without losing the two rows before it.
    for (long count : {simkit::Object::kNotFound, 0L, 3L}) {
        SCOPED_TRACE(count);
        auto window = testWindow();
        window->addSubview(std::make_shared<IndexedContainer>(
            std::vector<std::shared_ptr<simkit::Object>>{element("Row 1", {0, 10, 100, 20}), element("Row 2", {0, 30, 100, 20})},
            count));
        auto expected = count > 0 ? std::vector<std::string>{"Row 1", "Row 2"} : std::vector<std::string>{};
        EXPECT_EQ(labels(Scanner::scan(*window)), expected);
    }
}

TEST(ProbeAccessibilityScanner, AnElementListingItsAncestorEndsThatBranch) {
    auto window = testWindow();
    auto outer = element("Outer", {0, 10, 100, 20});
    auto inner = element("Inner", {0, 30, 100, 20});
    outer->setAccessibilityElements(std::vector<std::shared_ptr<simkit::Object>>{inner});
    inner->setAccessibilityElements(std::vector<std::shared_ptr<simkit::Object>>{outer});
    window->setAccessibilityElements(std::vector<std::shared_ptr<simkit::Object>>{outer});
    // The walk goes from Outer to Inner and meets Outer again, where it must stop. Without that
    // check it would recurse until the stack ran out.
    EXPECT_EQ(labels(Scanner::scan(*window)), (std::vector<std::string>{"Outer", "Inner"}));
    // The cycle holds both elements alive; broken here, or the leak checker reports them.
    inner->setAccessibilityElements(std::vector<std::shared_ptr<simkit::Object>>{});
}

TEST(ProbeAccessibilityScanner, NonFiniteFramesDoNotStopTheScan) {
    auto window = testWindow();
    // Converting a double to an integer type that cannot hold it is undefined in C++, and the
    // scanner's keys use whole-point origins, so huge and NaN coordinates need care. NaN also
    // compares false with everything, which would leave a plain less-than sort without a
    // consistent order.
    window->setAccessibilityElements(std::vector<std::shared_ptr<simkit::Object>>{
        element("Far", {1e300, 1e30, 10, 10}), element("Nan", {std::nan(""), 5, 10, 10}), element("Near", {0, 0, 10, 10})});
    // Only the number is checked, since a NaN coordinate has no natural place in the order.
    EXPECT_EQ(Scanner::scan(*window).size(), 3u);
}

TEST(ProbeAccessibilityScanner, ScansTheKeyWindowThatIsNotTheProbes) {
    testing::TestApp app;
    EXPECT_TRUE(Scanner::scanAll(app.application).empty());

    auto plain = app.addWindow(false);
    plain->addSubview(simkit::Label::create("Behind", {0, 0, 100, 20}));
    // A visible window with a label is not enough; the window must be key.
    EXPECT_TRUE(Scanner::scanAll(app.application).empty());

    // The probe's window is key now. The scan must give nothing, neither the overlay's own label
    // nor a fallback to the app window behind it.
    auto overlay = app.attach(std::make_shared<testing::NamedWindow>("TessikOverlayWindow", Rect{0, 0, 390, 844}), true);
    overlay->addSubview(simkit::Label::create("Overlay", {0, 0, 100, 20}));
    EXPECT_TRUE(Scanner::scanAll(app.application).empty());

    // Moving key status is the only change before the next scan, so "Behind" appearing shows that
    // the key window decides.
    plain->makeKeyWindow();
    EXPECT_EQ(labels(Scanner::scanAll(app.application)), std::vector<std::string>{"Behind"});
}

TEST(ProbeAccessibilityScanner, VisibleTextAddsValuesThatSayMore) {
    testing::TestApp app;
    auto window = app.addWindow(true);
    window->setAccessibilityElements(std::vector<std::shared_ptr<simkit::Object>>{
        element("Volume", {0, 0, 10, 10}, traits::kAdjustable, "50%"),
        element("Muted", {0, 10, 10, 10}, 0, ""),
        element("Same", {0, 20, 10, 10}, 0, "Same"),
        element("Case", {0, 30, 10, 10}, 0, "case"),
        element("Plain", {0, 40, 10, 10}),
    });
    // A value is joined with a colon only when it is not empty and differs from the label. The
    // comparison respects case, so "case" is added to "Case" while "Same" is not repeated.
    EXPECT_EQ(Scanner::allVisibleText(app.application),
              (std::vector<std::string>{"Volume: 50%", "Muted", "Same", "Case: case", "Plain"}));
}

TEST(ProbeAccessibilityScanner, FindIgnoresCase) {
    testing::TestApp app;
    auto window = app.addWindow(true);
    // The last element carries the searched word only in its value, and must never be found by it
    // because the search looks at labels. The one before it has a leading space, which is not
    // trimmed, so it matches as a part but not exactly.
    window->setAccessibilityElements(std::vector<std::shared_ptr<simkit::Object>>{
        element("Save changes", {0, 0, 10, 10}), element("Save", {0, 10, 10, 10}), element("SAVE", {0, 20, 10, 10}),
        element(" Save", {0, 30, 10, 10}), element("ÉTÉ", {0, 40, 10, 10}, 0, "save")});
    struct Case {
        const char* text;
        bool exact;
        std::vector<std::string> expected;
    } kCases[] = {
        {"save", false, {"Save changes", "Save", "SAVE", " Save"}},
        {"save", true, {"Save", "SAVE"}},
        {"été", true, {"ÉTÉ"}},
        {"missing", false, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.text) + (c.exact ? " exact" : ""));
        // Ignoring case has to reach beyond ASCII, as "été" must match "ÉTÉ". Matches keep the
        // scanner's order from top to bottom, not an order by closeness.
        EXPECT_EQ(labels(Scanner::find(app.application, c.text, c.exact)), c.expected);
    }
}

}  // namespace
}  // namespace tessik::probe
