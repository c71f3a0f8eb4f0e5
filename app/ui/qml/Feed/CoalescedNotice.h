#pragma once

// A notice that many changes in a row give at most once a frame: the first `post()` calls at
// once, as a single change always did; those that follow within the frame (16 ms) give one
// call at its end. A burst of feed items then costs the views an update a frame, not one per
// item or per batch that reaches the event loop. Lives on the GUI thread.

#include <QTimer>

#include <functional>
#include <utility>

class CoalescedNotice {
public:
    explicit CoalescedNotice(std::function<void()> notify)
        : notify_(std::move(notify))
    {
        timer_.setSingleShot(true);
        timer_.setInterval(kFrame);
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
    static constexpr int kFrame = 16;  // ms

    std::function<void()> notify_;
    QTimer timer_;
    bool pending_ = false;
};
