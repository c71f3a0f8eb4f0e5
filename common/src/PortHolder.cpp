#include "common/PortHolder.h"

#include "common/Lines.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace tessik {
namespace {

constexpr std::string_view kListening = "0A";
// The tables of a busy machine stay far below this.
constexpr std::size_t kMaxTableBytes = 16 * 1024 * 1024;

std::optional<std::uint32_t> hexWord(std::string_view text) {
    if (text.size() != 8) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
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

}  // namespace

PortHolder foldListeners(std::string_view table, bool ipv6, int port, uid_t uid, PortHolder held) {
    bool first = true;
    for (auto line : splitLines(table)) {
        if (first) {  // the column names
            first = false;
            continue;
        }
        // "sl local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ..."
        std::istringstream fields{std::string(line)};
        std::string slot, local, remote, state, queues, timer, retransmits;
        long owner = -1;
        if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> owner)) continue;
        if (state != kListening) continue;
        auto colon = local.find(':');
        if (colon == std::string::npos) continue;
        auto listening = hexWord("0000" + local.substr(colon + 1));
        if (!listening || static_cast<int>(*listening) != port) continue;
        if (!reachableFromLoopback(std::string_view(local).substr(0, colon), ipv6)) continue;
        if (owner != static_cast<long>(uid)) return PortHolder::anotherAccount;
        if (held == PortHolder::nobody) held = PortHolder::thisUser;
    }
    return held;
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

}  // namespace tessik
