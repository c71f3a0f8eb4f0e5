/*
 * Exercises the parts of simkit that depend on a run loop: display links, animations, launch
 * notifications and the input socket. The timing tests replace the main loop's clock with a
 * virtual one and move it by exact steps, so nothing sleeps and results do not depend on machine
 * speed. The socket tests run in real time and need a second thread, because one side blocks while
 * the other serves it.
 */
#include "simkit/Application.h"
#include "simkit/DisplayLink.h"
#include "simkit/InputChannel.h"
#include "simkit/Layer.h"
#include "simkit/NotificationCenter.h"
#include "simkit/RunLoop.h"
#include "simkit/View.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <thread>

using namespace std::chrono_literals;

namespace simkit {
namespace {

// Gives the main loop a virtual clock for one test and puts the system clock back after.
class MainLoopOnVirtualClock : public ::testing::Test {
protected:
    // The old clock has to be saved before the new one is installed, or TearDown would have
    // nothing to restore.
    void SetUp() override
    {
        saved_ = RunLoop::main().sharedClock();
        RunLoop::main().setClock(clock_);
    }
    void TearDown() override
    {
        // Work still queued runs here, while the virtual clock is in place, so that it does not
        // spill into the next test on the main loop.
        RunLoop::main().runUntilIdle();
        RunLoop::main().setClock(saved_);
    }
    void advance(Clock::Duration by) { RunLoop::main().advance(*clock_, by); }

    std::shared_ptr<VirtualClock> clock_ = VirtualClock::create();
    std::shared_ptr<Clock> saved_;
};

TEST_F(MainLoopOnVirtualClock, TheDisplayLinkTicksSixtyTimesASecondUntilInvalidated)
{
    int frames = 0;
    double lastTimestamp = 0;
    auto link = DisplayLink::create([&](DisplayLink& l) {
        ++frames;
        lastTimestamp = l.timestamp();
    });
    link->addToRunLoop(RunLoop::main());
    link->addToRunLoop(RunLoop::main());  // no second timer
    advance(1s);
    // Adding the link twice must not double its rate: a second timer would give about 120 frames.
    // The tolerance of one covers a tick that falls right at the end of the second.
    EXPECT_NEAR(frames, 60, 1);
    EXPECT_NEAR(lastTimestamp, clock_->seconds(), 1.0 / 60);

    link->setPaused(true);
    advance(100ms);
    int paused = frames;
    // The link is unpaused before it is invalidated, so a count that stays still afterwards is due
    // to the invalidation and not to the pause.
    link->setPaused(false);
    link->invalidate();
    advance(100ms);
    EXPECT_EQ(frames, paused);
}

TEST_F(MainLoopOnVirtualClock, AnimationsCompleteOnTheLoopsClock)
{
    auto view = View::create({0, 0, 10, 10});
    bool done = false;
    // The alpha change is visible at once, before the clock moves. Only the completion waits, for
    // delay plus duration: 0.1 + 0.3 = 0.4 s. It is therefore still pending at 350 ms and done at
    // 450 ms.
    View::animate(AnimationOptions {.duration = 0.3, .delay = 0.1}, [&] { view->setAlpha(0); }, [&](bool) { done = true; });
    EXPECT_EQ(view->alpha(), 0);
    advance(350ms);
    EXPECT_FALSE(done);
    advance(100ms);
    EXPECT_TRUE(done);

    auto layer = Layer::create();
    auto fade = LayerAnimation::withKeyPath("opacity");
    fade.duration = 0.3;
    layer->addAnimation(fade, "fade");
    auto shimmer = LayerAnimation::withKeyPath("position.x");
    // An endless repeat count means this animation has no end at which it could be removed.
    shimmer.repeatCount = HUGE_VAL;
    layer->addAnimation(shimmer, "shimmer");
    auto kept = LayerAnimation::withKeyPath("strokeEnd");
    kept.isRemovedOnCompletion = false;
    layer->addAnimation(kept, "draw");
    // The first fade would end at 300 ms. Its replacement starts at 200 ms and ends at 500 ms, so
    // the key must still be present at 400 ms and gone at 600 ms.
    advance(200ms);
    // A newer animation under the same key is not removed by the older one's end.
    layer->addAnimation(fade, "fade");
    advance(200ms);
    EXPECT_NE(layer->animation("fade"), nullptr);
    advance(200ms);
    EXPECT_EQ(layer->animationKeys(), (std::vector<std::string> {"draw", "shimmer"}));
}

TEST_F(MainLoopOnVirtualClock, TheLaunchNotificationReachesObserversOnTheMainLoop)
{
    int heard = 0;
    auto id = NotificationCenter::shared().addObserver(Application::kDidFinishLaunchingNotification, &RunLoop::main(), [&] { ++heard; });
    struct Delegate : ApplicationDelegate {
        bool launched = false;
        void didFinishLaunching(Application&, const std::shared_ptr<WindowScene>&) override { launched = true; }
    } delegate;
    Application application;
    application.launch(delegate);
    EXPECT_TRUE(delegate.launched);
    EXPECT_EQ(heard, 0);  // delivered through the loop, not during launch
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(application.connectedScenes().size(), 1u);
    // The notification center is shared and the observer captures a local by reference, so it must
    // be removed before this test returns.
    NotificationCenter::shared().removeObserver(id);
}

TEST(InputChannelTest, ARequestIsAnsweredOnTheLoopThatServesIt)
{
    RunLoop loop;
    tessik::testing::TemporaryDirectory dir("simkit-channel");
    std::string path = (dir.path() / "input.sock").string();
    auto channel = InputChannel::listen(path, loop, [&](const std::string& line) {
        EXPECT_TRUE(loop.isCurrentThread());
        return "echo " + line;
    });
    ASSERT_TRUE(channel.ok()) << channel.error().message;

    tessik::Result<std::string> answer = tessik::Error {};
    // Sending a request blocks until the answer comes, and the answer is produced by the loop on
    // the test's thread, so the client needs a thread of its own. It posts the stop even after a
    // failed request, which keeps run() from waiting forever. The join then makes the answer ready
    // to read here.
    std::thread client([&] {
        answer = sendInputRequest(path, R"({"command":"describe"})", 5s);
        loop.post([&] { loop.stop(); });
    });
    loop.run();
    client.join();
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    EXPECT_EQ(*answer, R"(echo {"command":"describe"})");

    // Once the channel is destroyed nobody listens on the path, and a request reports that it
    // cannot connect.
    channel->reset();
    auto gone = sendInputRequest(path, "{}", 1s);
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().code, "unreachable");
}

TEST(InputChannelTest, AnAppThatHangsUpWithoutAnsweringIsNotATimeout)
{
    tessik::testing::TemporaryDirectory dir("simkit-channel");
    std::string path = (dir.path() / "input.sock").string();
    int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Listening starts before the thread does, so the client can connect even if accept() has not
    // been reached yet.
    ASSERT_EQ(::listen(server, 1), 0);
    // Accepts one connection and closes it without reading or replying, as a dying app would. The
    // client must notice the hang-up and report "closed" and not use up its five seconds.
    std::thread crashing([&] { ::close(::accept(server, nullptr, nullptr)); });

    auto answer = sendInputRequest(path, R"({"command":"tap","x":1,"y":1})", 5s);
    crashing.join();
    ::close(server);
    ::unlink(path.c_str());
    ASSERT_FALSE(answer.ok());
    EXPECT_EQ(answer.error().code, "closed");
}

}  // namespace
}  // namespace simkit
