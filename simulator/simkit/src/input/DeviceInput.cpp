/*
 * Turns outside requests into actions on the app's windows and reports what is on screen. A JSON
 * line enters through handle(), which checks the fields, runs one command and wraps its result in
 * a JSON answer. Touches resolve a screen point to a view and climb its superviews until one
 * reacts, while label lookups, typing and the element tree start from the key window. Actions that
 * reach a view are journaled with the screen name read before they run, because they may change
 * the screen. The only state kept between requests is the last finger put down.
 */
#include "input/DeviceInput.h"

#include "simkit/Application.h"
#include "simkit/Controls.h"
#include "simkit/GestureRecognizer.h"
#include "simkit/ImageView.h"
#include "simkit/Renderer.h"
#include "simkit/Scene.h"
#include "simkit/ScrollView.h"
#include "simkit/TextInput.h"
#include "simkit/Window.h"
#include "simkit/net/Url.h"
#include "simkit/system/UrlOpener.h"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace simkit {

using tessik::Error;
using tessik::json::Json;

namespace {

// Rounds to whole points for messages, halves away from zero: (12.5, 7.4) reads "(13, 7)".
std::string formatPoint(Point p)
{
    return fmt::format("({}, {})", std::lround(p.x), std::lround(p.y));
}

// Prefers an active scene but falls back to the first window scene in any state. After "home" has
// sent the sole scene to the background, input and screenshots therefore still find it. Null means
// that no window scene is connected.
std::shared_ptr<WindowScene> foregroundScene(Application& application)
{
    std::shared_ptr<WindowScene> first;
    for (auto& scene : application.connectedScenes()) {
        auto windowScene = std::dynamic_pointer_cast<WindowScene>(scene);
        if (!windowScene)
            continue;
        if (windowScene->activationState() == SceneActivationState::ForegroundActive)
            return windowScene;
        if (!first)
            first = windowScene;
    }
    return first;
}

std::string nameOf(const View& view)
{
    auto label = view.accessibilityLabel();
    return label ? "\"" + *label + "\"" : view.className();
}

// The kind of element the way accessibility inspectors name it.
std::string elementType(const Object& object)
{
    // The first match wins, and the class is tried before the traits: a Button that also carries
    // the header trait is still a "Button".
    if (dynamic_cast<const Button*>(&object))
        return "Button";
    if (dynamic_cast<const TextField*>(&object))
        return "TextField";
    if (dynamic_cast<const TextView*>(&object))
        return "TextView";
    if (dynamic_cast<const Switch*>(&object))
        return "Switch";
    if (dynamic_cast<const Slider*>(&object))
        return "Slider";
    if (dynamic_cast<const ImageView*>(&object))
        return "Image";
    if (dynamic_cast<const Label*>(&object))
        return "StaticText";
    if (dynamic_cast<const TableViewCell*>(&object) || dynamic_cast<const CollectionViewCell*>(&object))
        return "Cell";
    // Traits are a bit set, so for other classes the order of these tests settles overlaps: button
    // and image together give "Button".
    auto t = object.accessibilityTraits();
    if (t & traits::kButton)
        return "Button";
    if (t & traits::kLink)
        return "Link";
    if (t & traits::kHeader)
        return "Heading";
    if (t & traits::kImage)
        return "Image";
    if (t & traits::kAdjustable)
        return "Slider";
    if (t & traits::kStaticText)
        return "StaticText";
    return "Other";
}

// Writes an explicit null for a missing text, so the key is present in every node.
Json optionalText(const std::optional<std::string>& text)
{
    return text ? Json(*text) : Json(nullptr);
}

Json frameJson(Rect r)
{
    return Json {{"x", r.minX()}, {"y", r.minY()}, {"width", r.width()}, {"height", r.height()}};
}

Json elementNode(const Object& object, std::string type)
{
    Rect f = object.accessibilityFrame();
    Json node;
    node["type"] = type;
    node["role"] = "AX" + type;
    node["AXLabel"] = optionalText(object.accessibilityLabel());
    node["AXValue"] = optionalText(object.accessibilityValue());
    node["AXUniqueId"] = optionalText(object.accessibilityIdentifier());
    // In a format string a doubled brace prints one brace, so the result looks like {{10.5, 20.5},
    // {30.5, 40.5}}: origin, then size.
    node["AXFrame"] = fmt::format("{{{{{}, {}}}, {{{}, {}}}}}", f.minX(), f.minY(), f.width(), f.height());
    node["frame"] = frameJson(f);
    node["enabled"] = (object.accessibilityTraits() & traits::kNotEnabled) == 0;
    node["traits"] = object.accessibilityTraits();
    // Stays empty because visitElements() does not descend into an element; describe() builds a
    // flat list.
    node["children"] = Json::array();
    return node;
}

// Walks what assistive tools see: an element hides its subviews, containers pass through,
// and only what shows on screen counts: hidden views and whatever a clipping ancestor (a
// scroll view) cuts away are left out.
void visitElements(const Object& object, Rect visible, const std::function<void(const Object&)>& visit)
{
    auto* view = dynamic_cast<const View*>(&object);
    if (view && (view->isHidden() || view->alpha() < 0.01))
        return;
    // The rectangle is passed by value, so narrowing it affects this view's descendants and not
    // its siblings. With a visible height of 0 to 800 and a scroll view at 100 to 500, a row at
    // 520 is left out.
    if (view && view->clipsToBounds())
        visible = visible.intersection(view->accessibilityFrame());
    if (object.isAccessibilityElement()) {
        // The walk ends here even when the element is out of sight, so its subviews are not
        // offered in its place.
        if (!object.accessibilityFrame().intersection(visible).isEmpty())
            visit(object);
        return;
    }
    // An explicit list replaces the subviews, and its entries need not be views. For those the
    // hidden and clipping tests above do not apply, but the visible rectangle still does.
    if (auto& listed = object.accessibilityElements()) {
        for (auto& child : *listed)
            if (child)
                visitElements(*child, visible, visit);
    } else if (view) {
        for (auto& child : view->subviews())
            visitElements(*child, visible, visit);
    }
}

}  // namespace

// Hit testing and screenshots share this order, so a tap lands on the window that the picture
// shows on top.
std::vector<std::shared_ptr<Window>> DeviceInput::visibleWindowsFrontToBack() const
{
    std::vector<std::shared_ptr<Window>> windows;
    if (auto scene = foregroundScene(application_))
        for (auto& window : scene->windows())
            if (!window->isHidden())
                windows.push_back(window);
    // Input and pictures see the layout as the next display pass would leave it.
    for (auto& window : windows)
        window->layoutIfNeeded();
    // Later windows of one level lie above earlier ones.
    std::reverse(windows.begin(), windows.end());
    // The sort must be stable to keep the reversed order within one level. Windows A (level 0), B
    // (level 1) and C (level 0) reverse to C, B, A and sort to B, C, A.
    std::stable_sort(windows.begin(), windows.end(), [](auto& a, auto& b) { return a->windowLevel() > b->windowLevel(); });
    return windows;
}

// Takes the key window from the same scene that touches use, not from the search across all
// scenes. It may be null, and it may be hidden, in which case visitElements() yields nothing for
// it.
std::shared_ptr<Window> DeviceInput::keyWindow() const
{
    if (auto scene = foregroundScene(application_))
        return scene->keyWindow();
    return nullptr;
}

std::shared_ptr<View> DeviceInput::hitTest(Point point) const
{
    for (auto& window : visibleWindowsFrontToBack()) {
        // Windows hit-test in their own coordinates: for a window at (0, 100), screen point (20,
        // 130) becomes (20, 30).
        Point local = point - window->frame().origin;
        if (auto hit = window->hitTest(local))
            return hit;
    }
    return nullptr;
}

void DeviceInput::journal(const std::string& screen, const std::string& action, const std::optional<std::string>& label,
    std::optional<Point> point)
{
    if (journal_)
        journal_->record(screen, action, label, point);
}

tessik::Result<std::string> DeviceInput::tap(Point point)
{
    return tapJournaled(point, "tap", std::nullopt);
}

tessik::Result<std::string> DeviceInput::tapJournaled(Point point, const std::string& action, std::optional<std::string> label)
{
    auto hit = hitTest(point);
    if (!hit)
        return Error {"outside", "Nothing on screen at " + formatPoint(point)};
    // The screen the finger acted on, before the tap may move to another.
    auto screen = currentScreenName();
    // Climbs from the hit view towards the window and stops at the first view that handles the
    // tap, so a label inside a button triggers the button.
    for (View* view = hit.get(); view; view = view->superview()) {
        // The tap may remove this view from its parent; the extra reference keeps it valid until
        // the loop is done with it.
        auto keepAlive = view->sharedView();
        // The label and message are taken before the tap, because handling it may change the
        // view's text.
        auto viewLabel = view->accessibilityLabel();
        auto message = "Tapped " + nameOf(*view) + " at " + formatPoint(point);
        if (view->performTap()) {
            journal(screen, action, label ? label : viewLabel, point);
            return message;
        }
    }
    // A tap that no view handled still counts as a success. It is journaled with the label of the
    // innermost view, and the message names no view.
    journal(screen, action, label ? label : hit->accessibilityLabel(), point);
    return "Tapped at " + formatPoint(point);
}

tessik::Result<std::string> DeviceInput::tapLabel(const std::string& label)
{
    std::optional<Rect> found;
    // Searches by the same walk that describe() uses, so a label listed there can be tapped here.
    if (auto window = keyWindow())
        visitElements(*window, window->accessibilityFrame(), [&](const Object& element) {
            // The first match is kept and later ones are ignored. Clipping to the window keeps the
            // tap point on its visible part: an element from y 780 to 840 in a window ending at
            // 800 is tapped at y 790.
            if (!found && element.accessibilityLabel() == label)
                found = element.accessibilityFrame().intersection(window->accessibilityFrame());
        });
    if (!found)
        return Error {"not-found", "No element found with label \"" + label + "\""};
    // The tap goes through the hit test again, so a view lying on top at that point receives it.
    // The journal still gets the label that was asked for.
    return tapJournaled(found->center(), "tap", label);
}

tessik::Result<std::string> DeviceInput::tapIdentifier(const std::string& identifier)
{
    std::shared_ptr<View> found;
    if (auto window = keyWindow())
        found = window->viewWithIdentifier(identifier);
    // An identifier is looked up among views, not accessibility elements, so it can reach a view
    // that describe() does not list.
    if (!found || found->isHidden())
        return Error {"not-found", "No element found with id \"" + identifier + "\""};
    // No label is passed on, so the journal gets that of the view that took the tap.
    return tap(found->accessibilityFrame().center());
}

tessik::Result<std::string> DeviceInput::swipe(Point start, Point end)
{
    auto hit = hitTest(start);
    if (!hit)
        return Error {"outside", "Nothing on screen at " + formatPoint(start)};
    // Journaled before the search for a taker, so a drag that nothing reacts to is recorded too,
    // with its start point.
    journal(currentScreenName(), "swipe", std::nullopt, start);
    for (View* view = hit.get(); view; view = view->superview()) {
        // At each level scrolling comes before gesture recognizers. A disabled scroll view is
        // treated like any other view, and its recognizers get their turn.
        if (auto* scroll = dynamic_cast<ScrollView*>(view); scroll && scroll->isScrollEnabled()) {
            Point offset = scroll->contentOffset();
            // The content follows the finger, so the offset moves against the drag: from offset y
            // 100, a drag from y 500 to y 300 gives 100 + 500 - 300 = 300.
            scroll->setContentOffset({offset.x + start.x - end.x, offset.y + start.y - end.y}, true);
            break;
        }
        bool recognized = false;
        for (auto& recognizer : view->gestureRecognizers()) {
            if (!recognizer->isEnabled())
                continue;
            if (auto* pan = dynamic_cast<PanGestureRecognizer*>(recognizer.get())) {
                // The whole drag arrives in one step. The translation is set before the state
                // changes, so that code reacting to Ended can already read it.
                pan->translation = end - start;
                pan->setState(GestureState::Ended);
                recognized = true;
            } else if (auto* swipeRecognizer = dynamic_cast<SwipeGestureRecognizer*>(recognizer.get())) {
                double dx = end.x - start.x, dy = end.y - start.y;
                // The longer axis decides, a tie counts as horizontal, and y grows downwards: a
                // drag of (30, -80) is up, and (50, 50) is right.
                unsigned direction = std::abs(dx) >= std::abs(dy) ? (dx >= 0 ? SwipeGestureRecognizer::kRight : SwipeGestureRecognizer::kLeft)
                                                                   : (dy >= 0 ? SwipeGestureRecognizer::kDown : SwipeGestureRecognizer::kUp);
                // A recognizer's direction is a mask that may accept several directions. On a
                // mismatch the search goes on with the next recognizer, then the superview.
                if (swipeRecognizer->direction & direction) {
                    swipeRecognizer->setState(GestureState::Ended);
                    recognized = true;
                }
            }
            if (recognized)
                break;
        }
        if (recognized)
            break;
    }
    // Returned whether or not a view reacted; the only error is a start point that hits nothing.
    return "Swiped from " + formatPoint(start) + " to " + formatPoint(end);
}

tessik::Result<std::string> DeviceInput::type(const std::string& text)
{
    auto window = keyWindow();
    auto responder = window ? window->findFirstResponder() : nullptr;
    // Casting a null pointer gives null, so a missing window, a missing responder and a responder
    // that takes no keys all end in the same error. The local responder pointer keeps the input
    // alive while text is inserted.
    auto* input = dynamic_cast<KeyInput*>(responder.get());
    if (!input)
        return Error {"no-focus", "No text input has focus"};
    journal(currentScreenName(), "type_text", text, std::nullopt);
    auto characters = splitCharacters(text);
    // Each character is a separate insertion, as with key presses, so the input reacts to every
    // one. The count in the answer is of these characters, not of bytes.
    for (auto& character : characters)
        input->insertText(character);
    return fmt::format("Typed {} characters", characters.size());
}

tessik::Result<std::string> DeviceInput::button(const std::string& name)
{
    static const char* kButtons[] = {"home", "lock", "side-button", "siri", "apple-pay"};
    if (std::find(std::begin(kButtons), std::end(kButtons), name) == std::end(kButtons))
        return Error {"unknown-button", "Unknown button: " + name + " (use home, lock, side-button, siri or apple-pay)"};
    // Home and lock send the scene to the background; the other accepted names are acknowledged
    // without any effect.
    if (name == "home" || name == "lock")
        if (auto scene = foregroundScene(application_))
            scene->setActivationState(SceneActivationState::Background);
    return "Pressed " + name;
}

tessik::Result<std::string> DeviceInput::touch(Point point, bool down, bool up)
{
    if (!hitTest(point))
        return Error {"outside", "Nothing on screen at " + formatPoint(point)};
    // A lifted finger completes a tap, or a long press when it was held; a finger only put
    // down changes nothing yet.
    if (up) {
        // A request with both down and up is a complete tap. An up on its own is compared with the
        // earlier down: 0.6 seconds later it is a long press, 0.3 seconds later a tap. The steady
        // clock keeps changes of the system time out of this.
        bool held = !down && touchDown_
            && std::chrono::duration<double>(std::chrono::steady_clock::now() - touchDown_->second).count() >= kLongPressSeconds;
        touchDown_.reset();
        // A long press runs the same view handling as a tap; only the journaled action differs.
        return tapJournaled(point, held ? "longPress" : "tap", std::nullopt);
    }
    touchDown_.emplace(point, std::chrono::steady_clock::now());
    return "Touch down at " + formatPoint(point);
}

tessik::Result<std::string> DeviceInput::openURL(const std::string& text)
{
    auto url = net::Url::parse(text);
    if (!url)
        return Error {"url", "Not a valid URL: " + text};
    UrlOpener::shared().open(*url);
    // Confirms that the URL parsed and was handed over, not what a handler did with it.
    return "Opened " + text;
}

Json DeviceInput::describe() const
{
    Json children = Json::array();
    // Used for the root node's frame when there is no key window; the list of children is then
    // empty.
    Rect screen = Screen::main().bounds;
    if (auto window = keyWindow()) {
        visitElements(*window, window->accessibilityFrame(),
            [&](const Object& element) { children.push_back(elementNode(element, elementType(element))); });
        screen = window->frame();
    }
    Json root;
    root["type"] = "Application";
    root["role"] = "AXApplication";
    // A C library variable holding the executable's name without its directory.
    root["AXLabel"] = program_invocation_short_name;
    root["AXValue"] = nullptr;
    root["AXUniqueId"] = nullptr;
    root["AXFrame"] = fmt::format("{{{{{}, {}}}, {{{}, {}}}}}", screen.minX(), screen.minY(), screen.width(), screen.height());
    root["frame"] = frameJson(screen);
    root["enabled"] = true;
    root["traits"] = 0;
    root["children"] = std::move(children);
    return Json::array({std::move(root)});
}

tessik::Result<std::vector<std::uint8_t>> DeviceInput::screenshot() const
{
    auto scene = foregroundScene(application_);
    Screen screen = scene ? scene->screen() : Screen::main();
    // The canvas starts black, so areas that no window covers come out black.
    Canvas canvas(screen.bounds.size, screen.scale, Color::black());
    auto windows = visibleWindowsFrontToBack();
    // Iterates in reverse, from back to front, so that nearer windows paint over farther ones.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        // Saving and restoring keeps one window's shift from adding to the next one's.
        canvas.save();
        canvas.translate((*it)->frame().origin.x, (*it)->frame().origin.y);
        drawViewHierarchy(**it, canvas);
        canvas.restore();
    }
    return encodePng(canvas.bitmap());
}

namespace {

// A missing key and a value of another type are treated alike: the string "12" is not accepted as
// a number.
std::optional<double> number(const Json& request, const char* key)
{
    auto it = request.find(key);
    if (it == request.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

std::optional<std::string> text(const Json& request, const char* key)
{
    auto it = request.find(key);
    if (it == request.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

Json answer(const tessik::Result<std::string>& result)
{
    if (!result)
        return Json {{"ok", false}, {"message", result.error().message}};
    return Json {{"ok", true}, {"message", *result}};
}

}  // namespace

std::string DeviceInput::handle(const std::string& requestLine)
{
    // With exceptions turned off, bad JSON yields a discarded value, which is not an object and so
    // fails the next check. An unindented dump() contains no raw line feed, which keeps every
    // answer on one line as the channel requires.
    Json request = Json::parse(requestLine, nullptr, false);
    if (!request.is_object() || !request.contains("command") || !request["command"].is_string())
        return Json {{"ok", false}, {"message", "Malformed input request"}}.dump();
    std::string command = request["command"];
    auto point = [&](const char* x, const char* y) -> std::optional<Point> {
        auto px = number(request, x), py = number(request, y);
        if (!px || !py)
            return std::nullopt;
        return Point {*px, *py};
    };
    auto missing = [&](const char* what) { return Json {{"ok", false}, {"message", std::string("Missing ") + what}}.dump(); };

    if (command == "tap") {
        // Coordinates take precedence over a label, and a label over an id. If only one of x and y
        // is given, the point is ignored and the next form is tried.
        if (auto p = point("x", "y"))
            return answer(tap(*p)).dump();
        if (auto label = text(request, "label"))
            return answer(tapLabel(*label)).dump();
        if (auto id = text(request, "id"))
            return answer(tapIdentifier(*id)).dump();
        return missing("x and y, label or id");
    }
    if (command == "swipe") {
        auto start = point("startX", "startY"), end = point("endX", "endY");
        if (!start || !end)
            return missing("start and end points");
        return answer(swipe(*start, *end)).dump();
    }
    if (command == "type") {
        auto value = text(request, "text");
        return value ? answer(type(*value)).dump() : missing("text");
    }
    if (command == "button") {
        auto name = text(request, "name");
        return name ? answer(button(*name)).dump() : missing("button name");
    }
    if (command == "touch") {
        auto p = point("x", "y");
        if (!p)
            return missing("x and y");
        // The default covers an absent key. A value that is present but not a boolean throws,
        // which InputChannel turns into a "Malformed input request" answer.
        bool down = request.value("down", false), up = request.value("up", false);
        return answer(touch(*p, down, up)).dump();
    }
    if (command == "openURL") {
        auto value = text(request, "url");
        return value ? answer(openURL(*value)).dump() : missing("url");
    }
    if (command == "describe")
        return Json {{"ok", true}, {"elements", describe()}}.dump();
    if (command == "screenshot") {
        auto png = screenshot();
        if (!png)
            return Json {{"ok", false}, {"message", png.error().message}}.dump();
        // JSON cannot carry raw bytes, so the picture is sent as base64 text.
        return Json {{"ok", true}, {"png", tessik::base64Encode(*png)}}.dump();
    }
    return Json {{"ok", false}, {"message", "Unknown input command: " + command}}.dump();
}

}  // namespace simkit
