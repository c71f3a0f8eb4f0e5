#include "core/canvas/ScreenMirror.h"

namespace varnel {

FrameSource::Grabbed FrameSource::grabNew(const MirroredDevice& device, const std::string* shown) const {
    auto bytes = std::make_shared<const std::string>(capture(device));
    if (bytes->size() <= kMinFrameBytes || (shown && *shown == *bytes)) return {};
    auto frame = decode(*bytes);
    if (!frame) return {};
    return {std::move(frame), std::move(bytes)};
}

ScreenMirror::ScreenMirror(Executor& executor, Worker& worker, FrameSource source, std::chrono::milliseconds interval)
    : executor_(executor), worker_(worker), source_(std::move(source)), interval_(interval) {}

ScreenMirror::~ScreenMirror() {
    *alive_ = false;
    stopTimer();
}

void ScreenMirror::setDevice(const std::optional<MirroredDevice>& device) {
    if (device == device_) return;
    device_ = device;
    generation_.invalidate();
    // The previous device's capture may still run; its result is dropped by generation.
    inFlight_ = false;
    setFrame(nullptr);
    restart();
}

void ScreenMirror::addViewer() {
    if (++viewers_ == 1) restart();
}

void ScreenMirror::removeViewer() {
    if (viewers_ == 0) return;
    if (--viewers_ == 0) stopTimer();
}

void ScreenMirror::restart() {
    stopTimer();
    if (!device_ || viewers_ == 0) return;
    tick();
    timer_ = executor_.startRepeating(interval_, [this, alive = alive_] {
        if (*alive) tick();
    });
}

void ScreenMirror::stopTimer() {
    if (timer_) executor_.cancel(*timer_);
    timer_.reset();
}

void ScreenMirror::tick() {
    if (!device_ || inFlight_) return;
    inFlight_ = true;
    runInBackground(
        worker_, executor_,
        [source = source_, device = *device_, shown = frameBytes_] { return source.grabNew(device, shown.get()); },
        [this, alive = alive_, ticket = generation_.current()](FrameSource::Grabbed grabbed) {
            if (!*alive || !generation_.isCurrent(ticket)) return;
            inFlight_ = false;
            if (grabbed.frame) setFrame(std::move(grabbed.frame), std::move(grabbed.bytes));
        });
}

void ScreenMirror::setFrame(FramePtr frame, std::shared_ptr<const std::string> bytes) {
    if (!frame && !frame_) return;
    frame_ = std::move(frame);
    frameBytes_ = std::move(bytes);
    ++frameSerial_;
    frameChanged.emit();
}

}  // namespace varnel
