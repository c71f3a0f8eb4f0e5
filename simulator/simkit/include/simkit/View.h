#pragma once

#include "simkit/Layer.h"
#include "simkit/Object.h"

#include <functional>
#include <memory>
#include <vector>

namespace simkit {

class Canvas;
class GestureRecognizer;
class Window;

// How a view animation moves from the current values to the new ones.
enum class AnimationCurve { EaseInOut, EaseIn, EaseOut, Linear, Spring };

struct AnimationOptions {
    double duration = 0.25;
    double delay = 0;
    AnimationCurve curve = AnimationCurve::EaseInOut;
    double springDamping = 1;
    double initialSpringVelocity = 0;
};

// A rectangle on screen with subviews. Coordinates: `frame` is in the superview's space,
// `bounds` in the view's own (its origin is the scroll position of a scroll view).
// Views are shared objects: a superview keeps its subviews, a subview points back weakly.
class View : public Object {
public:
    enum Autoresizing : unsigned {
        kFlexibleNone = 0,
        kFlexibleLeftMargin = 1 << 0,
        kFlexibleWidth = 1 << 1,
        kFlexibleRightMargin = 1 << 2,
        kFlexibleTopMargin = 1 << 3,
        kFlexibleHeight = 1 << 4,
        kFlexibleBottomMargin = 1 << 5,
    };

    static std::shared_ptr<View> create(Rect frame = {}) { return std::make_shared<View>(frame); }
    explicit View(Rect frame = {});
    ~View() override;
    std::string className() const override { return "UIView"; }

    // Geometry.
    Rect frame() const { return frame_; }
    void setFrame(Rect frame);
    Rect bounds() const { return {boundsOrigin_, frame_.size}; }
    void setBounds(Rect bounds);
    Point center() const { return frame_.center(); }
    void setCenter(Point center);
    const Transform& transform() const { return transform_; }
    void setTransform(Transform transform) { transform_ = transform; }
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    // The window's safe-area insets for a view in a window, else none.
    Insets safeAreaInsets() const;

    // Appearance.
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    double alpha() const { return alpha_; }
    void setAlpha(double alpha) { alpha_ = alpha; }
    std::optional<Color> backgroundColor() const { return layer_->backgroundColor; }
    void setBackgroundColor(std::optional<Color> color) { layer_->backgroundColor = color; }
    bool clipsToBounds() const { return layer_->masksToBounds; }
    void setClipsToBounds(bool clips) { layer_->masksToBounds = clips; }
    const std::shared_ptr<Layer>& layer() const { return layer_; }
    bool isUserInteractionEnabled() const { return userInteractionEnabled_; }
    void setUserInteractionEnabled(bool enabled) { userInteractionEnabled_ = enabled; }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // The tree.
    View* superview() const { return superview_; }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(std::shared_ptr<View> view);
    void insertSubview(std::shared_ptr<View> view, std::size_t index);
    void removeFromSuperview();
    void bringSubviewToFront(const std::shared_ptr<View>& view);
    virtual Window* window() const;
    bool isDescendantOf(const View& ancestor) const;
    std::shared_ptr<View> viewWithTag(int tag);
    // The first view of this tree (itself included, depth first) with this accessibility identifier.
    std::shared_ptr<View> viewWithIdentifier(const std::string& identifier);
    std::shared_ptr<View> sharedView() { return std::static_pointer_cast<View>(shared_from_this()); }

    // Hit testing, with the point in this view's coordinates: the deepest visible view that
    // takes touches and contains the point, front-most first; none when this view is hidden,
    // nearly transparent (alpha below 0.01) or does not take touches.
    virtual std::shared_ptr<View> hitTest(Point point);
    virtual bool pointInside(Point point) const;

    // What a finger's tap does to this view: the first enabled tap recognizer fires. False
    // when the view does nothing with taps, so the tap goes on to its superview.
    virtual bool performTap();

    // Coordinate conversion; a null view means the window's coordinates.
    Point convertPoint(Point point, const View* to) const;
    Point convertPointFrom(Point point, const View* from) const;
    Rect convertRect(Rect rect, const View* to) const;

    // Gesture recognizers, in the order added.
    void addGestureRecognizer(std::shared_ptr<GestureRecognizer> recognizer);
    void removeGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return gestureRecognizers_; }

    // The responder chain within a window: one first responder per window.
    virtual bool canBecomeFirstResponder() const { return false; }
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;
    // The first responder of this tree (itself included), depth first, or none.
    std::shared_ptr<View> findFirstResponder();

    // Layout and drawing.
    virtual void layoutSubviews() {}
    void setNeedsLayout() { needsLayout_ = true; }
    void layoutIfNeeded();
    virtual Size sizeThatFits(Size available) const { (void)available; return frame_.size; }
    void sizeToFit();
    // Draws the view's own content (after its background and border) in its bounds.
    virtual void draw(Canvas& canvas) const { (void)canvas; }

    // Accessibility frame: the bounds on screen.
    Rect accessibilityFrame() const override;

    // Applies `changes` now and runs `completion` when the animation's time has passed on
    // the main run loop's clock. Completions always run, later, on the main thread.
    static void animate(const AnimationOptions& options, const std::function<void()>& changes,
        std::function<void(bool finished)> completion = {});
    static void animate(double duration, const std::function<void()>& changes,
        std::function<void(bool finished)> completion = {});

protected:
    // After the size changed (the subviews resized already); nothing is laid out until
    // asked, but a view whose subviews depend on its size may act at once.
    virtual void sizeDidChange() {}

private:
    void resizeSubviews(Size old);

    Rect frame_;
    Point boundsOrigin_;
    Transform transform_;
    unsigned autoresizingMask_ = kFlexibleNone;
    bool hidden_ = false;
    double alpha_ = 1;
    bool userInteractionEnabled_ = true;
    bool needsLayout_ = true;
    int tag_ = 0;
    std::shared_ptr<Layer> layer_ = Layer::create();
    View* superview_ = nullptr;
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<GestureRecognizer>> gestureRecognizers_;
};

}  // namespace simkit
