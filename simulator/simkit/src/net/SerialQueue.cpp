#include "simkit/net/SerialQueue.h"

namespace simkit::net {

std::shared_ptr<SerialQueue> SerialQueue::create(std::string label)
{
    return std::make_shared<SerialQueue>(std::move(label));
}

SerialQueue::SerialQueue(std::string label)
    : label_(std::move(label))
    , thread_([this] { run(); })
{
}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    // NOTE: the last reference can go away inside the queue's own work (a completion that
    // drops its session); the thread then finishes the remaining work on its own.
    if (isCurrentThread())
        thread_.detach();
    else
        thread_.join();
}

void SerialQueue::post(std::function<void()> work)
{
    {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    wake_.notify_one();
}

void SerialQueue::run()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !work_.empty(); });
        if (work_.empty())
            return;
        auto work = std::move(work_.front());
        work_.pop_front();
        lock.unlock();
        work();
        work = nullptr;
        lock.lock();
    }
}

}  // namespace simkit::net
