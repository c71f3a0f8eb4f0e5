#pragma once

#include <cstdint>

namespace tessik::testing {

// A loopback port this test holds with a listening socket, so a TessikMCP started with
// TESSIK_PORT set to it cannot serve HTTP there and ends with its input.
class HeldPort {
public:
    HeldPort();
    ~HeldPort();
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    std::uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

}  // namespace tessik::testing
