#include "core/canvas/ScreenMirror.h"

#include "varnel/testing/ManualExecutor.h"
#include "varnel/testing/ManualWorker.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace varnel {
namespace {

using namespace std::chrono_literals;

struct TestFrame final : DecodedFrame {
    TestFrame(std::string b, PixelSize size) : bytes(std::move(b)), shownAt(size) {}
    std::string bytes;
    PixelSize shownAt;
};

std::string bytesOf(const FramePtr& frame) {
    auto test = std::dynamic_pointer_cast<const TestFrame>(frame);
    return test ? test->bytes : std::string();
}

PixelSize sizeOf(const FramePtr& frame) {
    auto test = std::dynamic_pointer_cast<const TestFrame>(frame);
    return test ? test->shownAt : PixelSize{-1, -1};
}

class ScreenMirrorTest : public ::testing::Test {
protected:
    FrameSource source() {
        return {[this](const MirroredDevice& device) {
                    captures.push_back(device.id);
                    auto answer = answers.find(device.id);
                    return answer == answers.end() ? std::string() : answer->second;
                },
                [this](std::string_view bytes, PixelSize shownAt) -> FramePtr {
                    ++decodes;
                    // "not an image" stands for bytes that do not decode.
                    if (bytes.starts_with("not an image")) return nullptr;
                    return std::make_shared<TestFrame>(std::string(bytes), shownAt);
                }};
    }
    static std::string frame(char fill, std::size_t size = 1001) { return std::string(size, fill); }

    ManualExecutor executor;
    ManualWorker worker;
    std::vector<std::string> captures;
    int decodes = 0;
    std::map<std::string, std::string> answers;
    ScreenMirror mirror{executor, worker, source()};
};

constexpr char kSim[] = "SIM";
constexpr char kEmu[] = "emulator-5554";

TEST_F(ScreenMirrorTest, CapturesAtOnceThenOncePerTickWhileShown) {
    answers[kSim] = frame('a');
    mirror.setDevice(MirroredDevice{kSim, false});
    EXPECT_EQ(worker.pendingCount(), 0u);  // nothing while no view shows it
    auto viewer = mirror.addViewer();
    EXPECT_EQ(worker.runPending(), 1u);
    executor.runPending();
    EXPECT_EQ(bytesOf(mirror.frame()), frame('a'));
    executor.advance(2999ms);
    EXPECT_EQ(worker.runPending(), 0u);
    executor.advance(1ms);
    EXPECT_EQ(worker.runPending(), 1u);
    executor.runPending();
    executor.advance(3000ms);
    EXPECT_EQ(worker.runPending(), 1u);
    EXPECT_EQ(captures.size(), 3u);
    mirror.removeViewer(viewer);
    executor.runPending();
    executor.advance(9000ms);
    EXPECT_EQ(worker.runPending(), 0u);
    EXPECT_FALSE(mirror.isCapturing());
}

TEST_F(ScreenMirrorTest, ABusyTickIsSkipped) {
    answers[kSim] = frame('a');
    mirror.setDevice(MirroredDevice{kSim, false});
    mirror.addViewer();
    // The first capture has not come back: ticks start no second one.
    executor.advance(9000ms);
    EXPECT_EQ(worker.pendingCount(), 1u);
    worker.runPending();
    executor.runPending();
    executor.advance(3000ms);
    EXPECT_EQ(worker.pendingCount(), 1u);
}

TEST_F(ScreenMirrorTest, OnlyFramesAbove1000BytesThatDecodeAreShownAndTheLastGoodOneStays) {
    mirror.setDevice(MirroredDevice{kSim, false});
    mirror.addViewer();
    answers[kSim] = frame('a');
    worker.runPending();
    executor.runPending();
    ASSERT_EQ(bytesOf(mirror.frame()), frame('a'));
    for (const auto& bad : {frame('b', 1000), std::string(), "not an image" + frame('c')}) {
        answers[kSim] = bad;
        executor.advance(3000ms);
        worker.runPending();
        executor.runPending();
        EXPECT_EQ(bytesOf(mirror.frame()), frame('a'));
    }
}

// A still screen gives the same bytes tick after tick: they are not decoded again and the
// views are not told, so an idle window draws nothing; a change shows at once.
TEST_F(ScreenMirrorTest, AStillScreenIsNeitherDecodedNorShownAgain) {
    answers[kSim] = frame('a');
    mirror.setDevice(MirroredDevice{kSim, false});
    mirror.addViewer();
    worker.runPending();
    executor.runPending();
    auto serial = mirror.frameSerial();
    for (int tick = 0; tick < 3; ++tick) {
        executor.advance(3000ms);
        worker.runPending();
        executor.runPending();
    }
    EXPECT_EQ(decodes, 1);
    EXPECT_EQ(mirror.frameSerial(), serial);
    answers[kSim] = frame('b');
    executor.advance(3000ms);
    worker.runPending();
    executor.runPending();
    EXPECT_EQ(bytesOf(mirror.frame()), frame('b'));
    EXPECT_EQ(mirror.frameSerial(), serial + 1);
    // After a switch away and back, the same bytes show again.
    mirror.setDevice(std::nullopt);
    mirror.setDevice(MirroredDevice{kSim, false});
    worker.runPending();
    executor.runPending();
    EXPECT_EQ(bytesOf(mirror.frame()), frame('b'));
}

TEST_F(ScreenMirrorTest, ASwitchWithACaptureInFlightNeverShowsThePreviousDevice) {
    answers[kSim] = frame('s');
    answers[kEmu] = frame('e');
    mirror.addViewer();
    mirror.setDevice(MirroredDevice{kSim, false});
    worker.runPending();
    executor.runPending();
    ASSERT_EQ(bytesOf(mirror.frame()), frame('s'));
    executor.advance(3000ms);  // a capture of the simulator is in flight
    ASSERT_EQ(worker.pendingCount(), 1u);
    mirror.setDevice(MirroredDevice{kEmu, true});
    // Cleared at once, and the new device is captured at once.
    EXPECT_FALSE(mirror.frame());
    EXPECT_EQ(worker.pendingCount(), 2u);
    worker.runPending();
    executor.runPending();
    EXPECT_EQ(bytesOf(mirror.frame()), frame('e'));
    EXPECT_EQ(captures, (std::vector<std::string>{kSim, kSim, kEmu}));
    // No device: no frame, no capture.
    mirror.setDevice(std::nullopt);
    EXPECT_FALSE(mirror.frame());
    executor.advance(9000ms);
    EXPECT_EQ(worker.pendingCount(), 0u);
}

TEST(CoverSizeTest, ScalesDownToCoverTheViewsKeepingTheAspect) {
    struct Case {
        PixelSize captured, shownAt, expected;
    };
    const Case cases[] = {
        {{1179, 2556}, {}, {1179, 2556}},           // no size asked: as captured
        {{1179, 2556}, {230, 498}, {230, 499}},     // the width decides, the height rounded up
        {{1179, 2556}, {300, 498}, {300, 651}},     // a wider view: the width decides
        {{1179, 2556}, {230, 600}, {277, 600}},     // a taller view: the height decides
        {{1179, 2556}, {2000, 4000}, {1179, 2556}}, // never scaled up
        {{0, 0}, {230, 498}, {0, 0}},
    };
    for (const auto& c : cases) {
        auto size = coverSize(c.captured, c.shownAt);
        EXPECT_EQ(size, c.expected) << c.shownAt.width << "x" << c.shownAt.height << " gave " << size.width << "x"
                                    << size.height;
    }
}

// The frame is decoded for the largest of its views; a view resized, added or gone decodes
// the bytes shown again without a capture, and a frame whose views changed size while it was
// decoded is decoded again before it shows.
TEST_F(ScreenMirrorTest, FramesAreDecodedForTheSizeTheViewsShowThem) {
    answers[kSim] = frame('a');
    mirror.setDevice(MirroredDevice{kSim, false});
    auto small = mirror.addViewer({230, 498});
    worker.runPending();
    executor.runPending();
    EXPECT_EQ(sizeOf(mirror.frame()), (PixelSize{230, 498}));

    auto wide = mirror.addViewer({300, 400});
    EXPECT_EQ(mirror.shownAt(), (PixelSize{300, 498}));
    EXPECT_EQ(worker.runPending(), 1u);
    executor.runPending();
    EXPECT_EQ(sizeOf(mirror.frame()), (PixelSize{300, 498}));
    mirror.removeViewer(wide);
    worker.runPending();
    executor.runPending();
    EXPECT_EQ(sizeOf(mirror.frame()), (PixelSize{230, 498}));
    mirror.resizeViewer(small, {230, 498});  // the same size: nothing to do
    EXPECT_EQ(worker.pendingCount(), 0u);
    EXPECT_EQ(captures.size(), 1u);
    EXPECT_EQ(decodes, 3);

    // Resized while a capture of new bytes is decoded: they show only at the new size.
    answers[kSim] = frame('b');
    executor.advance(3000ms);
    mirror.resizeViewer(small, {115, 249});
    worker.runPending();
    auto serial = mirror.frameSerial();
    executor.runPending();
    EXPECT_EQ(mirror.frameSerial(), serial);
    EXPECT_EQ(bytesOf(mirror.frame()), frame('a'));
    worker.runPending();
    executor.runPending();
    EXPECT_EQ(bytesOf(mirror.frame()), frame('b'));
    EXPECT_EQ(sizeOf(mirror.frame()), (PixelSize{115, 249}));
    EXPECT_EQ(mirror.frameSerial(), serial + 1);
    EXPECT_EQ(captures.size(), 2u);
}

}  // namespace
}  // namespace varnel
