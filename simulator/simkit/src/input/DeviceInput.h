#pragma once

#include "common/JsonCoding.h"
#include "common/Result.h"
#include "simkit/Geometry.h"
#include "simkit/InputJournal.h"

#include <chrono>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace simkit {

class Application;
class View;
class Window;

// What the simulated device does with outside input, over the application's windows:
// touches go to the front-most window whose hit test finds a view (a window that finds
// none lets them through), keys to the key window's first responder.
class DeviceInput {
public:
    explicit DeviceInput(Application& application, std::shared_ptr<InputJournal> journal = nullptr)
        : application_(application)
        , journal_(std::move(journal))
    {
    }

    // A finger's tap at a point in screen coordinates: the hit view, then its superviews,
    // until one does something with the tap. The message names what was tapped.
    tessik::Result<std::string> tap(Point point);
    // A finger held down for at least kLongPressSeconds before it is lifted.
    static constexpr double kLongPressSeconds = 0.5;
    // A tap at the centre of the first element (in screen order) with this label or identifier.
    tessik::Result<std::string> tapLabel(const std::string& label);
    tessik::Result<std::string> tapIdentifier(const std::string& identifier);
    // A finger drag: scrolls the innermost scroll view under the start point by the drag.
    tessik::Result<std::string> swipe(Point start, Point end);
    tessik::Result<std::string> type(const std::string& text);
    tessik::Result<std::string> button(const std::string& name);
    tessik::Result<std::string> touch(Point point, bool down, bool up);
    // Hands the URL to the app's handler for its scheme, as opening a link on the device does.
    tessik::Result<std::string> openURL(const std::string& url);

    // The accessibility tree of the foreground scene as a JSON list with one application node.
    tessik::json::Json describe() const;
    // The screen: every visible window of the foreground scene, back to front, in PNG.
    tessik::Result<std::vector<std::uint8_t>> screenshot() const;

    // Answers one request line of the input channel with one answer line.
    std::string handle(const std::string& requestLine);

private:
    std::vector<std::shared_ptr<Window>> visibleWindowsFrontToBack() const;
    std::shared_ptr<Window> keyWindow() const;
    std::shared_ptr<View> hitTest(Point point) const;
    // A tap journaled as `action`, with `label` when the caller knows it (else the label of
    // the view that took the tap).
    tessik::Result<std::string> tapJournaled(Point point, const std::string& action, std::optional<std::string> label);
    void journal(const std::string& screen, const std::string& action, const std::optional<std::string>& label,
        std::optional<Point> point);

    Application& application_;
    std::shared_ptr<InputJournal> journal_;
    std::optional<std::pair<Point, std::chrono::steady_clock::time_point>> touchDown_;
};

}  // namespace simkit
