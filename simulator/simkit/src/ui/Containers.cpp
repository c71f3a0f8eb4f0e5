/*
 * Container controllers that place a child's view, or a given view, inside their own. Navigation
 * treats its children as a stack with the last on top, and the tab bar shows the child at
 * selected_. Both make a change in the same order: end the outgoing controller's appearance,
 * update the children or index, swap the view, begin the incoming one's appearance. The appearance
 * calls are made only while the container itself is appearing. Until loadView has built content_,
 * showTop and showSelected do nothing, so children can be added or selected earlier.
 */
#include "simkit/Containers.h"

#include "simkit/Scene.h"

namespace simkit {

// ---- NavigationController

std::shared_ptr<NavigationController> NavigationController::create(std::shared_ptr<ViewController> root)
{
    auto nav = std::make_shared<NavigationController>();
    if (root)
        nav->addChild(std::move(root));
    return nav;
}

std::shared_ptr<ViewController> NavigationController::topViewController() const
{
    return children().empty() ? nullptr : children().back();
}

void NavigationController::loadView()
{
    Rect frame = Screen::main().bounds;
    auto root = View::create(frame);
    root->setBackgroundColor(Color::white());
    double top = Screen::main().safeAreaInsets.top;

    // The bar reaches the top edge of the screen and fills the safe area, while its title and
    // button start below that inset.
    bar_ = View::create({0, 0, frame.width(), top + kBarHeight});
    bar_->setBackgroundColor(Color {0.97, 0.97, 0.97, 1});
    bar_->setAutoresizingMask(View::kFlexibleWidth);
    // A margin of 60 on both sides keeps the title centred: a width of 400 leaves a label from 60
    // to 340.
    titleLabel_ = Label::create({}, {60, top, frame.width() - 120, kBarHeight});
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setFont({17, Font::Weight::Semibold});
    titleLabel_->setAccessibilityTraits(traits::kHeader);
    backButton_ = Button::create("Back", {8, top, 80, kBarHeight});
    // Capturing a shared pointer to the controller would form a cycle, since the controller holds
    // the button.
    backButton_->addAction(events::kTouchUpInside, [this](Control&) { popViewController(true); });
    // The back button is not added here; showTop does that according to the depth of the stack.
    bar_->addSubview(titleLabel_);

    content_ = View::create({0, top + kBarHeight, frame.width(), frame.height() - top - kBarHeight});
    content_->setAutoresizingMask(View::kFlexibleWidth | View::kFlexibleHeight);
    root->addSubview(content_);
    root->addSubview(bar_);
    setView(root);
    // Comes last because it uses content_, the title label and the back button.
    showTop();
}

std::vector<ViewController*> NavigationController::visibleChildren() const
{
    auto top = topViewController();
    if (!top)
        return {};
    return {top.get()};
}

void NavigationController::showTop()
{
    if (!content_)
        return;
    // Walks a copy, because removing a view changes the list of subviews.
    for (auto& child : std::vector(content_->subviews()))
        child->removeFromSuperview();
    auto top = topViewController();
    // A root screen has no way back: the button leaves the bar rather than hiding in it, so
    // nothing reading the view tree finds a way back that is not there.
    if (children().size() < 2)
        backButton_->removeFromSuperview();
    else if (!backButton_->superview())
        bar_->addSubview(backButton_);
    // A controller without a title clears the text left by the previous one.
    titleLabel_->setText(top && top->title() ? *top->title() : std::string());
    if (!top)
        return;
    auto& view = top->view();
    // The view may have been laid out for another size, so it takes the current content area
    // before its mask follows later changes.
    view->setFrame(content_->bounds());
    view->setAutoresizingMask(View::kFlexibleWidth | View::kFlexibleHeight);
    content_->addSubview(view);
}

void NavigationController::pushViewController(std::shared_ptr<ViewController> controller, bool animated)
{
    if (!controller)
        return;
    // Must be read before addChild, after which the new controller is the top one.
    auto previous = topViewController();
    if (previous && isAppearing())
        previous->endDisappearance(animated);
    addChild(controller);
    // The new view is in the tree before its controller is told that it appears.
    showTop();
    if (isAppearing())
        controller->beginAppearance(animated);
}

std::shared_ptr<ViewController> NavigationController::popViewController(bool animated)
{
    // The root cannot be popped, so the caller gets null when there is nothing to go back to.
    if (children().size() < 2)
        return nullptr;
    // This shared pointer keeps the controller alive after it leaves its parent, up to the return.
    auto top = topViewController();
    if (isAppearing())
        top->endDisappearance(animated);
    top->removeFromParent();
    showTop();
    // The top is asked for again because it is now the controller that was underneath.
    if (isAppearing())
        topViewController()->beginAppearance(animated);
    return top;
}

void NavigationController::popToRootViewController(bool animated)
{
    // Pops one level at a time, so while the container is appearing, each screen in between begins
    // and ends its appearance on the way to the root.
    while (children().size() > 1)
        popViewController(animated);
}

// ---- TabBarController

std::shared_ptr<TabBarController> TabBarController::create(std::vector<std::shared_ptr<ViewController>> tabs)
{
    auto controller = std::make_shared<TabBarController>();
    for (auto& tab : tabs)
        controller->addChild(std::move(tab));
    return controller;
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const
{
    // Also covers a tab bar without children, where no index is valid.
    if (selected_ < 0 || selected_ >= static_cast<long>(children().size()))
        return nullptr;
    return children()[static_cast<std::size_t>(selected_)];
}

void TabBarController::loadView()
{
    Rect frame = Screen::main().bounds;
    double bottom = Screen::main().safeAreaInsets.bottom;
    auto root = View::create(frame);
    root->setBackgroundColor(Color::white());
    // The content stops where the bar begins: with a height of 800, a bar of 50 and a bottom inset
    // of 30 it is 720 high.
    content_ = View::create({0, 0, frame.width(), frame.height() - kBarHeight - bottom});
    content_->setAutoresizingMask(View::kFlexibleWidth | View::kFlexibleHeight);
    bar_ = View::create({0, frame.height() - kBarHeight - bottom, frame.width(), kBarHeight + bottom});
    bar_->setBackgroundColor(Color {0.97, 0.97, 0.97, 1});
    bar_->setAccessibilityTraits(traits::kTabBar);
    bar_->setAutoresizingMask(View::kFlexibleWidth | View::kFlexibleTopMargin);
    // Four tabs on a width of 400 get 100 each, starting at 0, 100, 200 and 300. The test avoids
    // dividing by zero when there are no children.
    double width = children().empty() ? frame.width() : frame.width() / static_cast<double>(children().size());
    // tabButtons_ gets the order of the children, which lets showSelected compare a button's
    // position with selected_.
    for (std::size_t i = 0; i < children().size(); ++i) {
        auto title = children()[i]->title().value_or("Tab " + std::to_string(i + 1));
        auto button = Button::create(title, {width * static_cast<double>(i), 0, width, kBarHeight});
        button->setFont({11, Font::Weight::Medium});
        button->addAction(events::kTouchUpInside, [this, i](Control&) { setSelectedIndex(static_cast<long>(i)); });
        bar_->addSubview(button);
        tabButtons_.push_back(std::move(button));
    }
    root->addSubview(content_);
    root->addSubview(bar_);
    setView(root);
    showSelected();
}

std::vector<ViewController*> TabBarController::visibleChildren() const
{
    auto shown = selectedViewController();
    if (!shown)
        return {};
    return {shown.get()};
}

void TabBarController::setSelectedIndex(long index)
{
    // Choosing the current tab again does nothing, so its controller gets no second round of
    // appearance calls.
    if (index < 0 || index >= static_cast<long>(children().size()) || index == selected_)
        return;
    // Read before selected_ changes, or it would be the incoming controller.
    auto previous = selectedViewController();
    if (previous && isAppearing())
        previous->endDisappearance(false);
    selected_ = index;
    showSelected();
    // Needs no null test, as the range check above has proved the index.
    if (isAppearing())
        selectedViewController()->beginAppearance(false);
}

void TabBarController::showSelected()
{
    if (!content_)
        return;
    for (auto& child : std::vector(content_->subviews()))
        child->removeFromSuperview();
    for (std::size_t i = 0; i < tabButtons_.size(); ++i)
        tabButtons_[i]->setSelected(static_cast<long>(i) == selected_);
    auto shown = selectedViewController();
    if (!shown)
        return;
    auto& view = shown->view();
    view->setFrame(content_->bounds());
    view->setAutoresizingMask(View::kFlexibleWidth | View::kFlexibleHeight);
    content_->addSubview(view);
}

// ---- HostingController

std::shared_ptr<HostingController> HostingController::create(std::string hostedTypeName, std::shared_ptr<View> rootView)
{
    return std::make_shared<HostingController>(std::move(hostedTypeName), std::move(rootView));
}

HostingController::HostingController(std::string hostedTypeName, std::shared_ptr<View> rootView)
    : hostedTypeName_(std::move(hostedTypeName))
    , rootView_(std::move(rootView))
{
}

void HostingController::loadView()
{
    // The base class runs first so that view() is there to receive the hosted view. Without a
    // hosted view, that plain view is the result.
    ViewController::loadView();
    if (rootView_) {
        rootView_->setFrame(view()->bounds());
        rootView_->setAutoresizingMask(View::kFlexibleWidth | View::kFlexibleHeight);
        view()->addSubview(rootView_);
    }
}

}  // namespace simkit
