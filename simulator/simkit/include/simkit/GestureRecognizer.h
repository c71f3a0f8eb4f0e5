/*
 * Holds the state, location and actions of a gesture, and tells the actions when the state is set
 * to a recognised one. Whoever drives a recognizer should set the location, and a pan's
 * translation, before setState(), because the actions may read them as they run. The subclasses
 * add a class name, a factory and one public setting or reading each.
 */
#pragma once

#include "simkit/Geometry.h"
#include "simkit/Object.h"

#include <functional>
#include <memory>
#include <vector>

namespace simkit {

// Only pointers to View are used here, so this declaration is enough; code that calls through
// view() needs the full type.
class View;

enum class GestureState { Possible = 0, Began = 1, Changed = 2, Ended = 3, Cancelled = 4, Failed = 5 };

// Recognises a gesture on its view and calls its actions. Setting the state to Began,
// Changed or Ended (recognised) sends the actions, as a recognised touch sequence would.
class GestureRecognizer : public Object {
public:
    using Action = std::function<void(GestureRecognizer&)>;

    std::string className() const override { return "UIGestureRecognizer"; }

    // Actions are appended without an id and the class offers no call to remove one, so adding the
    // same action twice stores it twice.
    void addAction(Action action) { actions_.push_back(std::move(action)); }
    GestureState state() const { return state_; }
    void setState(GestureState state);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled) { enabled_ = enabled; }
    View* view() const { return view_; }
    // Where the gesture is, in the view's coordinates (the input channel sets it).
    Point location() const { return location_; }
    void setLocation(Point location) { location_ = location; }

private:
    friend class View;
    void attach(View* view) { view_ = view; }

    std::vector<Action> actions_;
    GestureState state_ = GestureState::Possible;
    bool enabled_ = true;
    // A plain pointer that does not keep the view alive, and null until attach() is called, so
    // check view() before using it.
    View* view_ = nullptr;
    Point location_;
};

class TapGestureRecognizer : public GestureRecognizer {
public:
    static std::shared_ptr<TapGestureRecognizer> create(Action action);
    std::string className() const override { return "UITapGestureRecognizer"; }
    int numberOfTapsRequired = 1;
};

class LongPressGestureRecognizer : public GestureRecognizer {
public:
    static std::shared_ptr<LongPressGestureRecognizer> create(Action action);
    std::string className() const override { return "UILongPressGestureRecognizer"; }
    double minimumPressDuration = 0.5;
};

class PanGestureRecognizer : public GestureRecognizer {
public:
    static std::shared_ptr<PanGestureRecognizer> create(Action action);
    std::string className() const override { return "UIPanGestureRecognizer"; }
    Point translation;
};

class SwipeGestureRecognizer : public GestureRecognizer {
public:
    // The values are separate bits and `direction` is unsigned, so kRight | kLeft = 3 can be
    // stored without a cast.
    enum Direction : unsigned { kRight = 1, kLeft = 2, kUp = 4, kDown = 8 };
    static std::shared_ptr<SwipeGestureRecognizer> create(Action action);
    std::string className() const override { return "UISwipeGestureRecognizer"; }
    unsigned direction = kRight;
};

}  // namespace simkit
