#include "core/shell/InstanceChannel.h"

#include "core/shell/VarnelURL.h"

#include "varnel/testing/ManualExecutor.h"

#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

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

    tessik::testing::TemporaryDirectory dir{"varnel-instance"};
    fs::path socket = dir.path() / "run" / "varnel.sock";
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

}  // namespace
}  // namespace varnel
