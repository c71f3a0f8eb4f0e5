#include "core/shell/InstanceChannel.h"

#include "core/shell/VarnelURL.h"

#include "varnel/testing/ManualExecutor.h"

#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

namespace varnel {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class InstanceChannelTest : public ::testing::Test {
protected:
    std::unique_ptr<InstanceServer> makeServer(std::chrono::milliseconds readTimeout = 5s) {
        return std::make_unique<InstanceServer>(executor, [this](std::string url) { received.push_back(url); },
                                                readTimeout);
    }

    // Runs what the server posted, waiting for it in real time.
    void receive() {
        ASSERT_TRUE(executor.waitForPosted(10s));
        executor.runPending();
    }

    // A raw client connected to the socket; -1 when it cannot connect.
    int connectRaw() {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, socket.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) return fd;
        ::close(fd);
        return -1;
    }

    // A raw client that sends `bytes` and closes.
    void sendRaw(const std::string& bytes) {
        int fd = connectRaw();
        ASSERT_GE(fd, 0);
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }

    // A start of Varnel with this test's lock and socket.
    InstanceStart start(const std::string& link = "", std::chrono::milliseconds patience = 10s) {
        return startInstance(lock, socket, link, patience);
    }

    tessik::testing::TemporaryDirectory dir{"varnel-instance"};
    fs::path socket = dir.path() / "run" / "varnel.sock";
    fs::path lock = dir.path() / "run" / "varnel.lock";
    ManualExecutor executor;
    std::vector<std::string> received;
};

TEST_F(InstanceChannelTest, ASecondStartHandsItsLinkToTheFirst) {
    EXPECT_EQ(forwardToRunningInstance(socket, "varnel://run?prompt=x"), Handover::noInstance);
    auto server = makeServer();
    ASSERT_TRUE(server->listen(socket));
    EXPECT_EQ(fs::status(socket).permissions() & fs::perms::others_all, fs::perms::none);
    EXPECT_EQ(forwardToRunningInstance(socket, "varnel://run?prompt=Hello%20world&autorun=1"), Handover::delivered);
    receive();
    EXPECT_EQ(received, std::vector<std::string>{"varnel://run?prompt=Hello%20world&autorun=1"});

    // Only one listens at a time.
    auto second = makeServer();
    EXPECT_FALSE(second->listen(socket));
    EXPECT_EQ(forwardToRunningInstance(socket, "varnel://run?prompt=again"), Handover::delivered);
    receive();
    EXPECT_EQ(received.size(), 2u);

    server.reset();
    EXPECT_FALSE(fs::exists(socket));
    EXPECT_EQ(forwardToRunningInstance(socket, "varnel://run"), Handover::noInstance);
}

TEST_F(InstanceChannelTest, ASocketLeftByACrashIsReplaced) {
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        fs::create_directories(socket.parent_path());
        std::strcpy(address.sun_path, socket.c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);  // bound, never listening: what a crash leaves
    }
    auto server = makeServer();
    ASSERT_TRUE(server->listen(socket));
    EXPECT_EQ(forwardToRunningInstance(socket, "varnel://run?prompt=x"), Handover::delivered);
    receive();
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(InstanceChannelTest, OversizedSilentAndUnfinishedMessagesAreDroppedAndTheNextIsHeard) {
    auto server = makeServer(300ms);
    ASSERT_TRUE(server->listen(socket));
    sendRaw(std::string(kMaxURLBytes + 70'000, 'a') + "\n");
    sendRaw("varnel://run?prompt=no-line-feed");
    {
        // Connected and silent: ends at the read time-out.
        int fd = connectRaw();
        ASSERT_GE(fd, 0);
        EXPECT_EQ(forwardToRunningInstance(socket, "varnel://run?prompt=after", 5s), Handover::delivered);
        ::close(fd);
    }
    receive();
    EXPECT_EQ(received, std::vector<std::string>{"varnel://run?prompt=after"});
}

// The link is taken only once its sender has the answer: one that can no longer read it (it
// gave up waiting, or is gone) goes on with the link itself.
TEST_F(InstanceChannelTest, ALinkWhoseSenderCannotHearTheAnswerIsNotTaken) {
    auto server = makeServer();
    ASSERT_TRUE(server->listen(socket));
    int fd = connectRaw();
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::shutdown(fd, SHUT_RD), 0);
    const std::string unheard = "varnel://run?prompt=unheard\n";
    ASSERT_EQ(::send(fd, unheard.data(), unheard.size(), MSG_NOSIGNAL), static_cast<ssize_t>(unheard.size()));
    // Connections are answered one after the other: the next one's answer comes after it.
    EXPECT_EQ(forwardToRunningInstance(socket, "varnel://run?prompt=heard"), Handover::delivered);
    ::close(fd);
    receive();
    EXPECT_EQ(received, std::vector<std::string>{"varnel://run?prompt=heard"});
}

// Mended: nothing kept a second Varnel off the same home, and each overwrote the other's
// saves. The first start holds the lock; a later one hands over (a link, or the ask for the
// window) and ends; once the first has ended the next start runs.
TEST_F(InstanceChannelTest, TheFirstStartRunsALaterOneHandsOverAndEnds) {
    auto first = start();
    ASSERT_EQ(first.role, InstanceStart::Role::running);
    EXPECT_TRUE(first.lock.isTaken());
    EXPECT_EQ(first.line, "");
    EXPECT_EQ(fs::status(lock).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
    auto server = makeServer();
    ASSERT_TRUE(server->listen(socket));

    struct Case {
        std::string link;
        std::string line;
    };
    const Case cases[] = {
        {"", "[Varnel] Varnel is already running for this user; its window was brought forward"},
        {"varnel://run?prompt=x", "[Varnel] Handed the link to the running Varnel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        received.clear();
        auto later = start(c.link);
        EXPECT_EQ(later.role, InstanceStart::Role::handedOver);
        EXPECT_FALSE(later.lock.isTaken());
        EXPECT_EQ(later.line, c.line);
        receive();
        EXPECT_EQ(received, std::vector<std::string>{c.link});
    }

    server.reset();
    first = InstanceStart{};
    auto next = start();
    EXPECT_EQ(next.role, InstanceStart::Role::running);
    EXPECT_TRUE(next.lock.isTaken());
}

// The running Varnel listens only once its start has come that far: a later start waits for it,
// and ends saying so when it never answers.
TEST_F(InstanceChannelTest, ALaterStartWaitsForTheRunningOneToListenAndEndsWhenItNeverDoes) {
    auto first = start();
    ASSERT_TRUE(first.lock.isTaken());
    auto silent = start("", 300ms);
    EXPECT_EQ(silent.role, InstanceStart::Role::noAnswer);
    EXPECT_EQ(silent.line, "[Varnel] Varnel is already running for this user but did not answer; this start ends");

    auto server = makeServer();
    std::thread listening([&] {
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(server->listen(socket));
    });
    auto later = start("varnel://run?prompt=late");
    listening.join();
    EXPECT_EQ(later.role, InstanceStart::Role::handedOver);
    receive();
    EXPECT_EQ(received, std::vector<std::string>{"varnel://run?prompt=late"});
}

// A Varnel killed with SIGKILL leaves its socket behind; its lock goes with its process, so the
// next start runs and listens in its place.
TEST_F(InstanceChannelTest, AStartAfterAKilledOneRunsAndTakesOverItsSocket) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t killed = ::fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        auto held = InstanceLock::take(lock);
        InstanceServer server(executor, [](std::string) {});
        char byte = held.isTaken() && server.listen(socket) ? 1 : 0;
        (void)::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_EQ(byte, 1);
    EXPECT_EQ(start("", 200ms).role, InstanceStart::Role::handedOver);

    ::kill(killed, SIGKILL);
    ASSERT_EQ(::waitpid(killed, nullptr, 0), killed);
    ASSERT_TRUE(fs::exists(socket)) << "the killed one's socket stays";
    auto next = start("", 200ms);
    EXPECT_EQ(next.role, InstanceStart::Role::running);
    auto server = makeServer();
    EXPECT_TRUE(server->listen(socket));
}

// Of starts at the same moment exactly one takes the lock, also when it is made by the race.
TEST_F(InstanceChannelTest, OfStartsAtTheSameMomentExactlyOneTakesTheLock) {
    constexpr int kStarts = 8;
    std::vector<InstanceLock> locks(kStarts);
    std::atomic<int> waiting = kStarts;
    std::vector<std::thread> starts;
    for (int i = 0; i < kStarts; ++i) {
        starts.emplace_back([&, i] {
            for (--waiting; waiting > 0;) std::this_thread::yield();
            locks[static_cast<std::size_t>(i)] = InstanceLock::take(lock);
        });
    }
    for (auto& each : starts) each.join();
    EXPECT_EQ(std::count_if(locks.begin(), locks.end(), [](const InstanceLock& l) { return l.isTaken(); }), 1);
    EXPECT_EQ(std::count_if(locks.begin(), locks.end(),
                            [](const InstanceLock& l) { return l.state() == InstanceLock::State::heldElsewhere; }),
              kStarts - 1);
}

// A lock that cannot be had (a folder in its place) does not keep Varnel from starting; the
// start says so.
TEST_F(InstanceChannelTest, ALockFileThatCannotBeUsedLetsTheStartRunAndSaysSo) {
    fs::create_directories(lock);
    auto only = start();
    EXPECT_EQ(only.role, InstanceStart::Role::running);
    EXPECT_FALSE(only.lock.isTaken());
    EXPECT_EQ(only.line.rfind("[Varnel] Could not lock " + lock.string() + " (", 0), 0u) << only.line;
}

}  // namespace
}  // namespace varnel
