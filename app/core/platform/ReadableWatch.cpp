#include "core/platform/ReadableWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace varnel {

bool ReadableWatch::start(int fd, std::function<void()> onReadable) {
    if (thread_.joinable() || fd < 0 || ::pipe2(wakePipe_, O_CLOEXEC) != 0) return false;
    onReadable_ = std::move(onReadable);
    thread_ = std::thread([this, fd] { loop(fd); });
    return true;
}

void ReadableWatch::stop() {
    if (!thread_.joinable()) return;
    char stop = 1;
    [[maybe_unused]] auto written = ::write(wakePipe_[1], &stop, 1);
    thread_.join();
    for (int& end : wakePipe_) {
        ::close(end);
        end = -1;
    }
}

void ReadableWatch::loop(int fd) {
    for (;;) {
        std::array<pollfd, 2> fds{{{fd, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (fds[1].revents != 0) return;
        if (fds[0].revents != 0) onReadable_();
    }
}

}  // namespace varnel
