/*
 * Holds accepted connections in a bounded set of seats until each proves the shared secret, then
 * hands it to the admitted callback. A socket goes from enter to place, which seats it, closes it,
 * or has it wait on the door timer and come back once. seat sends the challenge, and the seat then
 * ends through the client's answer, the hello timeout or displacement by a newcomer. Nothing here
 * locks: seats_ and the timers belong to the I/O thread.
 */
#include "server/GreetingRoom.h"

#include <algorithm>
#include <cstring>

namespace tessik::probe {

namespace asio = boost::asio;
using asio::ip::tcp;
using companion::CompanionConnection;
using companion::ConnectionOptions;
using companion::Received;

// Members are initialised in the order the class declares them, so settings_ has to stay declared
// before peers_, which is built from it.
GreetingRoom::GreetingRoom(asio::io_context& io, Settings settings, Admitted admitted)
    : io_(io),
      settings_(std::move(settings)),
      admitted_(std::move(admitted)),
      peers_(settings_.tableInterval, settings_.peers),
      log_(io),
      door_(io) {}

PeerOwner GreetingRoom::known(const Ends& ends) {
    return peers_.known(reinterpret_cast<const sockaddr&>(ends.ours), reinterpret_cast<const sockaddr&>(ends.theirs));
}

// ready is what makes ProbeServer accept the next connection, so each path from here calls it or
// passes it on. A socket that is not passed on closes when the function returns.
void GreetingRoom::enter(tcp::socket socket, Ready ready) {
    log_.received();
    Ends ends;
    boost::system::error_code error;
    auto ours = socket.local_endpoint(error);
    auto theirs = error ? tcp::endpoint() : socket.remote_endpoint(error);
    if (error) {
        log_.refused("it was gone before it was seen");
        return ready();
    }
    std::memcpy(&ends.ours, ours.data(), ours.size());
    std::memcpy(&ends.theirs, theirs.data(), theirs.size());
    place(std::move(socket), ends, std::move(ready), true);
}

void GreetingRoom::place(tcp::socket socket, const Ends& ends, Ready ready, bool mayWait) {
    // Asked of the kernel for that one socket: cheap. Its table is read only when a place is contested.
    auto owner = known(ends);
    if (seats_.size() >= settings_.places) {
        if (owner == PeerOwner::unknown) {
            owner = peers_.find(reinterpret_cast<const sockaddr&>(ends.ours),
                                reinterpret_cast<const sockaddr&>(ends.theirs));
            // Waiting seats without a known owner are asked about again before one is chosen, so
            // that a connection by now known to be the user's is not pushed out as an unknown one.
            if (peers_.takeTableRead())
                for (auto& [id, waiting] : seats_)
                    if (waiting.owner == PeerOwner::unknown) waiting.owner = known(waiting.ends);
        }
        auto gone = displaced(owner);
        if (gone == seats_.end()) {
            log_.refused("not known to be the user's, and every place to greet holds one that may be");
            return ready();
        }
        // Blind, the newest would push out each place in turn faster than a greeting comes back.
        if (mayWait && owner == PeerOwner::unknown && gone->second.owner == PeerOwner::unknown)
            if (auto readable = peers_.nextTableRead(ends.ours.ss_family))
                return waitAtTheDoor(std::move(socket), ends, *readable, std::move(ready));
        // A newcomer back from the door has mayWait false, so it gets here and takes the oldest
        // unknown seat even if its own owner is still unknown. It can wait only once.
        refuse(gone->first, "too many clients waiting");
    }
    seat(std::move(socket), ends, owner);
    ready();
}

void GreetingRoom::waitAtTheDoor(tcp::socket socket, const Ends& ends, std::chrono::steady_clock::time_point until,
                                 Ready ready) {
    // One timer is enough: ready is still held, so no other connection is accepted that could
    // reset the expiry and cancel this wait.
    door_.expires_at(until);
    door_.async_wait([this, socket = std::make_shared<tcp::socket>(std::move(socket)), ends,
                      ready = std::move(ready)](const boost::system::error_code& error) mutable {
        if (!error) place(std::move(*socket), ends, std::move(ready), false);
    });
}

// Ids only grow and the map is sorted by them, so the first match is the oldest. With seats 4
// (thisUser), 5 (unknown) and 6 (another), seat 6 goes first. Without it, a newcomer of thisUser
// or unknown takes 5, and one of another gets none.
std::map<GreetingRoom::SeatId, GreetingRoom::Seat>::iterator GreetingRoom::displaced(PeerOwner owner) {
    auto oldestOf = [this](PeerOwner of) {
        return std::find_if(seats_.begin(), seats_.end(), [of](const auto& seat) { return seat.second.owner == of; });
    };
    if (auto another = oldestOf(PeerOwner::another); another != seats_.end()) return another;
    if (owner == PeerOwner::another) return seats_.end();
    if (auto unknown = oldestOf(PeerOwner::unknown); unknown != seats_.end()) return unknown;
    return owner == PeerOwner::thisUser ? seats_.begin() : seats_.end();
}

void GreetingRoom::seat(tcp::socket socket, Ends ends, PeerOwner owner) {
    auto connection = CompanionConnection::create(std::move(socket), ConnectionOptions::probe());
    companion::greeting::ProbeGreeting greeting(settings_.secret);
    auto challenge = greeting.challenge();
    if (!challenge) {
        connection->close();
        return log_.refused("no challenge could be made");
    }
    SeatId id = nextId_++;
    auto timer = std::make_unique<asio::steady_timer>(io_, settings_.helloTimeout);
    // Erasing the seat destroys the timer and cancels this wait. A handler already queued by then
    // may still run without an error, but refuse finds no seat under the id, which is never given
    // out again.
    timer->async_wait([this, id](const boost::system::error_code& error) {
        if (!error) refuse(id, "no hello in time");
    });
    // The seat has to be in the map before receive is called, because admit looks it up by id.
    seats_.emplace(id, Seat{connection, std::move(timer), std::move(greeting), ends, owner});
    connection->send(*challenge);
    connection->receive([this, id](Received received) { admit(id, received); });
}

// A first result without a message, such as a closed connection, is refused just like a wrong
// proof.
void GreetingRoom::admit(SeatId id, const Received& first) {
    auto found = seats_.find(id);
    if (found == seats_.end()) return;  // refused meanwhile
    auto reply = first.hasMessage() ? found->second.greeting.admit(*first.message) : std::nullopt;
    if (!reply) return refuse(id, "it did not prove it holds the app's secret");
    // The connection is moved out first, so erasing the seat frees the place and stops the hello
    // timer but leaves the connection open. The send callback then keeps it alive.
    auto connection = std::move(found->second.connection);
    seats_.erase(found);
    // The server's proof goes out before anything else the client is sent.
    connection->send(*reply, [this, connection](const Result<void>& sent) {
        if (sent.ok())
            admitted_(connection);
        else
            connection->close();
    });
}

void GreetingRoom::refuse(SeatId id, std::string_view reason) {
    auto found = seats_.find(id);
    if (found == seats_.end()) return;
    log_.refused(reason);
    found->second.connection->close();
    seats_.erase(found);
}

}  // namespace tessik::probe
