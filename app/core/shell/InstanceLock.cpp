/*
 * Holds a non-blocking flock on a file for as long as its descriptor stays open; closing the
 * descriptor gives the lock up. take opens and checks the file and returns the outcome as an
 * object, and moving that object hands the descriptor on, so exactly one owner closes it.
 */
#include "core/shell/InstanceLock.h"

#include "core/platform/AppPaths.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace varnel {

namespace fs = std::filesystem;

fs::path InstanceLock::defaultPath() { return AppPaths::runDir() / "varnel.lock"; }

InstanceLock InstanceLock::take(const fs::path& file) {
    InstanceLock lock;
    // Close-on-exec: a child (TessikMCP, an agent) that outlived us would hold our place.
    constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NOFOLLOW;
    // O_NOFOLLOW makes a symbolic link at this path fail to open, which ends as unavailable.
    int fd = ::open(file.c_str(), kFlags);
    if (fd < 0 && errno == ENOENT) {
        AppPaths::makeAppFolder(file.parent_path());
        fd = ::open(file.c_str(), kFlags | O_CREAT, 0600);
    }
    // Filled from the open descriptor, not the path, so the file checked is the file locked.
    struct stat info {};
    if (fd < 0) {
        lock.problem_ = std::strerror(errno);
    } else if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
        lock.problem_ = "not a file of this user's";
    } else if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lock.fd_ = fd;
        lock.state_ = State::taken;
        return lock;
    } else if (errno == EWOULDBLOCK) {
        lock.state_ = State::heldElsewhere;
    } else {
        lock.problem_ = std::strerror(errno);
    }
    // Reached without the lock; a file that was opened but refused or held elsewhere is closed
    // here.
    if (fd >= 0) ::close(fd);
    return lock;
}

InstanceLock::~InstanceLock() {
    if (fd_ >= 0) ::close(fd_);
}

// The source is left with -1 and unavailable, so its destructor closes nothing.
InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      state_(std::exchange(other.state_, State::unavailable)),
      problem_(std::move(other.problem_)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this == &other) return *this;
    // Assigning over a taken lock releases it.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    state_ = std::exchange(other.state_, State::unavailable);
    problem_ = std::move(other.problem_);
    return *this;
}

}  // namespace varnel
