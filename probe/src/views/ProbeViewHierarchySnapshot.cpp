/*
 * Flattens a window's view tree into one list sorted by top edge. The application overload picks
 * the window and hands it to the window overload, which walks the tree depth first, collecting
 * into a single list, and sorts once the walk is done. Whether a view is recorded and whether its
 * subviews are visited are separate decisions.
 */
#include "views/ProbeViewHierarchySnapshot.h"

#include "input/ProbeInputSynthesizer.h"

#include "simkit/Controls.h"
#include "simkit/ImageView.h"
#include "simkit/Label.h"
#include "simkit/ScrollView.h"
#include "simkit/TextInput.h"
#include "simkit/Window.h"

#include <algorithm>

namespace tessik::probe {

namespace {

using Element = ProbeViewHierarchySnapshot::Element;

// Large enough, in points, for an unlabelled interactive view to count as a target.
constexpr double kMinimumTargetSide = 10;

template <typename Kind>
bool is(const simkit::View& view) {
    return dynamic_cast<const Kind*>(&view) != nullptr;
}

std::string kindName(const simkit::View& view) {
    // The first match wins, so a class derived from one of these kinds reports the kind, not its
    // own name.
    if (is<simkit::Button>(view)) return "Button";
    if (is<simkit::Label>(view)) return "Label";
    if (is<simkit::TextField>(view)) return "TextField";
    if (is<simkit::TextView>(view)) return "TextView";
    if (is<simkit::Switch>(view)) return "Switch";
    if (is<simkit::Slider>(view)) return "Slider";
    if (is<simkit::ImageView>(view)) return "Image";
    if (is<simkit::TableViewCell>(view) || is<simkit::CollectionViewCell>(view)) return "Cell";
    // Keeps what follows the last dot: "Shop.CartBadge" gives "CartBadge".
    auto name = view.className();
    auto dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

bool takesTouchesItself(const simkit::View& view) {
    return is<simkit::Control>(view) || !view.gestureRecognizers().empty() || view.isAccessibilityElement();
}

void walkView(const simkit::View& view, const simkit::Window& window, std::vector<Element>& list) {
    // Returning here drops the whole subtree. The negated comparison also drops a view whose alpha
    // is NaN.
    if (view.isHidden() || !(view.alpha() > 0.01)) return;
    Element element{view.accessibilityLabel(), view.accessibilityIdentifier(), kindName(view),
                    view.convertRect(view.bounds(), &window), false};
    bool named = element.label || element.identifier;
    bool recorded = named;
    if (view.isUserInteractionEnabled()) {
        element.isInteractive = takesTouchesItself(view);
        // A named view is recorded at any size. An unnamed one needs both sides strictly above the
        // minimum: 44 by 10 points is left out, 44 by 11 is recorded.
        if (!named)
            recorded = element.isInteractive && element.frame.width() > kMinimumTargetSide &&
                       element.frame.height() > kMinimumTargetSide;
    }
    // Identifier and kind are not compared; the view visited first stays.
    bool repeated = std::any_of(list.begin(), list.end(), [&](const Element& other) {
        return other.label == element.label && other.frame == element.frame;
    });
    if (recorded && !repeated) list.push_back(std::move(element));
    // Reached for unrecorded views too, so a plain container never hides its content.
    for (const auto& subview : view.subviews())
        if (subview) walkView(*subview, window, list);
}

}  // namespace

std::vector<Element> ProbeViewHierarchySnapshot::capture(const simkit::Window& window) {
    std::vector<Element> list;
    walkView(window, window, list);
    std::stable_sort(list.begin(), list.end(),
                     [](const Element& a, const Element& b) { return a.frame.minY() < b.frame.minY(); });
    return list;
}

std::vector<Element> ProbeViewHierarchySnapshot::capture(const simkit::Application& application) {
    auto window = ProbeInputSynthesizer::appWindow(application);
    if (!window) return {};
    return capture(*window);
}

}  // namespace tessik::probe
