#pragma once

// The one way every deliverable starts a child process.
//
// A child runs from an argument vector (never through a shell), with /dev/null on
// standard input, in a process group of its own, and with its output drained while it
// runs, so output of any size never stalls it. It is tied to our life: when this process
// ends, however it ends (SIGKILL included), the child gets SIGTERM. When a time-out passes, the whole group
// gets SIGTERM and, if anything is still alive after the grace period, SIGKILL.

#include "common/Result.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tessik {

enum class ErrorStream {
    Separate,          // standard error is captured on its own
    MergedIntoOutput,  // standard error joins standard output, interleaved as written
};

struct ProcessRequest {
    // arguments[0] is the program: a path when it holds a "/", else it is looked up in
    // the PATH the child will see. Empty PATH entries (the working folder) are skipped.
    std::vector<std::string> arguments;
    // Variables set (a value) or removed (no value) on top of this process's environment.
    std::map<std::string, std::optional<std::string>> environment;
    std::optional<std::filesystem::path> workingDirectory;
    ErrorStream errorStream = ErrorStream::Separate;
    // No value: wait as long as the child runs.
    std::optional<std::chrono::milliseconds> timeout;
    // Between SIGTERM and SIGKILL of a timed-out group.
    std::chrono::milliseconds killGrace{1000};
    // How long to keep reading once the child has ended while something it left behind
    // (a background grandchild) still holds the output pipes open.
    std::chrono::milliseconds lingerAfterExit{100};
    // No value: standard output may grow as long as the child writes. Past this many bytes
    // the output is dropped and the whole group ended (outputTooLarge).
    std::optional<std::size_t> maxOutputBytes;
};

struct ProcessResult {
    std::optional<int> exitStatus;  // set when the child exited on its own
    std::optional<int> signal;      // set when a signal ended it
    bool timedOut = false;          // the time-out passed and the group was ended
    bool outputTooLarge = false;    // past maxOutputBytes: output dropped, group ended
    std::string standardOutput;
    std::string standardError;  // empty with ErrorStream::MergedIntoOutput

    bool succeeded() const { return !timedOut && !outputTooLarge && exitStatus == 0; }
};

// Runs the child to its end (or its time-out). An Error only when it could not start:
// code "not-found" when the program is not found, "spawn" for any other failure.
Result<ProcessResult> runProcess(const ProcessRequest& request);

// The path a program name resolves to in `searchPath` (a colon-separated PATH), the
// way runProcess resolves it; none when no entry holds an executable regular file.
std::optional<std::filesystem::path> findExecutable(const std::string& program,
                                                    const std::string& searchPath);

// ---- long-lived children ----

struct ChildProcessRequest {
    std::vector<std::string> arguments;  // resolved as in ProcessRequest
    std::map<std::string, std::optional<std::string>> environment;
    std::optional<std::filesystem::path> workingDirectory;
    // Each line of standard output, without its line feed, on a reader thread of the
    // child's own; a last line without a line feed comes at the end. No callback: standard
    // output goes to the null device.
    std::function<void(std::string_view line)> onOutputLine;
    // On the same thread once the lines of each read of standard output have been handed
    // over, and after its last line: the moment to write out what those lines produced.
    std::function<void()> afterOutputRead;
    // Standard error joins the lines (unless it has its own callback below), or goes to the
    // null device.
    bool mergeErrorIntoOutput = false;
    // A longer line is dropped whole (counted in droppedLines()), so a runaway writer
    // cannot take all memory.
    std::size_t maxLineBytes = 64 * 1024 * 1024;
    // Each line of standard error, the same way but apart from the output, on the same
    // reader thread.
    std::function<void(std::string_view line)> onErrorLine;
    // What the child finds on standard input, after which its input ends; no value: /dev/null.
    // Written to an in-memory file before the child starts, so it may be of any size.
    std::optional<std::string> standardInput;
    // False for a program meant to run on after we end (an emulator the user keeps).
    bool endsWithParent = true;
    // With endsWithParent: what the child started ends too when we end, however we end. For a
    // program not ours (an agent), whose own children are tied to nothing and would run on: a
    // small guard (/bin/sh) waits on a pipe only we hold and ends the child's group once the
    // pipe closes; it goes when the child has ended and is reaped.
    bool groupEndsWithParent = false;
    // What the child leaves in its group ends when the child ends (an agent's run: a tool it
    // started and left behind never outlives the run). Before the child is reaped, so the
    // group is still the child's, the rest of it gets SIGTERM, then SIGKILL once
    // `leftoverGrace` has passed with any of it still alive.
    bool groupEndsWithChild = false;
    std::chrono::milliseconds leftoverGrace{1000};
};

// A child that runs beside us (an agent, a server, a capture bridge): started from an
// argument vector in its own process group with /dev/null (or the given text) on standard
// input, and ended
// (with its whole group) when the object goes.
class ChildProcess {
public:
    static Result<std::unique_ptr<ChildProcess>> start(ChildProcessRequest request);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int pid() const { return pid_; }
    // False once the child has ended (it is reaped then).
    bool isRunning();
    // Waits for the child to end, at most `timeout` (no value: as long as it runs), then
    // for the reader to hand over the lines still in the pipe. True when it has ended.
    bool wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // Waits, at most `limit`, until the reader has reached the end of every stream it reads
    // (something the child started may keep them open past its end). True when it has.
    bool waitForStreams(std::chrono::milliseconds limit);
    // Stops the reader; what is still unread is dropped. Once it returns no callback runs
    // any more. Not to be called from a callback.
    void stopReading();
    // Set once the child has ended: its exit status, or the signal that ended it.
    std::optional<int> exitStatus() const;
    std::optional<int> terminatingSignal() const;
    // Sends `signal` to the child's group, only while the child is unreaped (a reaped
    // process id may already belong to someone else).
    void signalGroup(int signal);
    // SIGTERM to the group, then SIGKILL once `grace` has passed with the child still alive;
    // returns when it has ended. Nothing when it already has.
    void terminate(std::chrono::milliseconds grace = std::chrono::milliseconds(1000));
    std::size_t droppedLines() const;

private:
    ChildProcess(int pid, int outputFd, int errorFd, ChildProcessRequest request);
    void readStreams();
    bool reap(bool block);
    // With groupEndsWithChild, once the child has ended and before it is reaped: the rest of
    // its group is ended. Called under mutex_.
    void endLeftovers(bool block);
    // The guard of groupEndsWithParent; retired once the child is reaped (its group id may
    // then be another's).
    void guardGroup();
    void retireGuard();

    int pid_;
    int outputFd_ = -1;
    int errorFd_ = -1;
    int pidFd_ = -1;
    int stopPipe_[2] = {-1, -1};
    int guardPid_ = -1;
    int guardPipe_ = -1;  // the write end, ours alone
    ChildProcessRequest request_;
    mutable std::mutex mutex_;
    bool reaped_ = false;
    std::optional<int> exitStatus_;
    std::optional<int> signal_;
    std::size_t droppedLines_ = 0;
    bool readerDone_ = true;
    std::mutex readerJoin_;
    std::thread reader_;
};

}  // namespace tessik
