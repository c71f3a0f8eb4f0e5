/*
 * Implements the view tree: geometry, hit testing, coordinate conversion, focus, layout and taps.
 * Parents own their children through shared pointers, while children point back with a raw
 * `superview_` that insertion, removal and destruction keep in step. Finding the window, and with
 * it focus, depends on walking those back pointers to the top. Size changes flow down through
 * autoresizing masks and mark views for a later layout pass, whereas a mere move does neither.
 */
#include "simkit/View.h"

#include "simkit/GestureRecognizer.h"
#include "simkit/RunLoop.h"
#include "simkit/Window.h"

#include <algorithm>
#include <chrono>

namespace simkit {

View::View(Rect frame)
    : frame_(frame)
{
}

// Children may outlive their parent through other shared pointers, so their raw back pointers are
// cleared here.
View::~View()
{
    for (auto& child : subviews_)
        child->superview_ = nullptr;
}

void View::setFrame(Rect frame)
{
    Size old = frame_.size;
    frame_ = frame;
    if (old != frame.size) {
        // Runs after `frame_` is updated, because the deltas are the new size minus the old one
        // passed in.
        resizeSubviews(old);
        needsLayout_ = true;
        sizeDidChange();
    }
}

void View::setBounds(Rect bounds)
{
    boundsOrigin_ = bounds.origin;
    if (bounds.size != frame_.size) {
        // The size changes about the centre, as a frame derived from the bounds would.
        Point c = center();
        // Shrinking a 100 by 100 frame at (10, 10) to 50 by 50 keeps the centre at (60, 60) and
        // moves the origin to (35, 35). Going through `setFrame` also resizes the children.
        setFrame({c.x - bounds.size.width / 2, c.y - bounds.size.height / 2, bounds.size.width, bounds.size.height});
    }
}

void View::setCenter(Point center)
{
    frame_.origin = {center.x - frame_.size.width / 2, center.y - frame_.size.height / 2};
}

// Applies the parent's growth to each child by its mask. If the parent widens from 100 to 140, a
// flexible-width child of 80 becomes 120, while one with only a flexible left margin moves 40 to
// the right. Flexible size wins over flexible margin on the same axis. Each child's `setFrame`
// carries the change further down.
void View::resizeSubviews(Size old)
{
    double dw = frame_.size.width - old.width;
    double dh = frame_.size.height - old.height;
    for (auto& child : subviews_) {
        unsigned mask = child->autoresizingMask_;
        if (mask == kFlexibleNone)
            continue;
        Rect f = child->frame_;
        if (mask & kFlexibleWidth)
            f.size.width += dw;
        else if (mask & kFlexibleLeftMargin)
            f.origin.x += dw;
        if (mask & kFlexibleHeight)
            f.size.height += dh;
        else if (mask & kFlexibleTopMargin)
            f.origin.y += dh;
        child->setFrame(f);
    }
}

Insets View::safeAreaInsets() const
{
    auto* w = window();
    if (!w || w == this)
        return w ? w->windowSafeAreaInsets() : Insets {};
    return w->windowSafeAreaInsets();
}

void View::addSubview(std::shared_ptr<View> view)
{
    insertSubview(std::move(view), subviews_.size());
}

void View::insertSubview(std::shared_ptr<View> view, std::size_t index)
{
    if (!view || view.get() == this)
        return;
    // A view has one parent at a time, so it leaves the old one first. The `view` parameter keeps
    // it alive meanwhile.
    if (view->superview_)
        view->removeFromSuperview();
    // Clamped after the removal, which may have shortened this very list: re-adding the first of
    // three children asks for index 3, but only two remain, so it goes in at 2.
    index = std::min(index, subviews_.size());
    view->superview_ = this;
    subviews_.insert(subviews_.begin() + static_cast<long>(index), std::move(view));
}

void View::removeFromSuperview()
{
    if (!superview_)
        return;
    // Focus must be given up while `superview_` is still set, since the window is found through
    // it. A focused descendant loses focus too.
    if (auto* w = window()) {
        auto responder = w->firstResponder();
        if (responder && (responder.get() == this || responder->isDescendantOf(*this)))
            w->setFirstResponder(nullptr);
    }
    // The parent's list may hold the last reference; without this one, the erase could destroy the
    // view before `superview_` is cleared.
    auto keepAlive = sharedView();
    auto& siblings = superview_->subviews_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keepAlive), siblings.end());
    superview_ = nullptr;
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view)
{
    auto it = std::find(subviews_.begin(), subviews_.end(), view);
    if (it == subviews_.end())
        return;
    auto keep = *it;
    subviews_.erase(it);
    subviews_.push_back(std::move(keep));
}

// Walks to the top view and asks it. A plain view at the top answers null for itself, which ends
// the recursion, so a tree yields a window only if its top view overrides this method.
Window* View::window() const
{
    const View* top = this;
    while (top->superview_)
        top = top->superview_;
    return top == this ? nullptr : top->window();
}

bool View::isDescendantOf(const View& ancestor) const
{
    for (const View* v = this; v; v = v->superview_)
        if (v == &ancestor)
            return true;
    return false;
}

// Depth-first search that includes this view; with duplicate tags, the first match in subview
// order wins.
std::shared_ptr<View> View::viewWithTag(int tag)
{
    if (tag_ == tag)
        return sharedView();
    for (auto& child : subviews_)
        if (auto found = child->viewWithTag(tag))
            return found;
    return nullptr;
}

std::shared_ptr<View> View::viewWithIdentifier(const std::string& identifier)
{
    if (accessibilityIdentifier() == identifier)
        return sharedView();
    for (auto& child : subviews_)
        if (auto found = child->viewWithIdentifier(identifier))
            return found;
    return nullptr;
}

bool View::pointInside(Point point) const
{
    return bounds().contains(point);
}

// Finds the deepest view under a point given in this view's coordinates. A hidden, disabled or
// nearly transparent view rules out its whole subtree, and so does a point outside its bounds,
// even where a child sticks out.
std::shared_ptr<View> View::hitTest(Point point)
{
    if (hidden_ || !userInteractionEnabled_ || alpha_ < 0.01 || !pointInside(point))
        return nullptr;
    // Goes from last to first because later subviews lie in front.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        auto& child = *it;
        Point local = child->convertPointFrom(point, this);
        if (auto hit = child->hitTest(local))
            return hit;
    }
    return sharedView();
}

namespace {

// From a view's own coordinates to its superview's.
Point toSuperview(const View& v, Point p)
{
    // Subtracting the bounds origin accounts for scrolling: with the frame at (0, 100) and the
    // bounds origin at (0, 50), point (10, 60) becomes (10, 110).
    return {v.frame().origin.x + p.x - v.bounds().origin.x, v.frame().origin.y + p.y - v.bounds().origin.y};
}

Point fromSuperview(const View& v, Point p)
{
    return {p.x - v.frame().origin.x + v.bounds().origin.x, p.y - v.frame().origin.y + v.bounds().origin.y};
}

// Up to the screen: through every superview, then the window's place on the screen.
Point toScreen(const View& v, Point p)
{
    const View* view = &v;
    while (view->superview()) {
        p = toSuperview(*view, p);
        view = view->superview();
    }
    return toSuperview(*view, p);
}

Point fromScreen(const View& v, Point p)
{
    std::vector<const View*> chain;
    for (const View* view = &v; view; view = view->superview())
        chain.push_back(view);
    // Undoes `toScreen` from the outermost view inwards, so the chain collected from the bottom up
    // is read in reverse.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        p = fromSuperview(**it, p);
    return p;
}

const View* topOf(const View& v)
{
    const View* top = &v;
    while (top->superview())
        top = top->superview();
    return top;
}

}  // namespace

// Converts by way of the screen, so the two views need only share some ancestor, or sit in
// different windows. A null `to` means the coordinates of this view's topmost ancestor.
Point View::convertPoint(Point point, const View* to) const
{
    Point screen = toScreen(*this, point);
    return fromScreen(to ? *to : *topOf(*this), screen);
}

Point View::convertPointFrom(Point point, const View* from) const
{
    const View& source = from ? *from : *topOf(*this);
    return fromScreen(*this, toScreen(source, point));
}

Rect View::convertRect(Rect rect, const View* to) const
{
    Rect r = rect.standardized();
    // Converting the origin alone is enough, as the conversions only shift points and do not scale
    // or rotate.
    Point origin = convertPoint(r.origin, to);
    return {origin, r.size};
}

Rect View::accessibilityFrame() const
{
    Rect b = bounds();
    return {toScreen(*this, b.origin), b.size};
}

void View::addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer)
{
    if (!recognizer)
        return;
    recognizer->attach(this);
    gestureRecognizers_.push_back(std::move(recognizer));
}

void View::removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer)
{
    auto it = std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer);
    if (it == gestureRecognizers_.end())
        return;
    (*it)->attach(nullptr);
    gestureRecognizers_.erase(it);
}

bool View::becomeFirstResponder()
{
    auto* w = window();
    if (!w || !canBecomeFirstResponder())
        return false;
    w->setFirstResponder(sharedView());
    return true;
}

// Reports success even when this view did not have focus; only an actual first responder is
// cleared.
bool View::resignFirstResponder()
{
    auto* w = window();
    if (w && isFirstResponder())
        w->setFirstResponder(nullptr);
    return true;
}

bool View::isFirstResponder() const
{
    auto* w = window();
    return w && w->firstResponder().get() == this;
}

std::shared_ptr<View> View::findFirstResponder()
{
    if (isFirstResponder())
        return sharedView();
    for (auto& child : subviews_)
        if (auto found = child->findFirstResponder())
            return found;
    return nullptr;
}

void View::layoutIfNeeded()
{
    if (needsLayout_) {
        // Cleared before the layout runs, so a size change made during it marks the view again
        // instead of being wiped out afterwards.
        needsLayout_ = false;
        layoutSubviews();
    }
    // Children are visited even when this view was up to date, as they may have been marked on
    // their own.
    for (auto& child : subviews_)
        child->layoutIfNeeded();
}

void View::sizeToFit()
{
    Size fitted = sizeThatFits({0, 0});
    setFrame({frame_.origin, fitted});
}

// Applies the changes at once, without intermediate frames, and only the completion waits. A delay
// of 0.2 and a duration of 0.3 call it after 0.5 seconds on the main run loop, with true. Negative
// times count as zero.
void View::animate(const AnimationOptions& options, const std::function<void()>& changes,
    std::function<void(bool)> completion)
{
    if (changes)
        changes();
    if (!completion)
        return;
    double seconds = std::max(0.0, options.delay) + std::max(0.0, options.duration);
    auto delay = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds));
    RunLoop::main().addTimer(delay, TimerRepeat::Once, [completion = std::move(completion)] { completion(true); });
}

void View::animate(double duration, const std::function<void()>& changes, std::function<void(bool)> completion)
{
    animate(AnimationOptions {.duration = duration}, changes, std::move(completion));
}

}  // namespace simkit

namespace simkit {

// The first enabled tap recognizer consumes the tap by moving straight to its ended state; later
// ones are not told.
bool View::performTap()
{
    for (auto& recognizer : gestureRecognizers_) {
        if (recognizer->isEnabled() && dynamic_cast<TapGestureRecognizer*>(recognizer.get())) {
            recognizer->setState(GestureState::Ended);
            return true;
        }
    }
    return false;
}

}  // namespace simkit
