#pragma once

// The live mirror of one device's screen: a capture at once, then one every three seconds
// while a view shows it. At most one capture of the device is in flight (a tick that finds
// one running is skipped); each result carries the device and a generation, so after a
// switch the previous device's frame never shows. A capture that gives 1000 bytes or fewer,
// or bytes that do not decode, keeps the last good frame. A capture that gives the bytes of
// the frame shown is neither decoded nor shown again: a still screen costs no drawing.
// Frames are decoded at the size the views show them, not as captured (a phone's screen is
// many times a preview's); a view resized has the frame decoded again from its bytes, and a
// frame decoded for a size no view has any more is decoded again before it shows.

#include "core/platform/Executor.h"
#include "core/platform/Generation.h"
#include "core/platform/Lifetime.h"
#include "core/platform/Signal.h"
#include "core/platform/Worker.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace varnel {

// A decoded image, opaque to the core: the views keep their own image type in it.
class DecodedFrame {
public:
    virtual ~DecodedFrame() = default;
};
using FramePtr = std::shared_ptr<const DecodedFrame>;

// A frame counts only above this many bytes.
inline constexpr std::size_t kMinFrameBytes = 1000;

struct MirroredDevice {
    std::string id;
    bool isAndroid = false;
    bool operator==(const MirroredDevice&) const = default;
};

// A size in device pixels; empty: none asked for.
struct PixelSize {
    int width = 0;
    int height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    bool operator==(const PixelSize&) const = default;
};

// The size to decode an image of `captured` size at for views `shownAt` big: scaled down,
// its aspect kept, until it just covers them (the views crop it to fill), never up; as
// captured when `shownAt` is empty.
PixelSize coverSize(PixelSize captured, PixelSize shownAt);

// Blocking, run on a worker: one capture's bytes, then their decoding at coverSize for
// `shownAt` (none: not an image).
struct FrameSource {
    std::function<std::string(const MirroredDevice&)> capture;
    std::function<FramePtr(std::string_view bytes, PixelSize shownAt)> decode;

    struct Grabbed {
        FramePtr frame;
        std::shared_ptr<const std::string> bytes;  // what it was decoded from
        PixelSize shownAt;                         // what it was decoded for
    };
    // Capture then decode, with the byte floor between; bytes equal to `shown` give nothing.
    Grabbed grabNew(const MirroredDevice& device, const std::string* shown, PixelSize shownAt) const;
    Grabbed decodeFor(std::shared_ptr<const std::string> bytes, PixelSize shownAt) const;
    FramePtr grab(const MirroredDevice& device, PixelSize shownAt = {}) const {
        return grabNew(device, nullptr, shownAt).frame;
    }
};

class ScreenMirror {
public:
    ScreenMirror(Executor& executor, Worker& worker, FrameSource source,
                 std::chrono::milliseconds interval = std::chrono::milliseconds(3000));
    ~ScreenMirror();
    ScreenMirror(const ScreenMirror&) = delete;
    ScreenMirror& operator=(const ScreenMirror&) = delete;

    // The device to mirror (none: no device). Another device clears the frame and, while
    // shown, captures at once.
    void setDevice(const std::optional<MirroredDevice>& device);
    // Views showing the mirror, each `shownAt` big; it captures only while at least one does.
    using ViewerId = std::uint64_t;
    ViewerId addViewer(PixelSize shownAt = {});
    void resizeViewer(ViewerId viewer, PixelSize shownAt);
    void removeViewer(ViewerId viewer);
    // What frames are decoded for: the largest width and height of the views.
    PixelSize shownAt() const;

    const std::optional<MirroredDevice>& device() const { return device_; }
    const FramePtr& frame() const { return frame_; }
    // Grows with every frame shown or cleared.
    std::uint64_t frameSerial() const { return frameSerial_; }
    bool isCapturing() const { return timer_.has_value(); }

    Signal<> frameChanged;

private:
    void restart();
    void stopTimer();
    void tick();
    // Decodes the bytes again for the views' size (the worker's result then goes to `took`).
    void decodeAgain(std::shared_ptr<const std::string> bytes);
    void took(FrameSource::Grabbed grabbed);
    void fitToViews();
    void setFrame(FrameSource::Grabbed grabbed);

    Executor& executor_;
    Worker& worker_;
    FrameSource source_;
    std::chrono::milliseconds interval_;
    std::optional<MirroredDevice> device_;
    FramePtr frame_;
    std::shared_ptr<const std::string> frameBytes_;
    PixelSize frameShownAt_;
    std::uint64_t frameSerial_ = 0;
    Generation generation_;
    bool inFlight_ = false;
    std::map<ViewerId, PixelSize> viewers_;
    ViewerId nextViewer_ = 1;
    std::optional<TimerId> timer_;
    Lifetime lifetime_;
};

}  // namespace varnel
