// Running a child to its end, its output gathered whole.

#include "common/Process.h"

#include "Spawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <poll.h>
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

// Ends a spawned child that we are about to abandon, so no zombie stays behind.
void killAndReap(pid_t pid) {
    ::kill(-pid, SIGKILL);
    int status = 0;
    // A signal can interrupt the wait, so EINTR repeats it; any other failure, such as the child
    // having been collected already, ends the loop.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Signal 0 delivers nothing and only asks whether the group has members. A refusal such as EPERM
// still means somebody is there, so just ESRCH counts as gone.
bool groupIsGone(pid_t pid) { return ::kill(-pid, 0) != 0 && errno == ESRCH; }

// Drains the child's pipes while it runs and enforces the time-out.
class ChildWatch {
public:
    // The watch keeps a reference to the request, which must outlive it, and each sink points into
    // its own result_, so a copied or moved watch would write to the wrong place.
    ChildWatch(pid_t pid, const ProcessRequest& request, FileDescriptor output, FileDescriptor error)
        : pid_(pid), request_(request), pidFd_(openPidFd(pid)) {
        streams_[0] = {std::move(output), &result_.standardOutput};
        streams_[1] = {std::move(error), &result_.standardError};
        if (request.timeout) deadline_ = Clock::now() + *request.timeout;
    }

    // The second isDone() matters because advanceTimers() may just have sent the SIGKILL that
    // completes the work. The result is moved out, so call this once.
    ProcessResult run() {
        while (!isDone()) {
            advanceTimers();
            if (isDone()) break;
            waitForActivity();
            readAvailable();
            reapIfEnded();
        }
        return std::move(result_);
    }

private:
    struct Stream {
        FileDescriptor fd;
        std::string* sink = nullptr;
    };

    bool pipesOpen() const { return streams_[0].fd.isOpen() || streams_[1].fd.isOpen(); }

    // An unreaped child is never done, so its end is collected first. After a time-out, the group
    // must then be empty with the pipes closed, or SIGKILL sent; otherwise closed pipes or a spent
    // linger time suffice, since a surviving grandchild may hold a pipe open.
    bool isDone() const {
        if (!reaped_) return false;
        if (result_.timedOut) return killSent_ || (!pipesOpen() && groupIsGone(pid_));
        return !pipesOpen() || (lingerUntil_ && Clock::now() >= *lingerUntil_);
    }

    void advanceTimers() {
        auto now = Clock::now();
        // A child reaped before the deadline does not count as timed out, even if its descendants
        // still hold the pipes.
        if (!result_.timedOut && !reaped_ && deadline_ && now >= *deadline_) {
            result_.timedOut = true;
            ::kill(-pid_, SIGTERM);
            // The grace runs from the moment SIGTERM is sent: a 5 s deadline noticed at 5.02 s
            // with 2 s of grace gives SIGKILL at 7.02 s.
            killAt_ = now + request_.killGrace;
        }
        if (result_.timedOut && !killSent_ && killAt_ && now >= *killAt_) {
            ::kill(-pid_, SIGKILL);
            killSent_ = true;
        }
    }

    // Only timers that can still change something count. A deadline already acted on lies in the
    // past and would make every poll return at once.
    std::optional<Clock::time_point> nextTimer() const {
        std::optional<Clock::time_point> next;
        auto consider = [&next](std::optional<Clock::time_point> t) {
            if (t && (!next || *t < *next)) next = t;
        };
        if (!result_.timedOut && !reaped_) consider(deadline_);
        if (result_.timedOut && !killSent_) consider(killAt_);
        if (reaped_ && !result_.timedOut) consider(lingerUntil_);
        return next;
    }

    void waitForActivity() {
        std::vector<pollfd> fds;
        for (auto& stream : streams_)
            if (stream.fd.isOpen()) fds.push_back({stream.fd.get(), POLLIN, 0});
        bool watchingChild = !reaped_ && pidFd_.isOpen();
        if (watchingChild) fds.push_back({pidFd_.get(), POLLIN, 0});

        int timeoutMs = -1;
        if (auto next = nextTimer()) {
            // Rounding up avoids a busy loop: 0.4 ms left becomes 1, not 0. The clamp turns a
            // passed time into 0 and splits long waits into rounds of at most a minute.
            auto left = std::chrono::ceil<milliseconds>(*next - Clock::now()).count();
            timeoutMs = static_cast<int>(std::clamp<long long>(left, 0, 60'000));
        }
        // Without a pid descriptor, or while waiting for a timed-out group to empty,
        // look again in short slices.
        bool needsSlices = (!reaped_ && !pidFd_.isOpen()) || (result_.timedOut && reaped_ && !pipesOpen());
        if (needsSlices && (timeoutMs < 0 || timeoutMs > 10)) timeoutMs = 10;
        if (fds.empty() && timeoutMs < 0) timeoutMs = 10;
        ::poll(fds.data(), fds.size(), timeoutMs);
    }

    void readAvailable() {
        char buffer[65536];
        for (auto& stream : streams_) {
            if (!stream.fd.isOpen()) continue;
            // The pipe ends are blocking, so read only after poll reports something. One read per
            // stream and round lets the timers and the other stream have their turn.
            pollfd probe{stream.fd.get(), POLLIN, 0};
            if (::poll(&probe, 1, 0) <= 0) continue;
            ssize_t count = ::read(stream.fd.get(), buffer, sizeof buffer);
            if (count > 0) {
                stream.sink->append(buffer, static_cast<std::size_t>(count));
                // Only the first stream is limited, which includes error text when both share a
                // pipe. With a limit of 1000, 1000 bytes are kept and 1001 are dropped.
                if (&stream == &streams_[0] && request_.maxOutputBytes && stream.sink->size() > *request_.maxOutputBytes)
                    dropOversizedOutput();
            } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
                // End of file arrives once every holder of the write end has closed it.
                stream.fd.reset();
            }
        }
    }

    void dropOversizedOutput() {
        result_.outputTooLarge = true;
        result_.standardOutput.clear();
        result_.standardOutput.shrink_to_fit();
        streams_[0].fd.reset();
        ::kill(-pid_, SIGKILL);
    }

    void reapIfEnded() {
        if (reaped_) return;
        int status = 0;
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done != pid_) {
            // In this case neither an exit status nor a signal is recorded.
            if (done < 0 && errno == ECHILD) markReaped();  // someone else reaped it
            return;
        }
        if (WIFEXITED(status)) result_.exitStatus = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
        markReaped();
    }

    void markReaped() {
        reaped_ = true;
        // An ended child's descriptor stays readable, so keeping it would wake every later poll.
        pidFd_.reset();
        lingerUntil_ = Clock::now() + request_.lingerAfterExit;
    }

    pid_t pid_;
    const ProcessRequest& request_;
    FileDescriptor pidFd_;
    Stream streams_[2];
    ProcessResult result_;
    std::optional<Clock::time_point> deadline_;
    std::optional<Clock::time_point> killAt_;
    std::optional<Clock::time_point> lingerUntil_;
    bool reaped_ = false;
    bool killSent_ = false;
};

}  // namespace

Result<ProcessResult> runProcess(const ProcessRequest& request) {
    auto output = makePipe();
    if (!output) return output.error();
    std::optional<Pipe> error;
    if (request.errorStream == ErrorStream::Separate) {
        auto made = makePipe();
        if (!made) return made.error();
        error = std::move(*made);
    }

    auto pid = spawnInOwnGroup({request.arguments, request.environment, request.workingDirectory,
                                output->write.get(), error ? error->write.get() : output->write.get()});
    if (!pid) return pid.error();

    // Our copies of the write ends must go, or the read ends would never reach end of file.
    output->write.reset();
    if (error) error->write.reset();
    try {
        // With a shared pipe, the second stream gets an empty descriptor and counts as closed from
        // the start.
        ChildWatch watch(*pid, request, std::move(output->read), error ? std::move(error->read) : FileDescriptor());
        return watch.run();
    } catch (...) {
        killAndReap(*pid);
        throw;
    }
}

}  // namespace tessik
