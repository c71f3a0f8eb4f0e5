#include "common/PortHolder.h"

#include "FileDescriptor.h"
#include "common/Lines.h"
#include "common/Result.h"

#include <fmt/format.h>

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tessik {
namespace {

constexpr std::string_view kListening = "0A";
// The tables of a busy machine stay far below this.
constexpr std::size_t kMaxTableBytes = 16 * 1024 * 1024;

std::optional<std::uint32_t> hexWord(std::string_view text) {
    if (text.size() != 8) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        int digit = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                           : -1;
        if (digit < 0) return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
}

// The kernel prints each 32-bit word of the address as the number it is in memory.
template <std::size_t Words>
std::optional<std::array<unsigned char, Words * 4>> addressBytes(std::string_view hex) {
    if (hex.size() != Words * 8) return std::nullopt;
    std::array<unsigned char, Words * 4> bytes{};
    for (std::size_t i = 0; i < Words; ++i) {
        auto word = hexWord(hex.substr(i * 8, 8));
        if (!word) return std::nullopt;
        std::memcpy(bytes.data() + i * 4, &*word, 4);
    }
    return bytes;
}

bool reachableFromLoopback(std::string_view hex, bool ipv6) {
    if (!ipv6) {
        auto bytes = addressBytes<1>(hex);
        if (!bytes) return false;
        in_addr address{};
        std::memcpy(&address, bytes->data(), 4);
        return address.s_addr == htonl(INADDR_LOOPBACK) || address.s_addr == htonl(INADDR_ANY);
    }
    auto bytes = addressBytes<4>(hex);
    if (!bytes) return false;
    in6_addr address{};
    std::memcpy(&address, bytes->data(), 16);
    if (IN6_IS_ADDR_UNSPECIFIED(&address) || IN6_IS_ADDR_LOOPBACK(&address)) return true;
    if (!IN6_IS_ADDR_V4MAPPED(&address)) return false;
    std::uint32_t mapped = 0;
    std::memcpy(&mapped, bytes->data() + 12, 4);
    return mapped == htonl(INADDR_LOOPBACK) || mapped == htonl(INADDR_ANY);
}

std::optional<std::string> readTable(const char* path) {
    std::ifstream file(path);
    if (!file) return std::nullopt;
    std::string text;
    char buffer[65536];
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(file.gcount()));
        if (text.size() > kMaxTableBytes) return std::nullopt;
    }
    return text;
}

// "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ..."
struct Row {
    std::string local, remote, state;
    long owner = -1;
    // 0 when no process holds the socket (closed, waiting out its time): its owner column then
    // says nothing of whose it was.
    unsigned long inode = 0;
};

std::optional<Row> parseRow(std::string_view line) {
    std::istringstream fields{std::string(line)};
    std::string slot, queues, timer, retransmits, timeout;
    Row row;
    if (!(fields >> slot >> row.local >> row.remote >> row.state >> queues >> timer >> retransmits >> row.owner))
        return std::nullopt;
    if (!(fields >> timeout >> row.inode)) row.inode = 0;
    return row;
}

// The lines of a table but its first, the column names.
std::vector<std::string_view> tableRows(std::string_view table) {
    auto lines = splitLines(table);
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
}

// An IPv4 or IPv6 socket address taken apart.
struct SocketEnd {
    std::uint16_t port = 0;  // in network order
    std::array<unsigned char, 16> address{};
    std::size_t addressSize = 0;
};

SocketEnd socketEnd(const sockaddr& address) {
    SocketEnd end;
    if (address.sa_family == AF_INET) {
        sockaddr_in v4{};
        std::memcpy(&v4, &address, sizeof v4);
        end.port = v4.sin_port;
        end.addressSize = sizeof v4.sin_addr;
        std::memcpy(end.address.data(), &v4.sin_addr, end.addressSize);
    } else {
        sockaddr_in6 v6{};
        std::memcpy(&v6, &address, sizeof v6);
        end.port = v6.sin6_port;
        end.addressSize = sizeof v6.sin6_addr;
        std::memcpy(end.address.data(), &v6.sin6_addr, end.addressSize);
    }
    return end;
}

// An address as the kernel's tables write it: each 32-bit word of it as the number it is in
// memory, then the port.
std::string tableAddress(const sockaddr& address) {
    auto end = socketEnd(address);
    std::string text;
    for (std::size_t i = 0; i < end.addressSize; i += 4) {
        std::uint32_t word = 0;
        std::memcpy(&word, end.address.data() + i, 4);
        text += fmt::format("{:08X}", word);
    }
    return text + fmt::format(":{:04X}", ntohs(end.port));
}

// The owner of the TCP socket whose own address is `local` and whose peer is `remote`, asked
// of the kernel for that one socket: the tables list every socket, and a flood of connections
// makes each read of them long. None when the kernel knows no such socket; an error when it
// cannot be asked.
Result<std::optional<uid_t>> askSocketOwner(const sockaddr& local, const sockaddr& remote) {
    detail::FileDescriptor kernel(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!kernel.isOpen()) return Error{"sock_diag", std::strerror(errno)};
    timeval limit{1, 0};
    ::setsockopt(kernel.get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST;
    message.request.sdiag_family = static_cast<std::uint8_t>(local.sa_family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = ~0u;
    auto& id = message.request.id;
    id.idiag_cookie[0] = id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    auto ours = socketEnd(local), theirs = socketEnd(remote);
    id.idiag_sport = ours.port;
    id.idiag_dport = theirs.port;
    std::memcpy(id.idiag_src, ours.address.data(), ours.addressSize);
    std::memcpy(id.idiag_dst, theirs.address.data(), theirs.addressSize);
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    if (::sendto(kernel.get(), &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&address), sizeof address) !=
        static_cast<ssize_t>(sizeof message))
        return Error{"sock_diag", std::strerror(errno)};
    alignas(nlmsghdr) unsigned char reply[8192];
    ssize_t got = ::recv(kernel.get(), reply, sizeof reply, 0);
    constexpr std::size_t kHeaderSize = (sizeof(nlmsghdr) + 3) & ~std::size_t{3};
    nlmsghdr header{};
    if (got < static_cast<ssize_t>(kHeaderSize)) return Error{"sock_diag", "no answer"};
    std::memcpy(&header, reply, sizeof header);
    if (header.nlmsg_len > static_cast<std::size_t>(got)) return Error{"sock_diag", "a cut answer"};
    if (header.nlmsg_type == NLMSG_ERROR && header.nlmsg_len >= kHeaderSize + sizeof(nlmsgerr)) {
        nlmsgerr error{};
        std::memcpy(&error, reply + kHeaderSize, sizeof error);
        if (error.error == -ENOENT) return std::optional<uid_t>();
        return Error{"sock_diag", std::strerror(-error.error)};
    }
    if (header.nlmsg_type != SOCK_DIAG_BY_FAMILY || header.nlmsg_len < kHeaderSize + sizeof(inet_diag_msg))
        return Error{"sock_diag", "an answer of another kind"};
    inet_diag_msg found{};
    std::memcpy(&found, reply + kHeaderSize, sizeof found);
    // A socket no process holds any more (closed, or waiting out its time) is listed with
    // owner 0, root's: it is nobody's that can be known.
    if (found.idiag_inode == 0) return std::optional<uid_t>();
    return std::optional<uid_t>(found.idiag_uid);
}

}  // namespace

PortHolder foldListeners(std::string_view table, bool ipv6, int port, uid_t uid, PortHolder held) {
    for (auto line : tableRows(table)) {
        auto row = parseRow(line);
        if (!row || row->state != kListening) continue;
        auto colon = row->local.find(':');
        if (colon == std::string::npos) continue;
        auto listening = hexWord("0000" + row->local.substr(colon + 1));
        if (!listening || static_cast<int>(*listening) != port) continue;
        if (!reachableFromLoopback(std::string_view(row->local).substr(0, colon), ipv6)) continue;
        if (row->owner != static_cast<long>(uid)) return PortHolder::anotherAccount;
        if (held == PortHolder::nobody) held = PortHolder::thisUser;
    }
    return held;
}

SocketTable SocketTable::parse(std::string_view table) {
    SocketTable parsed;
    for (auto line : tableRows(table)) {
        auto row = parseRow(line);
        if (!row || row->owner < 0) continue;
        std::optional<uid_t> owner;
        if (row->inode != 0) owner = static_cast<uid_t>(row->owner);
        parsed.sockets_.insert_or_assign(row->local + ' ' + row->remote, Listed{owner});
    }
    return parsed;
}

std::optional<SocketTable::Listed> SocketTable::find(std::string_view local, std::string_view remote) const {
    auto found = sockets_.find(std::string(local) + ' ' + std::string(remote));
    if (found == sockets_.end()) return std::nullopt;
    return found->second;
}

PortHolder loopbackPortHolder(int port) {
    auto v4 = readTable("/proc/net/tcp");
    if (!v4) return PortHolder::unknown;
    auto held = foldListeners(*v4, false, port, ::geteuid(), PortHolder::nobody);
    // A machine without IPv6 has no second table.
    if (auto v6 = readTable("/proc/net/tcp6"); v6 && held != PortHolder::anotherAccount)
        held = foldListeners(*v6, true, port, ::geteuid(), held);
    return held;
}

LoopbackPeers::Sources LoopbackPeers::system() {
    return {askSocketOwner,
            [](int family) { return readTable(family == AF_INET ? "/proc/net/tcp" : "/proc/net/tcp6"); },
            [] { return std::chrono::steady_clock::now(); }, ::geteuid()};
}

LoopbackPeers::LoopbackPeers(std::chrono::milliseconds tableInterval, Sources sources)
    : tableInterval_(tableInterval), sources_(std::move(sources)) {}

std::optional<PeerOwner> LoopbackPeers::fromKernel(const sockaddr& ours, const sockaddr& theirs) {
    auto peer = sources_.askKernel(theirs, ours);
    if (!peer) return std::nullopt;
    if (*peer) return **peer == sources_.user ? PeerOwner::thisUser : PeerOwner::another;
    // A kernel without TCP diagnostics knows no socket, not even the one we hold.
    auto own = sources_.askKernel(ours, theirs);
    if (!own || !*own) return std::nullopt;
    return PeerOwner::another;  // gone, or held by no process any more
}

PeerOwner LoopbackPeers::fromTable(const Kept& kept, const sockaddr& ours, const sockaddr& theirs) const {
    if (!kept.table) return PeerOwner::unknown;
    auto listed = kept.table->find(tableAddress(theirs), tableAddress(ours));
    if (!listed) return PeerOwner::unknown;
    return listed->owner == sources_.user ? PeerOwner::thisUser : PeerOwner::another;
}

PeerOwner LoopbackPeers::known(const sockaddr& ours, const sockaddr& theirs) {
    if (ours.sa_family != theirs.sa_family || (ours.sa_family != AF_INET && ours.sa_family != AF_INET6))
        return PeerOwner::unknown;
    if (auto told = fromKernel(ours, theirs)) return *told;
    return fromTable(keptFor(ours.sa_family), ours, theirs);
}

std::optional<std::chrono::steady_clock::time_point> LoopbackPeers::nextTableRead(int family) const {
    if (family != AF_INET && family != AF_INET6) return std::nullopt;
    const auto& kept = keptFor(family);
    return kept.table ? kept.nextRead : std::nullopt;
}

PeerOwner LoopbackPeers::find(const sockaddr& ours, const sockaddr& theirs) {
    auto owner = known(ours, theirs);
    if (owner != PeerOwner::unknown || (ours.sa_family != AF_INET && ours.sa_family != AF_INET6)) return owner;
    auto& kept = keptFor(ours.sa_family);
    auto started = sources_.now();
    if (kept.nextRead && started < *kept.nextRead) return owner;
    tableRead_ = true;
    auto text = sources_.readTable(ours.sa_family);
    kept.table = text ? std::optional<SocketTable>(SocketTable::parse(*text)) : std::nullopt;
    // The thread that reads also accepts: it spends at most a tenth of its time here.
    auto cost = sources_.now() - started;
    kept.nextRead = started + std::max<std::chrono::steady_clock::duration>(tableInterval_, 10 * cost);
    return fromTable(kept, ours, theirs);
}

}  // namespace tessik
