#pragma once

// A plain TCP client for the HTTP tests: the bytes go out exactly as written, in as many
// segments as given, and the reply is read to the server's close.

#include <cstdint>
#include <string>
#include <vector>

namespace tessik::mcp::http::testing {

class RawConnection {
public:
    explicit RawConnection(std::uint16_t port);
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    void send(const std::string& bytes);
    // Exactly `count` bytes, or fewer when the server closes first.
    std::string receive(std::size_t count);
    // Everything until the server closes (at most 5 seconds).
    std::string receiveAll();

private:
    int fd_ = -1;
};

// One request, sent whole; the whole reply.
std::string roundTrip(std::uint16_t port, const std::string& request);

}  // namespace tessik::mcp::http::testing
