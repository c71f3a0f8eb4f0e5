// Who holds a loopback port, from the kernel's socket tables: a sample in the kernel's own
// format, and a port the test itself listens on.

#include "common/PortHolder.h"

#include "testing/AnotherAccount.h"
#include "testing/UnusedPort.h"

#include <gtest/gtest.h>

#include <optional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessik {
namespace {

// Port 8686 is 21EE; 127.0.0.1 is printed 0100007F on a little-endian machine.
constexpr char kHeader[] =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
std::string v4Line(const char* local, const char* state, int uid) {
    return std::string("   0: ") + local + " 00000000:0000 " + state + " 00000000:00000000 00:00000000 00000000  " +
           std::to_string(uid) + "        0 4711 1 0000000000000000 100 0 0 10 0\n";
}

TEST(PortHolder, ListenersAConnectionToLoopbackCouldReachDecide) {
    if (htonl(1) == 1) GTEST_SKIP() << "the sample is in a little-endian machine's format";
    struct Case {
        const char* name;
        std::string table;
        bool ipv6;
        PortHolder held;
    };
    const std::string v6Any = "00000000000000000000000000000000:21EE";
    const std::string v6Loopback = "00000000000000000000000001000000:21EE";
    const std::string v6MappedLoopback = "0000000000000000FFFF00000100007F:21EE";
    auto v6Line = [](const std::string& local, int uid) {
        return "   0: " + local + " 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000  " +
               std::to_string(uid) + "        0 4712 1 0000000000000000 100 0 0 10 0\n";
    };
    const Case cases[] = {
        {"nothing on the port", kHeader + v4Line("0100007F:21EF", "0A", 4321), false, PortHolder::nobody},
        {"ours on loopback", kHeader + v4Line("0100007F:21EE", "0A", 1000), false, PortHolder::thisUser},
        {"another account on loopback", kHeader + v4Line("0100007F:21EE", "0A", 4321), false, PortHolder::anotherAccount},
        {"another account on every address", kHeader + v4Line("00000000:21EE", "0A", 4321), false,
         PortHolder::anotherAccount},
        {"another account beside ours (a shared port)",
         kHeader + v4Line("0100007F:21EE", "0A", 1000) + v4Line("00000000:21EE", "0A", 4321), false,
         PortHolder::anotherAccount},
        {"another account on an outside address only", kHeader + v4Line("0101A8C0:21EE", "0A", 4321), false,
         PortHolder::nobody},
        {"a connection, not a listener", kHeader + v4Line("0100007F:21EE", "01", 4321), false, PortHolder::nobody},
        {"another account on ::1", kHeader + v6Line(v6Loopback, 4321), true, PortHolder::anotherAccount},
        {"another account on ::", kHeader + v6Line(v6Any, 4321), true, PortHolder::anotherAccount},
        {"another account on ::ffff:127.0.0.1", kHeader + v6Line(v6MappedLoopback, 4321), true,
         PortHolder::anotherAccount},
        {"ours on ::1", kHeader + v6Line(v6Loopback, 1000), true, PortHolder::thisUser},
        {"a garbled line", kHeader + std::string("   0: 0100007F:21EE junk\n"), false, PortHolder::nobody},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(foldListeners(c.table, c.ipv6, 8686, 1000, PortHolder::nobody), c.held);
    }
}

TEST(PortHolder, AListenerOfOurOwnIsOursAndAClosedPortNobodys) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    int port = ntohs(address.sin_port);
    EXPECT_EQ(loopbackPortHolder(port), PortHolder::nobody) << "bound is not listening";
    ASSERT_EQ(::listen(fd, 1), 0);
    EXPECT_EQ(loopbackPortHolder(port), PortHolder::thisUser);
    ::close(fd);
    EXPECT_EQ(loopbackPortHolder(testing::unusedLoopbackPort()), PortHolder::nobody);
}

TEST(PortHolder, TheOwnerOfAConnectionsOtherEndIsTheSocketListedWithTheAddressesTurnedRound) {
    if (htonl(1) == 1) GTEST_SKIP() << "the sample is in a little-endian machine's format";
    // Our end 127.0.0.1:8686, the peer's 127.0.0.1:54321 (D431), and one more connection.
    auto line = [](const char* local, const char* remote, const char* state, int uid, int inode = 4711) {
        return std::string("   0: ") + local + " " + remote + " " + state +
               " 00000000:00000000 00:00000000 00000000  " + std::to_string(uid) + "        0 " + std::to_string(inode) +
               " 1 0 20 4 30 10 -1\n";
    };
    // A closed socket waiting out its time is listed as root's, with no inode.
    const auto table = kHeader + line("0100007F:21EE", "0100007F:D431", "01", 1000) +
                       line("0100007F:D431", "0100007F:21EE", "01", 4321) +
                       line("0100007F:D432", "0100007F:21EE", "01", 1000) + line("0100007F:21EE", "00000000:0000", "0A", 1000) +
                       line("0100007F:D434", "0100007F:21EE", "06", 0, 0);
    const struct {
        const char* name;
        const char* local;
        const char* remote;
        std::optional<uid_t> owner;
    } cases[] = {
        {"the peer's end", "0100007F:D431", "0100007F:21EE", 4321},
        {"our own end", "0100007F:21EE", "0100007F:D431", 1000},
        {"another peer", "0100007F:D432", "0100007F:21EE", 1000},
        {"a peer gone meanwhile", "0100007F:D433", "0100007F:21EE", std::nullopt},
        {"a peer closed, waiting out its time", "0100007F:D434", "0100007F:21EE", std::nullopt},
        {"an address only inside another's", "00007F:D431", "0100007F:21EE", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(socketOwner(table, c.local, c.remote), c.owner);
    }
    EXPECT_EQ(socketOwner(kHeader + std::string("   0: 0100007F:D431 junk\n"), "0100007F:D431", "0100007F:21EE"),
              std::nullopt);
}

// The two ends of an accepted connection, as its server sees them.
struct ConnectionEnds {
    sockaddr_storage ours{}, theirs{};
};

std::optional<ConnectionEnds> endsOf(int accepted) {
    ConnectionEnds ends;
    socklen_t oursLength = sizeof ends.ours, theirsLength = sizeof ends.theirs;
    if (::getsockname(accepted, reinterpret_cast<sockaddr*>(&ends.ours), &oursLength) != 0 ||
        ::getpeername(accepted, reinterpret_cast<sockaddr*>(&ends.theirs), &theirsLength) != 0)
        return std::nullopt;
    return ends;
}

std::optional<uid_t> peerOwner(const ConnectionEnds& ends) {
    return loopbackPeerOwner(reinterpret_cast<const sockaddr&>(ends.ours), reinterpret_cast<const sockaddr&>(ends.theirs));
}

// The accepted end of a connection from `connect` (run in a child when `asAccount` is set):
// the peer's owner as the kernel tells it.
std::optional<uid_t> peerOwnerOfAConnectionFrom(std::optional<uid_t> asAccount) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return std::nullopt;
    int hold[2];
    if (::pipe(hold) != 0) return std::nullopt;
    pid_t child = -1;
    int ownConnection = -1;
    if (asAccount) {
        child = ::fork();
        if (child == 0) {
            ::close(hold[1]);
            if (::setgid(*asAccount) != 0 || ::setuid(*asAccount) != 0) ::_exit(3);
            int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(4);
            char byte;
            (void)!::read(hold[0], &byte, 1);  // holds the connection until the parent has looked
            ::_exit(0);
        }
    } else {
        ownConnection = ::socket(AF_INET, SOCK_STREAM, 0);
        if (::connect(ownConnection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return std::nullopt;
    }
    std::optional<uid_t> owner;
    if (int accepted = ::accept(listener, nullptr, nullptr); accepted >= 0) {
        if (auto ends = endsOf(accepted)) owner = peerOwner(*ends);
        ::close(accepted);
    }
    ::close(hold[1]);
    ::close(hold[0]);
    if (child > 0) ::waitpid(child, nullptr, 0);
    if (ownConnection >= 0) ::close(ownConnection);
    ::close(listener);
    return owner;
}

// Mended fault: the kernel lists a closed socket that waits out its time as root's, so under
// a flood of connections that close at once, another account's were taken for the user's own
// wherever the user is root. A peer no process holds any more is nobody's that can be known.
TEST(PortHolder, APeerThatHasClosedIsNobodysThatCanBeKnown) {
    int listener = testing::loopbackListener(0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    int peer = testing::loopbackConnection(ntohs(address.sin_port));
    ASSERT_GE(peer, 0);
    int accepted = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    auto ends = endsOf(accepted);
    ASSERT_TRUE(ends);
    // The peer closes first, so its socket waits out its time once ours has closed too.
    ::close(peer);
    ::close(accepted);
    ::close(listener);
    EXPECT_EQ(peerOwner(*ends), std::nullopt);
}

TEST(PortHolder, TheKernelTellsWhoseAConnectingSocketIs) {
    EXPECT_EQ(peerOwnerOfAConnectionFrom(std::nullopt), ::geteuid());
    if (!testing::canPlayAnotherAccount()) GTEST_SKIP() << "only root can play another account";
    EXPECT_EQ(peerOwnerOfAConnectionFrom(4398), 4398u);
}

}  // namespace
}  // namespace tessik
