#pragma once

// A notice that many changes in a row give at most twice: the first `post()` calls at
// once, as a single change always did; those that follow until the events already waiting
// are handled give one call after them. A burst of feed items then costs the views one or
// two updates, not one per item. Lives on the GUI thread.

#include <QTimer>

#include <functional>
#include <utility>

class CoalescedNotice {
public:
    explicit CoalescedNotice(std::function<void()> notify)
        : notify_(std::move(notify))
    {
        timer_.setSingleShot(true);
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!std::exchange(pending_, false)) return;
            timer_.start();
            notify_();
        });
    }
    void post()
    {
        if (timer_.isActive()) {
            pending_ = true;
            return;
        }
        timer_.start();
        notify_();
    }

private:
    std::function<void()> notify_;
    QTimer timer_;
    bool pending_ = false;
};
