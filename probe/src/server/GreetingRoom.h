#pragma once

#include "common/PortHolder.h"
#include "companion/CompanionConnection.h"
#include "companion/Greeting.h"
#include "server/ConnectionLog.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace tessik::probe {

// The places where accepted connections wait to greet the server (companion/Greeting.h),
// kept on its I/O thread.
//
// NOTE: every account reaches loopback. A connection gets a place, or is closed, the moment it
// is accepted, so a flood of connections that never greet holds no more of the app's
// descriptors than there are places. When every place is taken, one not known to be the
// user's gives way: of another account first, then of an account not known yet; one of
// another account never displaces one of the user's, nor one whose account is not known.
// Where only the kernel's table can tell the account, a newcomer not known yet does not push
// out another not known yet while the table is fresh: it waits at the door, and nothing more
// is accepted, until the table may be read again. A flood then waits in the kernel's queue,
// and a connection of the user's that has its place keeps it until the table tells it is theirs.
class GreetingRoom {
public:
    using Connection = std::shared_ptr<companion::CompanionConnection>;
    // On the I/O thread: a connection that proved the secret and has been sent the server's proof.
    using Admitted = std::function<void(Connection)>;

    struct Settings {
        std::string secret;  // empty: nobody is admitted
        std::size_t places = 8;
        std::chrono::milliseconds helloTimeout{5000};
        // Where the kernel cannot be asked for one socket's owner, its table is read at most this often.
        std::chrono::milliseconds tableInterval{100};
        LoopbackPeers::Sources peers = LoopbackPeers::system();
    };
    // Called once the room takes the next connection.
    using Ready = std::function<void()>;

    GreetingRoom(boost::asio::io_context& io, Settings settings, Admitted admitted);
    GreetingRoom(const GreetingRoom&) = delete;
    GreetingRoom& operator=(const GreetingRoom&) = delete;

    // On the I/O thread, for each connection accepted; `ready` is called at once unless the
    // connection waits at the door, then once it has been let in or closed.
    void enter(boost::asio::ip::tcp::socket socket, Ready ready);
    ConnectionLog& log() { return log_; }

private:
    using SeatId = std::uint64_t;
    struct Ends {
        sockaddr_storage ours{}, theirs{};
    };
    struct Seat {
        Connection connection;
        std::unique_ptr<boost::asio::steady_timer> helloTimer;
        companion::greeting::ProbeGreeting greeting;
        Ends ends;
        PeerOwner owner = PeerOwner::unknown;
    };

    PeerOwner known(const Ends& ends);
    // The seat that gives way to a newcomer of `owner`; seats_.end() when none does.
    std::map<SeatId, Seat>::iterator displaced(PeerOwner owner);
    // Gives the connection a place or closes it; `mayWait`: it may wait at the door first.
    void place(boost::asio::ip::tcp::socket socket, const Ends& ends, Ready ready, bool mayWait);
    void waitAtTheDoor(boost::asio::ip::tcp::socket socket, const Ends& ends,
                       std::chrono::steady_clock::time_point until, Ready ready);
    void seat(boost::asio::ip::tcp::socket socket, Ends ends, PeerOwner owner);
    void admit(SeatId id, const companion::Received& first);
    void refuse(SeatId id, std::string_view reason);

    boost::asio::io_context& io_;
    Settings settings_;
    Admitted admitted_;
    LoopbackPeers peers_;
    ConnectionLog log_;
    // Oldest first.
    std::map<SeatId, Seat> seats_;
    boost::asio::steady_timer door_;
    SeatId nextId_ = 1;
};

}  // namespace tessik::probe
