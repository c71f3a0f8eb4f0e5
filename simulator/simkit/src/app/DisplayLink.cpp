/*
 * Calls back once per frame from a repeating run loop timer. The timer holds the link weakly, so
 * dropping the last reference destroys the link, which cancels the timer.
 */
#include "simkit/DisplayLink.h"

#include <chrono>

namespace simkit {

std::shared_ptr<DisplayLink> DisplayLink::create(std::function<void(DisplayLink&)> callback)
{
    auto link = std::make_shared<DisplayLink>();
    link->callback_ = std::move(callback);
    return link;
}

DisplayLink::~DisplayLink()
{
    invalidate();
}

void DisplayLink::addToRunLoop(RunLoop& loop)
{
    // The first loop stays for good: loop_ is not cleared by invalidate(), so an invalidated link
    // cannot be started again.
    if (loop_)
        return;
    loop_ = &loop;
    std::weak_ptr<DisplayLink> weak = weak_from_this();
    auto frame = std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(1.0 / kFramesPerSecond));
    timer_ = loop.addTimer(frame, TimerRepeat::Repeating, [weak] {
        if (auto link = weak.lock())
            link->tick();
    });
}

void DisplayLink::invalidate()
{
    if (loop_ && timer_)
        loop_->cancelTimer(timer_);
    timer_ = 0;
    callback_ = nullptr;
}

void DisplayLink::tick()
{
    if (paused_ || !callback_ || !loop_)
        return;
    timestamp_ = loop_->clock().seconds();
    auto keepAlive = shared_from_this();
    callback_(*this);
}

}  // namespace simkit
