#pragma once

// Which account holds a loopback TCP port, or the other end of a loopback connection. Every
// account of the machine may bind and connect there, so a port we expect our own server on
// may be held by another account's program, and a connection to our server may come from
// one; the kernel's socket tables (/proc/net/tcp and tcp6) name each socket's owner.

#include "common/Result.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <sys/socket.h>
#include <sys/types.h>

namespace tessik {

enum class PortHolder {
    nobody,          // nothing listens there
    thisUser,        // every listener a loopback connection could reach is this user's
    anotherAccount,  // at least one of them belongs to another account
    unknown,         // the tables cannot be read
};

// The holder of `port` for a connection to 127.0.0.1 or ::1 (a loopback listener, or one on
// every address).
PortHolder loopbackPortHolder(int port);

// The same judged from one table's text (IPv6 when `ipv6`), for `uid`; folded into `held`,
// the verdict of the tables read before.
PortHolder foldListeners(std::string_view table, bool ipv6, int port, uid_t uid, PortHolder held);

// Whose the other end of a loopback connection is.
enum class PeerOwner {
    thisUser,  // the kernel lists the peer's socket as this user's
    another,   // another account's, or no process's any more (closed, or gone)
    unknown,   // nothing told, or not yet
};

// One read of a socket table (/proc/net/tcp or tcp6): each socket by its two addresses, each
// written as the kernel writes them ("0100007F:1F90").
class SocketTable {
public:
    struct Listed {
        std::optional<uid_t> owner;  // none: no process holds it any more (the kernel says root's)
    };

    static SocketTable parse(std::string_view table);
    // None when the table does not list that socket.
    std::optional<Listed> find(std::string_view local, std::string_view remote) const;

private:
    std::unordered_map<std::string, Listed> sockets_;
};

// Tells whose the other ends of loopback connections are. The kernel is asked for the peer's
// socket alone (its socket diagnostics). Where it cannot be (refused, as a sandbox may; a
// kernel without TCP diagnostics knows no socket at all, told apart by asking for our own
// end), its table stands in. A read of that costs time in proportion to every socket of the
// machine, thousands under a flood of connections (a tenth of a second on a loaded machine),
// so it is read only for find(), at most once per `tableInterval` and never more than a tenth
// of the time, and kept in between. Not thread-safe: one thread asks.
class LoopbackPeers {
public:
    // Where the answers come from; tests give their own.
    struct Sources {
        // The owner of the socket whose own address is `socket` and whose peer is `peer`: none
        // when the kernel knows no such socket or no process holds it; an error when it cannot be asked.
        std::function<Result<std::optional<uid_t>>(const sockaddr& socket, const sockaddr& peer)> askKernel;
        // The text of the table of `family` (AF_INET or AF_INET6); none when it cannot be read.
        std::function<std::optional<std::string>(int family)> readTable;
        std::function<std::chrono::steady_clock::time_point()> now;
        uid_t user = 0;
    };
    static Sources system();

    explicit LoopbackPeers(std::chrono::milliseconds tableInterval, Sources sources = system());

    // As far as can be told without reading a table anew: the kernel's answer, else the table
    // read last. `ours` is this end's address, `theirs` the peer's (both IPv4 or both IPv6).
    PeerOwner known(const sockaddr& ours, const sockaddr& theirs);
    // The same; where that is unknown, the table is read first unless it was read within the interval.
    PeerOwner find(const sockaddr& ours, const sockaddr& theirs);
    // Whether find() read a table since the last call of this.
    bool takeTableRead() { return std::exchange(tableRead_, false); }
    // When find() may next read the table of `family` (AF_INET or AF_INET6); none when it has
    // read none yet or the last read failed.
    std::optional<std::chrono::steady_clock::time_point> nextTableRead(int family) const;

private:
    struct Kept {
        std::optional<SocketTable> table;
        std::optional<std::chrono::steady_clock::time_point> nextRead;
    };
    std::optional<PeerOwner> fromKernel(const sockaddr& ours, const sockaddr& theirs);
    PeerOwner fromTable(const Kept& kept, const sockaddr& ours, const sockaddr& theirs) const;
    Kept& keptFor(int family) { return family == AF_INET ? v4_ : v6_; }
    const Kept& keptFor(int family) const { return family == AF_INET ? v4_ : v6_; }

    std::chrono::milliseconds tableInterval_;
    Sources sources_;
    Kept v4_, v6_;
    bool tableRead_ = false;
};

}  // namespace tessik
