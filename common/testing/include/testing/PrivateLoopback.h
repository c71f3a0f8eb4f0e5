#pragma once

// A network of this test process's own: a fresh network namespace with its loopback up, so a
// port the product fixes (the USB tunnel's) is the test's alone, whatever else runs on the
// machine. Every process the test starts afterwards shares it. Root only.

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace tessik::testing {

// Whether this process now has its own network, its loopback up.
inline bool takePrivateLoopback() {
    if (::unshare(CLONE_NEWNET) != 0) return false;
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return false;
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    up = up && ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    ::close(fd);
    return up;
}

}  // namespace tessik::testing
