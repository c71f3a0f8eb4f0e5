#include "server/GreetingRoom.h"

#include "common/Secret.h"
#include "companion/BlockingGreeting.h"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>
#include <poll.h>
#include <unistd.h>

namespace tessik::probe {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace std::chrono_literals;

constexpr uid_t kAnotherAccount = 4399;

// An address as the kernel's tables write it (the machines here are little-endian).
std::string tableAddress(const tcp::endpoint& end) {
    std::uint32_t word = 0;
    auto bytes = end.address().to_v4().to_bytes();
    std::memcpy(&word, bytes.data(), 4);
    char text[32];
    std::snprintf(text, sizeof text, "%08X:%04X", word, end.port());
    return text;
}

// A room on an I/O thread of its own behind a loopback listener, where the kernel cannot be
// asked whose a socket is and its table lists the connections this test opened, each as
// the account it says.
class GreetingRoomTest : public ::testing::Test {
protected:
    void SetUp() override {
        acceptor_.open(tcp::v4());
        acceptor_.bind({asio::ip::address_v4::loopback(), 0});
        acceptor_.listen();
        GreetingRoom::Settings settings{secret_, 2, 30s, kTableInterval};
        settings.peers.askKernel = [](const sockaddr&, const sockaddr&) -> Result<std::optional<uid_t>> {
            return Error{"sock_diag", "refused"};
        };
        settings.peers.readTable = [this](int family) -> std::optional<std::string> {
            if (family != AF_INET) return std::nullopt;
            std::lock_guard lock(mutex_);
            return table_;
        };
        room_.emplace(io_, settings, [this](GreetingRoom::Connection connection) {
            std::lock_guard lock(mutex_);
            admitted_.push_back(std::move(connection));
        });
        acceptNext();
        thread_ = std::thread([this] { io_.run(); });
    }
    // The room's handlers hold it: the I/O thread ends first.
    void TearDown() override {
        io_.stop();
        thread_.join();
    }

    void acceptNext() {
        acceptor_.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
            if (!error) room_->enter(std::move(socket), [this] { acceptNext(); });
        });
    }

    // A connection of `uid`, listed in the table before it reaches the listener.
    tcp::socket connectAs(uid_t uid) {
        tcp::socket socket(clients_);
        socket.open(tcp::v4());
        socket.bind({asio::ip::address_v4::loopback(), 0});
        {
            std::lock_guard lock(mutex_);
            table_ += "   0: " + tableAddress(socket.local_endpoint()) + " " + tableAddress(acceptor_.local_endpoint()) +
                      " 01 00000000:00000000 00:00000000 00000000  " + std::to_string(uid) + "        0 4711 1\n";
        }
        socket.connect(acceptor_.local_endpoint());
        return socket;
    }

    // Whether the room sent the connection something (its challenge) or closed it within `wait`.
    static bool answered(tcp::socket& socket, std::chrono::milliseconds wait) {
        pollfd watched{socket.native_handle(), POLLIN, 0};
        return ::poll(&watched, 1, static_cast<int>(wait.count())) == 1;
    }

    static constexpr auto kTableInterval = 3000ms;
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_{io_.get_executor()};
    tcp::acceptor acceptor_{io_};
    std::string secret_ = *secret::random();
    std::optional<GreetingRoom> room_;
    std::thread thread_;
    asio::io_context clients_;
    std::mutex mutex_;
    std::string table_ = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    std::vector<GreetingRoom::Connection> admitted_;
};

// Mended fault: where the table alone tells whose a connection is, it is read at most once an
// interval, and in between every newcomer pushed out the oldest of those not known yet. A
// flood of another account's thus pushed a connection of the user's out before its hello came
// back, on a loaded machine at every try. A newcomer not known now waits, with nothing more
// accepted, until the table may be read again, and the user's connection keeps its place.
TEST_F(GreetingRoomTest, AFloodNotKnownYetNeverPushesOutAConnectionThatMayBeTheUsersBeforeTheTableIsRead) {
    std::vector<tcp::socket> flood;
    for (int i = 0; i < 3; ++i) {
        // The third contests a place: the table is read, and the first two are known as another's.
        flood.push_back(connectAs(kAnotherAccount));
        ASSERT_TRUE(answered(flood.back(), 2s)) << "flood connection " << i;
    }
    auto mine = connectAs(::geteuid());
    ASSERT_TRUE(answered(mine, 2s)) << "mine has a place, not known yet: the table is not read again so soon";
    flood.push_back(connectAs(kAnotherAccount));
    ASSERT_TRUE(answered(flood.back(), 2s)) << "it takes the place of the last one known as another's";

    // Every place now holds one not known yet.
    auto atTheDoor = connectAs(kAnotherAccount);
    EXPECT_FALSE(answered(atTheDoor, 300ms)) << "it waits at the door until the table may be read again";
    EXPECT_TRUE(companion::greeting::greet(mine, secret_).ok()) << "mine kept its place and is admitted";
    EXPECT_TRUE(answered(atTheDoor, kTableInterval + 2s)) << "let in once the table could be read";
}

}  // namespace
}  // namespace tessik::probe
