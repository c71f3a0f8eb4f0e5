#include "common/Process.h"

#include "TiedSpawn.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tessik {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kDefaultSearchPath = "/bin:/usr/bin";

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~FileDescriptor() { reset(); }

    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_ = -1;
};

struct Pipe {
    FileDescriptor read;
    FileDescriptor write;
};

Result<Pipe> makePipe() {
    int fds[2];
    // Close-on-exec, so children started by other threads never inherit our ends.
    if (::pipe2(fds, O_CLOEXEC) != 0) return Error{"spawn", std::strerror(errno)};
    return Pipe{FileDescriptor(fds[0]), FileDescriptor(fds[1])};
}

using Environment = std::map<std::string, std::optional<std::string>>;

std::vector<std::string> childEnvironment(const Environment& changes) {
    std::vector<std::string> entries;
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string_view text(*entry);
        auto name = text.substr(0, text.find('='));
        if (!changes.contains(std::string(name))) entries.emplace_back(text);
    }
    for (const auto& [name, value] : changes) {
        if (value) entries.push_back(name + "=" + *value);
    }
    return entries;
}

std::string childSearchPath(const Environment& changes) {
    if (auto it = changes.find("PATH"); it != changes.end()) return it->second.value_or(kDefaultSearchPath);
    const char* inherited = std::getenv("PATH");
    return inherited ? inherited : kDefaultSearchPath;
}

// Ends a spawned child that we are about to abandon, so no zombie stays behind.
void killAndReap(pid_t pid) {
    ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

int openPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

bool groupIsGone(pid_t pid) { return ::kill(-pid, 0) != 0 && errno == ESRCH; }

// Drains the child's pipes while it runs and enforces the time-out.
class ChildWatch {
public:
    ChildWatch(pid_t pid, const ProcessRequest& request, FileDescriptor output, FileDescriptor error)
        : pid_(pid), request_(request), pidFd_(openPidFd(pid)) {
        streams_[0] = {std::move(output), &result_.standardOutput};
        streams_[1] = {std::move(error), &result_.standardError};
        if (request.timeout) deadline_ = Clock::now() + *request.timeout;
    }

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

    bool isDone() const {
        if (!reaped_) return false;
        if (result_.timedOut) return killSent_ || (!pipesOpen() && groupIsGone(pid_));
        return !pipesOpen() || (lingerUntil_ && Clock::now() >= *lingerUntil_);
    }

    void advanceTimers() {
        auto now = Clock::now();
        if (!result_.timedOut && !reaped_ && deadline_ && now >= *deadline_) {
            result_.timedOut = true;
            ::kill(-pid_, SIGTERM);
            killAt_ = now + request_.killGrace;
        }
        if (result_.timedOut && !killSent_ && killAt_ && now >= *killAt_) {
            ::kill(-pid_, SIGKILL);
            killSent_ = true;
        }
    }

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
            pollfd probe{stream.fd.get(), POLLIN, 0};
            if (::poll(&probe, 1, 0) <= 0) continue;
            ssize_t count = ::read(stream.fd.get(), buffer, sizeof buffer);
            if (count > 0) {
                stream.sink->append(buffer, static_cast<std::size_t>(count));
                if (&stream == &streams_[0] && request_.maxOutputBytes && stream.sink->size() > *request_.maxOutputBytes)
                    dropOversizedOutput();
            } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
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
            if (done < 0 && errno == ECHILD) markReaped();  // someone else reaped it
            return;
        }
        if (WIFEXITED(status)) result_.exitStatus = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
        markReaped();
    }

    void markReaped() {
        reaped_ = true;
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

std::optional<std::filesystem::path> findExecutable(const std::string& program, const std::string& searchPath) {
    std::string_view rest(searchPath);
    while (true) {
        auto colon = rest.find(':');
        auto entry = rest.substr(0, colon);
        if (!entry.empty()) {
            std::filesystem::path candidate = std::filesystem::path(entry) / program;
            struct stat info {};
            if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

namespace {

// What a child gets, whoever started it: its arguments, environment and folder, the given
// input descriptor (or /dev/null, for -1) on standard input, the given descriptors (or /dev/null, for -1) on standard output and
// error, its own process group, and default signal dispositions; tied to our life unless
// `endsWithParent` is false.
struct SpawnRequest {
    const std::vector<std::string>& arguments;
    const Environment& environment;
    const std::optional<std::filesystem::path>& workingDirectory;
    int outputFd;
    int errorFd;
    int inputFd = -1;
    bool endsWithParent = true;
};

detail::SpawnedChild spawned(const std::string& executable, std::vector<char*>& argv, std::vector<char*>& envp,
                           const SpawnRequest& request) {
    return {executable.c_str(), argv.data(), envp.data(),
            request.workingDirectory ? request.workingDirectory->c_str() : nullptr, request.inputFd, request.outputFd,
            request.errorFd};
}

Result<pid_t> spawnInOwnGroup(const SpawnRequest& request) {
    if (request.arguments.empty() || request.arguments.front().empty()) return Error{"spawn", "No program given"};

    const std::string& program = request.arguments.front();
    std::string executable = program;
    if (program.find('/') == std::string::npos) {
        auto found = findExecutable(program, childSearchPath(request.environment));
        if (!found) return Error{"not-found", "No such file or directory: " + program};
        executable = found->string();
    }

    std::vector<std::string> environment = childEnvironment(request.environment);
    std::vector<char*> envp;
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> arguments = request.arguments;
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = 0;
    auto child = spawned(executable, argv, envp, request);
    int spawnError = request.endsWithParent ? detail::spawnTied(child, pid) : detail::spawnApart(child, pid);
    if (spawnError != 0) {
        std::error_code ignored;
        if (request.workingDirectory && !std::filesystem::is_directory(*request.workingDirectory, ignored))
            return Error{"spawn", "No such working directory: " + request.workingDirectory->string()};
        std::string code = spawnError == ENOENT ? "not-found" : "spawn";
        return Error{code, std::string(std::strerror(spawnError)) + ": " + program};
    }
    return pid;
}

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

    output->write.reset();
    if (error) error->write.reset();
    try {
        ChildWatch watch(*pid, request, std::move(output->read), error ? std::move(error->read) : FileDescriptor());
        return watch.run();
    } catch (...) {
        killAndReap(*pid);
        throw;
    }
}

// ---- ChildProcess ----

namespace {

// Cuts one stream into lines for its callback; a line past the limit is dropped whole.
class LineSplitter {
public:
    LineSplitter(const std::function<void(std::string_view)>& onLine, std::size_t maxLineBytes)
        : onLine_(onLine), maxLineBytes_(maxLineBytes) {}

    // Returns how many lines were dropped.
    std::size_t feed(std::string_view chunk) {
        std::size_t dropped = 0;
        while (!chunk.empty()) {
            auto newline = chunk.find('\n');
            auto piece = chunk.substr(0, newline);
            if (!dropping_) {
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

// A pipe already holding `text` with its writing end closed: the child reads the text, then
// the end of its input. Filled before the child starts, so no write can block or meet a
// child that is gone.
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
    if (::lseek(file.get(), 0, SEEK_SET) != 0) return Error{"spawn", std::strerror(errno)};
    return file;
}

}  // namespace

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
    int errorFd = error ? error->write.get() : (request.mergeErrorIntoOutput ? outputFd : -1);
    auto pid = spawnInOwnGroup({request.arguments, request.environment, request.workingDirectory, outputFd, errorFd,
                                input.get(), request.endsWithParent});
    if (!pid) return pid.error();
    input.reset();
    if (output) output->write.reset();
    if (error) error->write.reset();
    int readFd = output ? output->read.release() : -1;
    int errorReadFd = error ? error->read.release() : -1;
    return std::unique_ptr<ChildProcess>(new ChildProcess(*pid, readFd, errorReadFd, std::move(request)));
}

ChildProcess::ChildProcess(int pid, int outputFd, int errorFd, ChildProcessRequest request)
    : pid_(pid), outputFd_(outputFd), errorFd_(errorFd), pidFd_(openPidFd(pid)), request_(std::move(request)) {
    if (outputFd_ >= 0 || errorFd_ >= 0) {
        if (::pipe2(stopPipe_, O_CLOEXEC) != 0) stopPipe_[0] = stopPipe_[1] = -1;
        readerDone_ = false;
        reader_ = std::thread([this] { readStreams(); });
    }
}

ChildProcess::~ChildProcess() {
    terminate();
    // A grandchild that left the group may still hold the pipes: stop reading soon.
    waitForStreams(milliseconds(100));
    stopReading();
    for (int fd : {pidFd_, stopPipe_[0], stopPipe_[1]})
        if (fd >= 0) ::close(fd);
}

void ChildProcess::readStreams() {
    struct Stream {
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
        for (auto& stream : streams) fds[count++] = {stream.fd, static_cast<short>(stream.fd >= 0 ? POLLIN : 0), 0};
        if (stopPipe_[0] >= 0) fds[count++] = {stopPipe_[0], POLLIN, 0};
        if (::poll(fds, count, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (count == 3 && (fds[2].revents & POLLIN)) break;
        for (std::size_t i = 0; i < 2; ++i) {
            auto& stream = streams[i];
            if (stream.fd < 0 || fds[i].revents == 0) continue;
            ssize_t read = ::read(stream.fd, buffer, sizeof buffer);
            if (read < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (read <= 0) {
                stream.lines.finish();
                close(stream.fd);
                continue;
            }
            if (auto dropped = stream.lines.feed({buffer, static_cast<std::size_t>(read)})) {
                std::lock_guard lock(mutex_);
                droppedLines_ += dropped;
            }
        }
    }
    for (auto& stream : streams)
        if (stream.fd >= 0) close(stream.fd);
    std::lock_guard lock(mutex_);
    readerDone_ = true;
}

bool ChildProcess::reap(bool block) {
    std::lock_guard lock(mutex_);
    if (reaped_) return true;
    int status = 0;
    pid_t done;
    do {
        done = ::waitpid(pid_, &status, block ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done == 0) return false;
    reaped_ = true;
    if (done == pid_) {
        if (WIFEXITED(status)) exitStatus_ = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) signal_ = WTERMSIG(status);
    }
    return true;
}

bool ChildProcess::isRunning() { return !reap(false); }

bool ChildProcess::wait(std::optional<milliseconds> timeout) {
    std::optional<Clock::time_point> deadline;
    if (timeout) deadline = Clock::now() + *timeout;
    while (!reap(false)) {
        int slice = 10;
        if (pidFd_ >= 0) slice = 1000;
        if (deadline) {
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
            std::lock_guard lock(mutex_);
            if (readerDone_) return true;
        }
        if (Clock::now() >= until) return false;
        std::this_thread::sleep_for(milliseconds(1));
    }
}

void ChildProcess::stopReading() {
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
    if (!reaped_) ::kill(-pid_, signal);
}

void ChildProcess::terminate(milliseconds grace) {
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
    reap(true);
}

}  // namespace tessik
