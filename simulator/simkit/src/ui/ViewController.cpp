/*
 * Implements the controller life cycle: lazy view loading, the parent and child tree, appearance
 * callbacks, and modal presentation. Parents own children and presenters own what they present,
 * with raw pointers leading back. The `visible_` flag keeps appearance calls paired: beginning
 * does nothing on a visible controller, and ending does nothing on one that is not.
 */
#include "simkit/ViewController.h"

#include "simkit/Containers.h"
#include "simkit/HookPoints.h"
#include "simkit/MethodTable.h"
#include "simkit/Scene.h"
#include "simkit/Window.h"

#include <algorithm>

namespace simkit {
namespace {

// The base body of the did-appear callback: nothing of its own, but it is the hook point.
const bool kViewDidAppearRegistered = MethodTable::shared().add<void(ViewController&, bool)>(
    hooks::kViewControllerClass, hooks::kViewDidAppear, [](ViewController&, bool) {});

}  // namespace

ViewController::~ViewController()
{
    for (auto& child : children_)
        child->parent_ = nullptr;
}

const std::shared_ptr<View>& ViewController::view()
{
    // Loads on first use. An override of `loadView` must not call `view` before it sets `view_`,
    // or it would start loading again. `viewDidLoad` runs once the view is in place, so it may
    // call `view` freely.
    if (!view_) {
        loadView();
        if (!view_)
            view_ = View::create(Screen::main().bounds);
        viewDidLoad();
    }
    return view_;
}

void ViewController::loadView()
{
    view_ = View::create(Screen::main().bounds);
    view_->setBackgroundColor(Color::white());
}

// Runs the body that the method table holds for this callback, so an override that does not call
// the base skips that lookup.
void ViewController::viewDidAppear(bool animated)
{
    (void)kViewDidAppearRegistered;
    MethodTable::shared().call<void(ViewController&, bool)>(hooks::kViewControllerClass, hooks::kViewDidAppear, *this, animated);
}

void ViewController::addChild(std::shared_ptr<ViewController> child)
{
    if (!child || child.get() == this)
        return;
    // Detaches the child from an earlier parent so that two lists never hold it through this path.
    // No appearance callbacks run here.
    child->removeFromParent();
    child->parent_ = this;
    children_.push_back(std::move(child));
}

void ViewController::removeFromParent()
{
    if (!parent_)
        return;
    auto& siblings = parent_->children_;
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](auto& c) { return c.get() == this; });
    // Cleared before the erase, because the list may hold the last reference to this controller.
    parent_ = nullptr;
    if (it != siblings.end())
        siblings.erase(it);  // may destroy this; nothing after
}

// Finds the nearest enclosing navigation controller. The search starts at the parent, so such a
// controller does not find itself, and presenters are not followed.
NavigationController* ViewController::navigationController() const
{
    for (auto* p = parent_; p; p = p->parent_)
        if (auto* nav = dynamic_cast<NavigationController*>(p))
            return nav;
    return nullptr;
}

TabBarController* ViewController::tabBarController() const
{
    for (auto* p = parent_; p; p = p->parent_)
        if (auto* tabs = dynamic_cast<TabBarController*>(p))
            return tabs;
    return nullptr;
}

std::vector<ViewController*> ViewController::visibleChildren() const
{
    std::vector<ViewController*> shown;
    for (auto& child : children_)
        shown.push_back(child.get());
    return shown;
}

void ViewController::callWillAppear(bool animated)
{
    viewWillAppear(animated);
    for (auto* child : visibleChildren())
        if (!child->visible_)
            child->callWillAppear(animated);
}

void ViewController::callDidAppear(bool animated)
{
    // Set before the callback, so a `present` made inside `viewDidAppear` starts the new
    // controller's appearance right away.
    visible_ = true;
    viewDidAppear(animated);
    for (auto* child : visibleChildren())
        if (!child->visible_)
            child->callDidAppear(animated);
    // Catches up on a controller that was presented while this one was not yet visible.
    if (presented_ && !presented_->visible_)
        presented_->beginAppearance(animated);
}

void ViewController::beginAppearance(bool animated)
{
    if (visible_)
        return;
    view();
    callWillAppear(animated);
    callDidAppear(animated);
}

// Unwinds from the top: the presented controller goes first, then this one's will-disappear, the
// children, and finally its did-disappear.
void ViewController::endDisappearance(bool animated)
{
    if (!visible_)
        return;
    if (presented_)
        presented_->endDisappearance(animated);
    viewWillDisappear(animated);
    for (auto* child : visibleChildren())
        child->endDisappearance(animated);
    visible_ = false;
    viewDidDisappear(animated);
}

void ViewController::present(std::shared_ptr<ViewController> controller, bool animated, std::function<void()> completion)
{
    // While something is already presented, the request is dropped and its completion is not
    // called.
    if (!controller || presented_)
        return;
    auto* window = view()->window();
    presented_ = std::move(controller);
    presented_->presenter_ = this;
    if (window) {
        auto& shown = presented_->view();
        shown->setFrame(window->bounds());
        window->addSubview(shown);
    }
    if (visible_)
        presented_->beginAppearance(animated);
    if (completion)
        completion();
}

void ViewController::dismiss(bool animated, std::function<void()> completion)
{
    // Called on the presented controller, it asks its presenter.
    if (!presented_ && presenter_) {
        presenter_->dismiss(animated, std::move(completion));
        return;
    }
    if (!presented_)
        return;
    // Emptying `presented_` first lets a disappearance callback present something else, while
    // `gone` keeps the old controller alive until the end.
    auto gone = std::move(presented_);
    gone->endDisappearance(animated);
    gone->view()->removeFromSuperview();
    gone->presenter_ = nullptr;
    if (completion)
        completion();
}

}  // namespace simkit
