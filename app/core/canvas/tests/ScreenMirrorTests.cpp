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
    explicit TestFrame(std::string b) : bytes(std::move(b)) {}
    std::string bytes;
};

std::string bytesOf(const FramePtr& frame) {
    auto test = std::dynamic_pointer_cast<const TestFrame>(frame);
    return test ? test->bytes : std::string();
}

class ScreenMirrorTest : public ::testing::Test {
protected:
    FrameSource source() {
        return {[this](const MirroredDevice& device) {
                    captures.push_back(device.id);
                    auto answer = answers.find(device.id);
                    return answer == answers.end() ? std::string() : answer->second;
                },
                [this](std::string_view bytes) -> FramePtr {
                    ++decodes;
                    // "not an image" stands for bytes that do not decode.
                    if (bytes.starts_with("not an image")) return nullptr;
                    return std::make_shared<TestFrame>(std::string(bytes));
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
    mirror.addViewer();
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
    mirror.removeViewer();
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

}  // namespace
}  // namespace varnel
