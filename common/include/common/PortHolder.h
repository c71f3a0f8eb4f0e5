#pragma once

// Which account holds a loopback TCP port, or the other end of a loopback connection. Every
// account of the machine may bind and connect there, so a port we expect our own server on
// may be held by another account's program, and a connection to our server may come from
// one; the kernel's socket tables (/proc/net/tcp and tcp6) name each socket's owner.

#include <optional>
#include <string_view>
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

// The account that owns the other end of a loopback TCP connection, `ours` being this end's
// address and `theirs` the peer's (both IPv4 or both IPv6): the kernel knows the peer's
// socket by the two the other way round, and is asked for that one socket (its socket
// diagnostics), else its table is read. None when neither can be had, or the socket is gone
// or held by no process any more (the kernel lists such a socket as root's).
std::optional<uid_t> loopbackPeerOwner(const sockaddr& ours, const sockaddr& theirs);

// The owner of the socket one table's text lists with these addresses, each written as the
// kernel writes them ("0100007F:1F90"); none for a socket no process holds (inode 0).
std::optional<uid_t> socketOwner(std::string_view table, std::string_view local, std::string_view remote);

}  // namespace tessik
