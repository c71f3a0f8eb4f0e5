// Who holds a loopback port, from the kernel's socket tables: a sample in the kernel's own
// format, and a port the test itself listens on.

#include "common/PortHolder.h"

#include "testing/UnusedPort.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

}  // namespace
}  // namespace tessik
