/*
 * Flattens the accessibility tree of the app's key window into a list of labelled elements.
 * TreeWalk records an object before its descendants; scan then drops repeats and sorts by top
 * edge. scanAll picks the window, and find and allVisibleText filter or format what it returns, so
 * each call walks the interface afresh and keeps nothing. The walk reads live objects through raw
 * pointers, so the tree must not change while it runs.
 */
#include "views/ProbeAccessibilityScanner.h"

#include "common/Text.h"

#include "views/AppWindows.h"
#include "views/WholePoints.h"

#include "simkit/TextInput.h"
#include "simkit/View.h"
#include "simkit/Window.h"


#include <algorithm>
#include <array>
#include <set>
#include <unordered_set>
#include <utility>

namespace tessik::probe {

namespace {

using Element = ProbeAccessibilityScanner::Element;
namespace traits = simkit::traits;

// The order is the priority, as kindName takes the first match: an element with button and image
// traits is a "Button", one with header and static text traits a "Header".
constexpr std::array<std::pair<simkit::AccessibilityTraits, const char*>, 8> kKinds = {{
    {traits::kButton, "Button"},
    {traits::kLink, "Link"},
    {traits::kImage, "Image"},
    {traits::kSearchField, "SearchField"},
    {traits::kHeader, "Header"},
    {traits::kStaticText, "StaticText"},
    {traits::kAdjustable, "Slider"},
    {traits::kTabBar, "TabBar"},
}};

bool hasTrait(simkit::AccessibilityTraits set, simkit::AccessibilityTraits trait) { return (set & trait) == trait; }

std::string kindName(simkit::AccessibilityTraits set) {
    for (auto [trait, name] : kKinds)
        if (hasTrait(set, trait)) return name;
    return "Other";
}

bool isProbeOwned(const std::string& className) {
    return className.find("Tessik") != std::string::npos || className.find("Probe") != std::string::npos;
}

// One walk. `onPath` holds the objects being visited, so an element that lists one of its
// ancestors among its children ends that branch instead of recursing without end.
class TreeWalk {
public:
    std::vector<Element> elements;

    void visit(const simkit::Object& object) {
        if (!onPath_.insert(&object).second) return;
        record(object);
        // Children come from three sources: this list, a view's subviews and the indexed children.
        // The same object can turn up in more than one of them; scan removes the repeats.
        if (const auto& children = object.accessibilityElements())
            for (const auto& child : *children)
                if (child) visit(*child);
        if (enterViewChildren(object)) visitIndexedChildren(object);
        // Taken off again so that only ancestors block a visit; an object reachable through two
        // branches is visited in both.
        onPath_.erase(&object);
    }

private:
    void record(const simkit::Object& object) {
        auto label = object.accessibilityLabel().value_or("");
        auto frame = object.accessibilityFrame();
        // The negated form also rejects a NaN width or height, which a test for "<= 0" would let
        // through.
        if (!object.isAccessibilityElement() || label.empty() || !(frame.width() > 0 && frame.height() > 0)) return;
        const auto* view = dynamic_cast<const simkit::View*>(&object);
        if (view && isProbeOwned(view->className())) return;
        auto set = object.accessibilityTraits();
        elements.push_back(Element{
            .label = std::move(label),
            .type = kindName(set),
            .frame = frame,
            .value = object.accessibilityValue(),
            .traits = set,
            .isButton = hasTrait(set, traits::kButton),
            .isTextField = hasTrait(set, traits::kSearchField) || dynamic_cast<const simkit::TextField*>(&object) != nullptr,
        });
    }

    // Visits a view's subviews; false when the walk stops below this view (hidden, nearly
    // transparent or the probe's own), which also skips its indexed children.
    bool enterViewChildren(const simkit::Object& object) {
        const auto* view = dynamic_cast<const simkit::View*>(&object);
        // An object that is not a view has no subviews to enter, but its indexed children are
        // still walked.
        if (!view) return true;
        if (view->isHidden() || view->alpha() < 0.01 || isProbeOwned(view->className())) return false;
        for (const auto& subview : view->subviews())
            if (subview) visit(*subview);
        return true;
    }

    void visitIndexedChildren(const simkit::Object& object) {
        long count = object.accessibilityElementCount();
        // kNotFound is a marker, not a count, and must not become the loop's bound.
        if (count == simkit::Object::kNotFound || count < 1) return;
        for (long i = 0; i < count; ++i)
            if (auto child = object.accessibilityElementAt(i)) visit(*child);
    }

    std::unordered_set<const simkit::Object*> onPath_;
};

}  // namespace

std::vector<Element> ProbeAccessibilityScanner::scan(const simkit::Object& root) {
    TreeWalk walk;
    walk.visit(root);
    std::vector<Element> unique;
    std::set<std::string> keys;
    for (auto& element : walk.elements) {
        // "Save" at (10,20) has the key "Save|10,20", so a second visit to it is dropped and the
        // first one kept. The size is not in the key: the same label at the same point counts as a
        // repeat even when the frames differ in extent.
        auto key = element.label + "|" + std::to_string(wholePoints(element.frame.minX())) + "," +
                   std::to_string(wholePoints(element.frame.minY()));
        if (keys.insert(std::move(key)).second) unique.push_back(std::move(element));
    }
    // Elements with the same top edge keep the order of the walk, which a plain sort would not
    // promise.
    std::stable_sort(unique.begin(), unique.end(),
                     [](const Element& a, const Element& b) { return a.frame.minY() < b.frame.minY(); });
    return unique;
}

std::vector<Element> ProbeAccessibilityScanner::scanAll(const simkit::Application& application) {
    // The first key window that is not the probe's own is scanned and later ones are not looked
    // at. Without such a window the result is empty.
    for (const auto& window : applicationWindows(application))
        if (window->isKeyWindow() && !isProbeOwned(window->className())) return scan(*window);
    return {};
}

std::vector<Element> ProbeAccessibilityScanner::find(const simkit::Application& application, std::string_view text,
                                                     bool exact) {
    auto query = lowercased(text);
    std::vector<Element> matches;
    for (auto& element : scanAll(application)) {
        auto label = lowercased(element.label);
        // Both sides are lowercased, so "save" finds "Save draft" by substring but not when
        // `exact` is set. An empty query is a substring of every label and so returns the whole
        // scan.
        if (exact ? label == query : label.find(query) != std::string::npos) matches.push_back(std::move(element));
    }
    return matches;
}

std::vector<std::string> ProbeAccessibilityScanner::allVisibleText(const simkit::Application& application) {
    std::vector<std::string> lines;
    for (const auto& element : scanAll(application)) {
        // The label "Volume" with the value "50%" reads "Volume: 50%". A value equal to the label
        // is left out, so the line does not say the same thing twice.
        if (element.value && !element.value->empty() && *element.value != element.label)
            lines.push_back(element.label + ": " + *element.value);
        else
            lines.push_back(element.label);
    }
    return lines;
}

}  // namespace tessik::probe
