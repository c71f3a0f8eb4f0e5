#pragma once

// One Varnel per user: the running one holds an exclusive lock on a file in the user's private
// folder from its start to its end. The kernel lets go of it when the process ends, however it
// ends, so what a killed Varnel left (its socket) never keeps a later start out, and of two
// starts at the same moment exactly one takes it.

#include <filesystem>
#include <string>

namespace varnel {

class InstanceLock {
public:
    enum class State { taken, heldElsewhere, unavailable };

    // ~/.varnel/run/varnel.lock.
    static std::filesystem::path defaultPath();

    // Tries once. Makes the file (and its private folder) only when it is not there yet, so a
    // start that finds the lock held has written nothing.
    static InstanceLock take(const std::filesystem::path& file);

    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;

    State state() const { return state_; }
    bool isTaken() const { return state_ == State::taken; }
    // Why the file could not be locked, for an unavailable lock.
    const std::string& problem() const { return problem_; }

private:
    int fd_ = -1;
    State state_ = State::unavailable;
    std::string problem_;
};

}  // namespace varnel
