/*
 * Captures a device's screen on the worker at an interval and keeps the latest decoded frame for
 * the views. tick and decodeAgain share inFlight_, so one job for the current device runs at a
 * time; their frames go through took, which shows them or has them decoded again if the views'
 * size changed. Background results first check the lifetime and their generation ticket, so work
 * that outlived the mirror or a device switch is dropped.
 */
#include "core/canvas/ScreenMirror.h"

#include <algorithm>

namespace varnel {

PixelSize coverSize(PixelSize captured, PixelSize shownAt) {
    if (shownAt.empty() || captured.empty()) return captured;
    // In whole numbers: the side whose scale is larger decides, the other rounded up.
    std::int64_t cw = captured.width, ch = captured.height, sw = shownAt.width, sh = shownAt.height;
    // Cross products compare the two scales without dividing. For 1200 x 2400 captured and 300 x
    // 500 shown, 720000 >= 600000, so the width decides and the result is 300 x 600.
    if (sw * ch >= sh * cw) {
        if (sw >= cw) return captured;
        return {shownAt.width, int((ch * sw + cw - 1) / cw)};
    }
    if (sh >= ch) return captured;
    return {int((cw * sh + ch - 1) / ch), shownAt.height};
}

FrameSource::Grabbed FrameSource::grabNew(const MirroredDevice& device, const std::string* shown,
                                          PixelSize shownAt) const {
    auto bytes = std::make_shared<const std::string>(capture(device));
    if (bytes->size() <= kMinFrameBytes || (shown && *shown == *bytes)) return {};
    return decodeFor(std::move(bytes), shownAt);
}

FrameSource::Grabbed FrameSource::decodeFor(std::shared_ptr<const std::string> bytes, PixelSize shownAt) const {
    auto frame = decode(*bytes, shownAt);
    if (!frame) return {};
    return {std::move(frame), std::move(bytes), shownAt};
}

ScreenMirror::ScreenMirror(Executor& executor, Worker& worker, FrameSource source, std::chrono::milliseconds interval)
    : executor_(executor), worker_(worker), source_(std::move(source)), interval_(interval) {}

ScreenMirror::~ScreenMirror() {
    // Ended first, so a callback that still arrives finds its guard false and leaves the members
    // alone.
    lifetime_.end();
    stopTimer();
}

void ScreenMirror::setDevice(const std::optional<MirroredDevice>& device) {
    if (device == device_) return;
    device_ = device;
    // Must come before restart: its tick takes a ticket of the new generation, and with inFlight_
    // cleared it need not wait for the old capture.
    generation_.invalidate();
    // The previous device's capture may still run; its result is dropped by generation.
    inFlight_ = false;
    setFrame({});
    restart();
}

ScreenMirror::ViewerId ScreenMirror::addViewer(PixelSize shownAt) {
    auto viewer = nextViewer_++;
    viewers_[viewer] = shownAt;
    if (viewers_.size() == 1) restart();
    else fitToViews();
    return viewer;
}

void ScreenMirror::resizeViewer(ViewerId viewer, PixelSize shownAt) {
    auto found = viewers_.find(viewer);
    if (found == viewers_.end() || found->second == shownAt) return;
    found->second = shownAt;
    fitToViews();
}

void ScreenMirror::removeViewer(ViewerId viewer) {
    if (!viewers_.erase(viewer)) return;
    if (viewers_.empty()) stopTimer();
    else fitToViews();
}

PixelSize ScreenMirror::shownAt() const {
    PixelSize largest;
    // Width and height are taken separately: views of 300 x 400 and 200 x 600 give 300 x 600.
    for (const auto& [viewer, size] : viewers_)
        if (!size.empty()) largest = {std::max(largest.width, size.width), std::max(largest.height, size.height)};
    return largest;
}

void ScreenMirror::restart() {
    stopTimer();
    if (!device_ || viewers_.empty()) return;
    tick();
    timer_ = executor_.startRepeating(interval_, [this, alive = lifetime_.guard()] {
        if (alive) tick();
    });
}

void ScreenMirror::stopTimer() {
    if (timer_) executor_.cancel(*timer_);
    timer_.reset();
}

void ScreenMirror::tick() {
    if (!device_ || inFlight_) return;
    inFlight_ = true;
    // The job gets copies, so the worker reads no member; the shared pointer keeps the old bytes
    // alive even if setFrame replaces them meanwhile.
    runInBackground(
        worker_, executor_,
        [source = source_, device = *device_, shown = frameBytes_, size = shownAt()] {
            return source.grabNew(device, shown.get(), size);
        },
        [this, alive = lifetime_.guard(), ticket = generation_.current()](FrameSource::Grabbed grabbed) {
            // A dropped result leaves inFlight_ alone, since the flag may by now belong to the new
            // device's capture.
            if (alive && generation_.isCurrent(ticket)) took(std::move(grabbed));
        });
}

void ScreenMirror::decodeAgain(std::shared_ptr<const std::string> bytes) {
    inFlight_ = true;
    runInBackground(
        worker_, executor_,
        [source = source_, bytes = std::move(bytes), size = shownAt()] { return source.decodeFor(bytes, size); },
        [this, alive = lifetime_.guard(), ticket = generation_.current()](FrameSource::Grabbed grabbed) {
            if (!alive || !generation_.isCurrent(ticket)) return;
            // Bytes that no longer decode are not tried again.
            if (grabbed.frame) took(std::move(grabbed));
            else inFlight_ = false;
        });
}

void ScreenMirror::took(FrameSource::Grabbed grabbed) {
    inFlight_ = false;
    // No new frame, but a view may have been resized during the capture, when fitToViews held
    // back.
    if (!grabbed.frame) return fitToViews();
    // The views changed size while it was decoded: decoded again before it shows.
    if (!viewers_.empty() && grabbed.shownAt != shownAt()) return decodeAgain(std::move(grabbed.bytes));
    setFrame(std::move(grabbed));
}

void ScreenMirror::fitToViews() {
    if (inFlight_ || !frameBytes_ || viewers_.empty() || frameShownAt_ == shownAt()) return;
    decodeAgain(frameBytes_);
}

void ScreenMirror::setFrame(FrameSource::Grabbed grabbed) {
    // Clearing a mirror that is already empty emits nothing.
    if (!grabbed.frame && !frame_) return;
    frame_ = std::move(grabbed.frame);
    frameBytes_ = std::move(grabbed.bytes);
    frameShownAt_ = grabbed.shownAt;
    ++frameSerial_;
    frameChanged.emit();
}

}  // namespace varnel
