#pragma once

#include "simkit/RunLoop.h"

#include <functional>
#include <memory>

namespace simkit {

// Calls back once per display refresh (60 Hz) on the run loop it was added to, with the
// refresh's timestamp in seconds of that loop's clock.
class DisplayLink : public std::enable_shared_from_this<DisplayLink> {
public:
    static constexpr double kFramesPerSecond = 60;

    static std::shared_ptr<DisplayLink> create(std::function<void(DisplayLink&)> callback);
    ~DisplayLink();

    // Starts the callbacks on `loop`; a second call does nothing.
    void addToRunLoop(RunLoop& loop);
    // Stops the callbacks for good.
    void invalidate();
    bool isPaused() const { return paused_; }
    void setPaused(bool paused) { paused_ = paused; }

    double timestamp() const { return timestamp_; }
    double targetTimestamp() const { return timestamp_ + duration(); }
    double duration() const { return 1.0 / kFramesPerSecond; }

private:
    void tick();

    std::function<void(DisplayLink&)> callback_;
    RunLoop* loop_ = nullptr;
    TimerId timer_ = 0;
    bool paused_ = false;
    double timestamp_ = 0;
};

}  // namespace simkit
