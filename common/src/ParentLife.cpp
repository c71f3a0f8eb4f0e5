#include "common/ParentLife.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tessik {

bool endWhenParentEnds() {
    const char* named = std::getenv(kParentPipeVariable);
    if (!named) return false;
    std::string text = named;
    ::unsetenv(kParentPipeVariable);
    auto colon = text.find(':');
    auto isNumber = [](std::string_view digits) {
        return !digits.empty() && digits.size() <= 9 && digits.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (colon == std::string::npos || !isNumber(std::string_view(text).substr(0, colon)) ||
        !isNumber(std::string_view(text).substr(colon + 1)))
        return false;
    int fd = std::stoi(text.substr(0, colon));
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return false;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    if (std::stol(text.substr(colon + 1)) != ::getppid()) {
        // Started further down (by an agent), so not ours to watch; or our parent ended
        // before we looked, and then its pipe has hung up.
        pollfd pipe{fd, POLLIN, 0};
        if (::poll(&pipe, 1, 0) != 1 || (pipe.revents & POLLHUP) == 0) return false;
        ::kill(::getpid(), SIGTERM);
        return true;
    }
    std::thread([fd] {
        // Nobody writes: a read returns only at the end (or on an error, as good as one).
        char byte;
        while (true) {
            auto got = ::read(fd, &byte, 1);
            if (got == 0 || (got < 0 && errno != EINTR)) break;
        }
        ::kill(::getpid(), SIGTERM);
    }).detach();
    return true;
}

}  // namespace tessik
