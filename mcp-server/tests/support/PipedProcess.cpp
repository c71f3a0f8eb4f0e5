/*
 * Starts a program with pipes on its standard input and output and talks to it under time limits.
 * The constructor makes both pipes, gives the child one end of each and keeps the others in input_
 * and output_. Reading goes through fill, which adds one chunk at a time to buffer_, and readLine
 * and readRest take their text from there. waitForExit stores the exit status, which also tells
 * the destructor whether there is still a child to kill.
 */
#include "support/PipedProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace tessik::testing {

namespace {

// For calls such as posix_spawn that return their error number and do not set errno.
void check(int result, const char* what) {
    if (result != 0) throw std::runtime_error(std::string(what) + ": " + std::strerror(result));
}

// Our variables with the overrides laid over them. The map holds one value per name, so HOME=/a of
// ours and an override HOME=/b leave only HOME=/b, and the last of several overrides for a name
// wins.
std::vector<std::string> mergedEnvironment(const std::vector<std::pair<std::string, std::string>>& overrides) {
    std::map<std::string, std::string> values;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string_view text = *entry;
        auto equals = text.find('=');
        if (equals != std::string_view::npos) values[std::string(text.substr(0, equals))] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : overrides) values[name] = value;
    std::vector<std::string> result;
    for (const auto& [name, value] : values) result.push_back(name + "=" + value);
    return result;
}

// The pointers lead into the strings of `texts`, which must stay alive and unchanged until the
// spawn is done. The null at the end marks where argv and the environment stop.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

PipedProcess::PipedProcess(const Options& options) {
    // Writing to a child that has ended must fail as a value, not kill the test.
    ::signal(SIGPIPE, SIG_IGN);
    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps these descriptors out of the child; the copies made by dup2 below lack
    // the flag and stay open. A child that inherited the write end of its own input would never
    // see that input end.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    if (options.nonBlocking) {
        // Only the child's ends: each end of a pipe has flags of its own.
        ::fcntl(toChild[0], F_SETFL, ::fcntl(toChild[0], F_GETFL) | O_NONBLOCK);
        ::fcntl(fromChild[1], F_SETFL, ::fcntl(fromChild[1], F_GETFL) | O_NONBLOCK);
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, options.errorFile.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Actions run in the order they were added, so a relative errorFile is opened from our folder
    // before the child changes to its own.
    if (!options.workingFolder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workingFolder.c_str());

    std::vector<std::string> argv{options.program};
    argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
    auto env = mergedEnvironment(options.environment);
    auto argvPointers = pointers(argv);
    auto envPointers = pointers(env);
    int result = posix_spawn(&pid_, options.program.c_str(), &actions, nullptr, argvPointers.data(), envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(toChild[0]);
    ::close(fromChild[1]);
    input_ = toChild[1];
    output_ = fromChild[0];
    check(result, "posix_spawn");
}

// A child whose status is known has been reaped and its pid may belong to another process by now,
// so only one not yet reaped is killed and waited for.
PipedProcess::~PipedProcess() {
    closeInput();
    closeOutput();
    if (pid_ > 0 && !status_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

// A pipe may take only part of the text, so the rest is sent in further rounds. This blocks while
// the pipe is full, and throws once the child has closed its input.
void PipedProcess::write(std::string_view text) {
    while (!text.empty()) {
        ssize_t written = ::write(input_, text.data(), text.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error(std::string("write to child failed: ") + std::strerror(errno));
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

void PipedProcess::writeLine(std::string_view line) {
    std::string text(line);
    text.push_back('\n');
    write(text);
}

void PipedProcess::closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

void PipedProcess::closeOutput() {
    if (output_ >= 0) ::close(output_);
    output_ = -1;
    outputClosed_ = true;
}

// True only if new bytes reached buffer_. A passed deadline and the end of output both give false,
// but only the latter sets outputClosed_, so a caller may try again after a time-out.
bool PipedProcess::fill(std::chrono::steady_clock::time_point deadline) {
    if (outputClosed_) return false;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0) return false;
    pollfd descriptor{output_, POLLIN, 0};
    int ready = ::poll(&descriptor, 1, static_cast<int>(left.count()));
    if (ready <= 0) return false;
    char chunk[65536];
    ssize_t count = ::read(output_, chunk, sizeof chunk);
    if (count <= 0) {
        outputClosed_ = true;
        return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(count));
    return true;
}

std::optional<std::string> PipedProcess::readLine(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // The buffer is searched before reading, so a line already received is returned even after
        // the output has closed. From "a\nb" the call returns "a" and leaves "b" for the next one.
        auto end = buffer_.find('\n');
        if (end != std::string::npos) {
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            return line;
        }
        if (!fill(deadline)) return std::nullopt;
    }
}

// Begins with whatever readLine left behind, including a last line without a line feed, and leaves
// the buffer empty.
std::string PipedProcess::readRest(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (fill(deadline)) {
    }
    return std::exchange(buffer_, {});
}

// Polls every 5 ms. A child can be reaped only once, so the status is kept and later calls return
// it without asking again.
std::optional<int> PipedProcess::waitForExit(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!status_) {
        int status = 0;
        pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Death by a signal is given as shells give it: SIGKILL, number 9, becomes 137.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return status_;
}

}  // namespace tessik::testing
