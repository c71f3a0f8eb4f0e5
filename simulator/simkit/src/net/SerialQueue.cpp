/*
 * Runs posted work one item at a time, in order, on a thread of its own. The thread shares
 * ownership of the state, so it can outlive the queue object; destruction lets it drain the
 * remaining work before it ends.
 */
#include "simkit/net/SerialQueue.h"

namespace simkit::net {

std::shared_ptr<SerialQueue> SerialQueue::create(std::string label)
{
    return std::make_shared<SerialQueue>(std::move(label));
}

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label))
    , thread_([state = state_] { run(state); })
    , threadId_(thread_.get_id())
{
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_one();
    // The last reference may be dropped by work running on this very thread, which cannot join
    // itself.
    if (isCurrentThread())
        thread_.detach();  // finishes the remaining work on its own, then ends
    else
        thread_.join();
}

void SerialQueue::post(std::function<void()> work)
{
    {
        std::lock_guard lock(state_->mutex);
        state_->work.push_back(std::move(work));
    }
    state_->wake.notify_one();
}

void SerialQueue::run(const std::shared_ptr<State>& state)
{
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] { return state->stopping || !state->work.empty(); });
        // Reached with no work only when stopping, so everything queued earlier has run.
        if (state->work.empty())
            return;
        auto work = std::move(state->work.front());
        state->work.pop_front();
        // Released so the work can itself post here.
        lock.unlock();
        work();
        // Destroys the work's captures while unlocked, since their destructors may post too.
        work = nullptr;
        lock.lock();
    }
}

}  // namespace simkit::net
