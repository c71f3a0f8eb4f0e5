// Who holds a loopback port, from the kernel's socket tables: a sample in the kernel's own
// format, and a port the test itself listens on.

#include "common/PortHolder.h"

#include "testing/AnotherAccount.h"
#include "testing/UnusedPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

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
        {"another account on loopback", kHeader + v4Line("0100007F:21EE", "0A", 4321), false,
         PortHolder::anotherAccount},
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
               " 00000000:00000000 00:00000000 00000000  " + std::to_string(uid) + "        0 " +
               std::to_string(inode) + " 1 0 20 4 30 10 -1\n";
    };
    // A closed socket waiting out its time is listed as root's, with no inode.
    const auto table =
        kHeader + line("0100007F:21EE", "0100007F:D431", "01", 1000) +
        line("0100007F:D431", "0100007F:21EE", "01", 4321) + line("0100007F:D432", "0100007F:21EE", "01", 1000) +
        line("0100007F:21EE", "00000000:0000", "0A", 1000) + line("0100007F:D434", "0100007F:21EE", "06", 0, 0);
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
    auto parsed = SocketTable::parse(table);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto listed = parsed.find(c.local, c.remote);
        EXPECT_EQ(listed ? listed->owner : std::nullopt, c.owner);
    }
    EXPECT_EQ(parsed.find("0100007F:D433", "0100007F:21EE").has_value(), false) << "a peer gone is not listed";
    EXPECT_EQ(parsed.find("0100007F:D434", "0100007F:21EE").has_value(), true) << "one closed is, as no process's";
    EXPECT_FALSE(
        SocketTable::parse(kHeader + std::string("   0: 0100007F:D431 junk\n")).find("0100007F:D431", "0100007F:21EE"));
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

PeerOwner peerOwner(const ConnectionEnds& ends, LoopbackPeers::Sources sources = LoopbackPeers::system()) {
    LoopbackPeers peers(std::chrono::milliseconds(100), std::move(sources));
    return peers.find(reinterpret_cast<const sockaddr&>(ends.ours), reinterpret_cast<const sockaddr&>(ends.theirs));
}

// How the kernel may answer: as it does here; refused, as a sandbox may refuse its socket
// diagnostics; or as a kernel without TCP diagnostics, which knows no socket at all. Each of
// the latter two leaves the table to tell.
const struct KernelCase {
    const char* name;
    LoopbackPeers::Sources sources;
} kKernels[] = {
    {"the kernel asked", LoopbackPeers::system()},
    {"the kernel refused",
     [] {
         auto sources = LoopbackPeers::system();
         sources.askKernel = [](const sockaddr&, const sockaddr&) -> Result<std::optional<uid_t>> {
             return Error{"sock_diag", "Permission denied"};
         };
         return sources;
     }()},
    {"a kernel without TCP diagnostics",
     [] {
         auto sources = LoopbackPeers::system();
         sources.askKernel = [](const sockaddr&, const sockaddr&) -> Result<std::optional<uid_t>> {
             return std::optional<uid_t>();
         };
         return sources;
     }()},
};

// The accepted end of a connection from `connect` (run in a child when `asAccount` is set):
// the peer's owner as the kernel tells it.
PeerOwner peerOwnerOfAConnectionFrom(std::optional<uid_t> asAccount, const LoopbackPeers::Sources& sources) {
    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return PeerOwner::unknown;
    int hold[2];
    if (::pipe(hold) != 0) return PeerOwner::unknown;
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
        if (::connect(ownConnection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return PeerOwner::unknown;
    }
    auto owner = PeerOwner::unknown;
    if (int accepted = ::accept(listener, nullptr, nullptr); accepted >= 0) {
        if (auto ends = endsOf(accepted)) owner = peerOwner(*ends, sources);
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
    for (const auto& kernel : kKernels) {
        SCOPED_TRACE(kernel.name);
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
        EXPECT_EQ(peerOwner(*ends, kernel.sources), PeerOwner::another);
    }
}

// Mended fault: a kernel without TCP diagnostics answers every question "no such socket", and
// its answer was taken as "nobody's" without the table being read.
TEST(PortHolder, TheKernelOrElseItsTableTellsWhoseAConnectingSocketIs) {
    for (const auto& kernel : kKernels) {
        SCOPED_TRACE(kernel.name);
        EXPECT_EQ(peerOwnerOfAConnectionFrom(std::nullopt, kernel.sources), PeerOwner::thisUser);
        if (testing::canPlayAnotherAccount()) {
            EXPECT_EQ(peerOwnerOfAConnectionFrom(4398, kernel.sources), PeerOwner::another);
        }
    }
}

// Where the kernel cannot be asked, its table stands in. Under a flood it lists thousands of
// sockets and each read took milliseconds, once for every connection: the table is read at
// most once per interval, and what it listed is looked up in between.
// The spacing by a read's own cost is ours: under a flood on a loaded machine a read took as
// long as the interval, so reading alone kept the accepting thread busy.
TEST(PortHolder, WithoutTheKernelsAnswerTheTableIsReadAtMostOncePerIntervalAndATenthOfTheTime) {
    if (htonl(1) == 1) GTEST_SKIP() << "the sample is in a little-endian machine's format";
    auto line = [](const char* local, int uid) {
        return std::string("   0: ") + local + " 0100007F:21EE 01 00000000:00000000 00:00000000 00000000  " +
               std::to_string(uid) + "        0 4711 1 0 20 4 30 10 -1\n";
    };
    std::string table = kHeader + line("0100007F:D431", 1000) + line("0100007F:D432", 4321);
    int reads = 0;
    auto now = std::chrono::steady_clock::time_point();
    auto readCost = std::chrono::milliseconds(0);
    LoopbackPeers::Sources sources{[](const sockaddr&, const sockaddr&) -> Result<std::optional<uid_t>> {
                                       return Error{"sock_diag", "refused"};
                                   },
                                   [&](int) -> std::optional<std::string> {
                                       ++reads;
                                       now += readCost;
                                       return table;
                                   },
                                   [&] { return now; }, 1000};
    LoopbackPeers peers(std::chrono::milliseconds(100), sources);
    auto end = [](std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        return address;
    };
    auto server = end(8686);
    auto ask = [&](std::uint16_t peerPort, bool find) {
        auto peer = end(peerPort);
        const auto& ours = reinterpret_cast<const sockaddr&>(server);
        const auto& theirs = reinterpret_cast<const sockaddr&>(peer);
        return find ? peers.find(ours, theirs) : peers.known(ours, theirs);
    };

    EXPECT_EQ(ask(0xD431, false), PeerOwner::unknown) << "known() never reads the table";
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(ask(0xD431, true), PeerOwner::thisUser);
    EXPECT_TRUE(peers.takeTableRead());
    EXPECT_EQ(ask(0xD432, true), PeerOwner::another);
    EXPECT_EQ(ask(0xD432, false), PeerOwner::another) << "what the table listed is known until the next read";
    table += line("0100007F:D433", 1000);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(ask(0xD433, true), PeerOwner::unknown);
    EXPECT_EQ(reads, 1) << "a thousand connections within the interval, one read";
    EXPECT_FALSE(peers.takeTableRead());
    now += std::chrono::milliseconds(100);
    EXPECT_EQ(ask(0xD433, true), PeerOwner::thisUser);
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(ask(0xD431, true), PeerOwner::thisUser) << "found in the table kept: no read";
    EXPECT_EQ(reads, 2);

    // A read of 50 ms waits 500 ms from its start for the next.
    readCost = std::chrono::milliseconds(50);
    now += std::chrono::milliseconds(100);
    EXPECT_EQ(ask(0xD434, true), PeerOwner::unknown);
    EXPECT_EQ(reads, 3);
    table += line("0100007F:D434", 1000);
    now += std::chrono::milliseconds(400);
    EXPECT_EQ(ask(0xD434, true), PeerOwner::unknown);
    EXPECT_EQ(reads, 3) << "450 ms after a 50 ms read began";
    now += std::chrono::milliseconds(50);
    EXPECT_EQ(ask(0xD434, true), PeerOwner::thisUser);
    EXPECT_EQ(reads, 4);
}

}  // namespace
}  // namespace tessik
