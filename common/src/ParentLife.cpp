#include "common/ParentLife.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tessik {

bool endWhenParentEnds() {
    const char* named = std::getenv(kParentPipeVariable);
    if (!named) return false;
    std::string text = named;
    ::unsetenv(kParentPipeVariable);
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    int fd = std::stoi(text);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return false;
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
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
