#pragma once

// Which account holds a loopback TCP port. Every account of the machine may bind one, so
// a port we expect our own server on may be held by another account's program; the
// kernel's socket tables (/proc/net/tcp and tcp6) name each listening socket's owner.

#include <string_view>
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

}  // namespace tessik
