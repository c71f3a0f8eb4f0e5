// A child that runs beside us, its output cut into lines on a reader thread of its own.

#include "common/Process.h"
#include "common/ProcessStatus.h"

#include "Spawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessik {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using detail::FileDescriptor;
using detail::Pipe;
using detail::makePipe;
using detail::openPidFd;
using detail::spawnInOwnGroup;

// Cuts one stream into lines for its callback; a line past the limit is dropped whole.
class LineSplitter {
public:
    // Keeps a reference to the callback, not a copy, so the function must outlive the splitter.
    LineSplitter(const std::function<void(std::string_view)>& onLine, std::size_t maxLineBytes)
        : onLine_(onLine), maxLineBytes_(maxLineBytes) {}

    // Returns how many lines were dropped.
    std::size_t feed(std::string_view chunk) {
        std::size_t dropped = 0;
        while (!chunk.empty()) {
            auto newline = chunk.find('\n');
            auto piece = chunk.substr(0, newline);
            if (!dropping_) {
                // The limit counts the whole line across chunks: with a limit of 10, 8 bytes
                // pending and 3 more arriving drop it. What follows up to the line feed is
                // skipped, so memory stays bounded.
                if (pending_.size() + piece.size() > maxLineBytes_) {
                    dropping_ = true;
                    pending_.clear();
                    ++dropped;
                } else {
                    pending_.append(piece);
                }
            }
            if (newline == std::string_view::npos) break;
            deliver();
            chunk.remove_prefix(newline + 1);
        }
        return dropped;
    }

    // The end of the stream: a last line without a line feed counts.
    void finish() {
        if (!pending_.empty() || dropping_) deliver();
    }

private:
    // Ends the current line either way. A dropped line only clears its flag here, so the next one
    // starts afresh; an empty line does reach the callback.
    void deliver() {
        if (dropping_) {
            dropping_ = false;
        } else {
            onLine_(pending_);
        }
        pending_.clear();
    }

    const std::function<void(std::string_view)>& onLine_;
    std::size_t maxLineBytes_;
    std::string pending_;
    bool dropping_ = false;
};

// An anonymous in-memory file holding `text`, read from its start: any size, and no name in
// the file system for another user to open.
Result<FileDescriptor> prefilledInput(const std::string& text) {
    FileDescriptor file(::memfd_create("standard-input", MFD_CLOEXEC));
    if (file.get() < 0) return Error{"spawn", std::strerror(errno)};
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t count = ::write(file.get(), text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) return Error{"spawn", "Standard input could not be written"};
        written += static_cast<std::size_t>(count);
    }
    // The writes left the offset at the end, and a child inheriting the descriptor shares that
    // offset, so it would read nothing without this.
    if (::lseek(file.get(), 0, SEEK_SET) != 0) return Error{"spawn", std::strerror(errno)};
    return file;
}

// Whether a live process other than `group`'s leader is in that process group. The kernel
// offers no count of a group's members, so /proc is read: a dead leader not yet reaped
// keeps the group's id and answers kill(-group, 0) itself.
bool groupHasOthers(pid_t group) {
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return false;
    bool found = false;
    while (dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(entry->d_name, &end, 10);
        // Entries that are not process numbers, such as "self", fail the parse. The leader is left
        // out because it may be a dead process still waiting to be reaped.
        if (pid <= 0 || *end != '\0' || pid == group) continue;
        auto status = processStatus(static_cast<pid_t>(pid));
        if (status && status->group == group && !status->hasEnded()) {
            found = true;
            break;
        }
    }
    ::closedir(proc);
    return found;
}

}  // namespace

// Prepares the input file and the pipes, spawns the child in a group of its own, then hands the
// read ends to the new object. A failure on the way returns its error, and the descriptors made so
// far close with their owners.
Result<std::unique_ptr<ChildProcess>> ChildProcess::start(ChildProcessRequest request) {
    FileDescriptor input;
    if (request.standardInput) {
        auto made = prefilledInput(*request.standardInput);
        if (!made) return made.error();
        input = std::move(*made);
    }
    std::optional<Pipe> output;
    std::optional<Pipe> error;
    if (request.onOutputLine) {
        auto made = makePipe();
        if (!made) return made.error();
        output = std::move(*made);
    }
    bool errorApart = static_cast<bool>(request.onErrorLine);
    if (errorApart) {
        auto made = makePipe();
        if (!made) return made.error();
        error = std::move(*made);
    }
    int outputFd = output ? output->write.get() : -1;
    // A callback for error lines wins over merging. Merging without an output callback has no pipe
    // to join, so it leaves -1 as well.
    int errorFd = error ? error->write.get() : (request.mergeErrorIntoOutput ? outputFd : -1);
    auto pid = spawnInOwnGroup({request.arguments, request.environment, request.workingDirectory, outputFd, errorFd,
                                input.get(), request.endsWithParent});
    if (!pid) return pid.error();
    input.reset();
    // Our copies of the write ends must go: while one is open, the reader would never see the end
    // of the stream, even after the child is gone.
    if (output) output->write.reset();
    if (error) error->write.reset();
    int readFd = output ? output->read.release() : -1;
    int errorReadFd = error ? error->read.release() : -1;
    return std::unique_ptr<ChildProcess>(new ChildProcess(*pid, readFd, errorReadFd, std::move(request)));
}

ChildProcess::ChildProcess(int pid, int outputFd, int errorFd, ChildProcessRequest request)
    : pid_(pid), outputFd_(outputFd), errorFd_(errorFd), pidFd_(openPidFd(pid)), request_(std::move(request)) {
    // The reader starts last, since it uses the request and the stop pipe from its first moment.
    if (request_.groupEndsWithParent && request_.endsWithParent) guardGroup();
    if (outputFd_ >= 0 || errorFd_ >= 0) {
        if (::pipe2(stopPipe_, O_CLOEXEC) != 0) stopPipe_[0] = stopPipe_[1] = -1;
        readerDone_ = false;
        reader_ = std::thread([this] { readStreams(); });
    }
}

ChildProcess::~ChildProcess() {
    // Ending the child first lets its last output still arrive. The reader is joined before the
    // stop pipe closes, because it polls that pipe. Callbacks run on the reader thread, so none of
    // them may destroy this object.
    terminate();
    // A grandchild that left the group may still hold the pipes: stop reading soon.
    waitForStreams(milliseconds(100));
    stopReading();
    for (int fd : {pidFd_, stopPipe_[0], stopPipe_[1]})
        if (fd >= 0) ::close(fd);
}

void ChildProcess::readStreams() {
    struct Stream {
        // Refers to the member itself, so closing a stream sets outputFd_ or errorFd_ to -1 and
        // thereby ends the loop below.
        int& fd;
        LineSplitter lines;
    };
    Stream streams[2] = {{outputFd_, LineSplitter(request_.onOutputLine, request_.maxLineBytes)},
                         {errorFd_, LineSplitter(request_.onErrorLine, request_.maxLineBytes)}};
    char buffer[65536];
    auto close = [this](int& fd) {
        std::lock_guard lock(mutex_);
        ::close(fd);
        fd = -1;
    };
    while (outputFd_ >= 0 || errorFd_ >= 0) {
        // The descriptors change only on this thread, so they are read here without the lock.
        pollfd fds[3];
        nfds_t count = 0;
        // A closed stream keeps its slot, as poll skips negative descriptors. Slot i thus stays
        // with stream i, and the stop pipe is found at index 2.
        for (auto& stream : streams) fds[count++] = {stream.fd, static_cast<short>(stream.fd >= 0 ? POLLIN : 0), 0};
        if (stopPipe_[0] >= 0) fds[count++] = {stopPipe_[0], POLLIN, 0};
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Looked at before the streams, so a stop request wins even while a grandchild keeps
        // writing.
        if (count == 3 && (fds[2].revents & POLLIN)) break;
        for (std::size_t i = 0; i < 2; ++i) {
            auto& stream = streams[i];
            // Accepts any event, not just POLLIN: a hang-up without data must reach read() too,
            // which then reports the end of the stream.
            if (stream.fd < 0 || fds[i].revents == 0) continue;
            ssize_t read = ::read(stream.fd, buffer, sizeof buffer);
            if (read < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            bool output = i == 0;
            if (read <= 0) {
                stream.lines.finish();
                close(stream.fd);
                if (output && request_.afterOutputRead) request_.afterOutputRead();
                continue;
            }
            if (auto dropped = stream.lines.feed({buffer, static_cast<std::size_t>(read)})) {
                std::lock_guard lock(mutex_);
                droppedLines_ += dropped;
            }
            if (output && request_.afterOutputRead) request_.afterOutputRead();
        }
    }
    // Reached with open streams only after a stop or a poll failure; a last line without its line
    // feed is then not delivered.
    for (auto& stream : streams)
        if (stream.fd >= 0) close(stream.fd);
    std::lock_guard lock(mutex_);
    readerDone_ = true;
}

// The guard reads its standard input, a pipe whose only write end we hold; the end of it
// means we are gone. dash's kill takes no "--", so the group is named right after the signal.
void ChildProcess::guardGroup() {
    auto made = makePipe();
    if (!made) return;
    // The text after the script becomes $0 and the child's process number $1, so for child 4321
    // the guard signals -4321, the whole group, with a second between the two signals.
    std::vector<std::string> arguments = {
        "/bin/sh", "-c",
        "read -r _; kill -TERM -\"$1\" 2>/dev/null; sleep 1; kill -KILL -\"$1\" 2>/dev/null",
        "varnel-group-guard", std::to_string(pid_)};
    detail::Environment environment = {{"PATH", "/bin:/usr/bin"}};
    std::optional<std::filesystem::path> folder("/");
    // The guard gets its own group, so signals to the child's group miss it, and the final false
    // keeps it from ending with us, which is when it has to act.
    auto guard = spawnInOwnGroup({arguments, environment, folder, -1, -1, made->read.get(), false});
    if (!guard) return;
    guardPid_ = *guard;
    guardPipe_ = made->write.release();
}

// The guard must be dead before the pipe closes. Closing first would end its read and make it
// signal a group whose number may already belong to someone else.
void ChildProcess::retireGuard() {
    if (guardPid_ < 0) return;
    ::kill(guardPid_, SIGKILL);
    while (::waitpid(guardPid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    ::close(guardPipe_);
    guardPid_ = guardPipe_ = -1;
}

// Runs with mutex_ held by reap(), so it signals directly: signalGroup() would take the same lock
// again.
void ChildProcess::endLeftovers(bool block) {
    siginfo_t info{};
    // WNOWAIT sees the child's end without reaping it, which keeps its number, and so the group's,
    // from being reused while the signals below go out.
    int options = WEXITED | WNOWAIT | (block ? 0 : WNOHANG);
    int waited;
    do {
        waited = ::waitid(P_PID, static_cast<id_t>(pid_), &info, options);
    } while (waited < 0 && errno == EINTR);
    // With WNOHANG, waitid also returns 0 for a child still running and leaves si_pid at 0, hence
    // the second test.
    if (waited != 0 || info.si_pid != pid_ || !groupHasOthers(pid_)) return;
    ::kill(-pid_, SIGTERM);
    auto deadline = Clock::now() + request_.leftoverGrace;
    while (groupHasOthers(pid_)) {
        if (Clock::now() >= deadline) {
            ::kill(-pid_, SIGKILL);
            break;
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
}

// Collects the child's end once and records the result; later calls return at once. Leftovers are
// dealt with before waitpid, which gives the process number back to the system. If waitpid fails,
// the child still counts as reaped, with neither exit status nor signal set.
bool ChildProcess::reap(bool block) {
    std::lock_guard lock(mutex_);
    if (reaped_) return true;
    if (request_.groupEndsWithChild) endLeftovers(block);
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0) return false;
    reaped_ = true;
    retireGuard();
    if (done == pid_) {
        if (WIFEXITED(status)) exitStatus_ = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) signal_ = WTERMSIG(status);
    }
    return true;
}

bool ChildProcess::isRunning() { return !reap(false); }

// Without a timeout it waits until the child ends; with zero it checks once. True means that the
// child ended, not that all its output was read.
bool ChildProcess::wait(std::optional<milliseconds> timeout) {
    std::optional<Clock::time_point> deadline;
    if (timeout) deadline = Clock::now() + *timeout;
    while (!reap(false)) {
        int slice = 10;
        if (pidFd_ >= 0) slice = 1000;
        if (deadline) {
            // Rounded up, so 0.4 ms left waits 1 ms rather than giving up early. With a pidfd, 250
            // ms left makes a slice of 250, and 5000 ms one of 1000.
            auto left = std::chrono::ceil<milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0) return false;
            slice = static_cast<int>(std::min<long long>(left, slice));
        }
        if (pidFd_ >= 0) {
            pollfd fd{pidFd_, POLLIN, 0};
            ::poll(&fd, 1, slice);
        } else {
            std::this_thread::sleep_for(milliseconds(slice));
        }
    }
    // Let the reader hand over what is left in the pipes.
    waitForStreams(milliseconds(100));
    return true;
}

bool ChildProcess::waitForStreams(milliseconds limit) {
    auto until = Clock::now() + limit;
    while (true) {
        {
            // The lock is held only for the check, because the reader needs it to report that it
            // is done.
            std::lock_guard lock(mutex_);
            if (readerDone_) return true;
        }
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
}

void ChildProcess::stopReading() {
    // Lets several threads ask for the stop: one joins, and the next finds nothing joinable. The
    // join also waits for a callback that is still running.
    std::lock_guard join(readerJoin_);
    if (!reader_.joinable()) return;
    if (stopPipe_[1] >= 0) (void)::write(stopPipe_[1], "x", 1);
    reader_.join();
}

std::optional<int> ChildProcess::exitStatus() const {
    std::lock_guard lock(mutex_);
    return exitStatus_;
}

std::optional<int> ChildProcess::terminatingSignal() const {
    std::lock_guard lock(mutex_);
    return signal_;
}

std::size_t ChildProcess::droppedLines() const {
    std::lock_guard lock(mutex_);
    return droppedLines_;
}

void ChildProcess::signalGroup(int signal) {
    std::lock_guard lock(mutex_);
    // Check and kill share the lock with reap(), so the number cannot be released between them.
    if (!reaped_) ::kill(-pid_, signal);
}

void ChildProcess::terminate(milliseconds grace) {
    // This check reaps a child that has already ended, and then no further signal is sent from
    // here.
    if (!isRunning()) return;
    signalGroup(SIGTERM);
    // Watch for the end without reaping, so the group id stays ours until the SIGKILL
    // below has reached whatever the child left in its group.
    auto deadline = Clock::now() + grace;
    while (Clock::now() < deadline) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_)
            break;
        if (pidFd_ >= 0) {
            pollfd fd{pidFd_, POLLIN, 0};
            auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now()).count();
            ::poll(&fd, 1, static_cast<int>(std::clamp<long long>(left, 0, 1000)));
        } else {
            std::this_thread::sleep_for(milliseconds(5));
        }
    }
    signalGroup(SIGKILL);
    // Blocking is fine here, since SIGKILL cannot be caught or ignored.
    reap(true);
}

}  // namespace tessik
