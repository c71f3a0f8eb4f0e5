#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessik::testing {

// A child process whose standard input and output are pipes held by the caller;
// standard error goes to a file (or /dev/null). The child is killed when the object goes.
class PipedProcess {
public:
    struct Options {
        std::string program;
        std::vector<std::string> arguments;  // after argv[0], which is `program`
        std::vector<std::pair<std::string, std::string>> environment;  // added to or replacing ours
        std::string errorFile = "/dev/null";
        std::string workingFolder;  // empty: ours
        // The child's standard input and output non-blocking, as some clients leave them.
        bool nonBlocking = false;
    };

    explicit PipedProcess(const Options& options);
    ~PipedProcess();
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;

    pid_t pid() const { return pid_; }

    // Writes the text and a line feed.
    void writeLine(std::string_view line);
    // Writes the text as it is.
    void write(std::string_view text);
    void closeInput();
    // Stops reading the child's output, as a client that has gone away.
    void closeOutput();

    // The next line of output without its line feed; absent at end of output or time-out.
    std::optional<std::string> readLine(std::chrono::milliseconds timeout);
    // Everything the child still writes until it closes its output or the time-out passes.
    std::string readRest(std::chrono::milliseconds timeout);

    // The exit status once the child has ended; absent at time-out.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);

private:
    bool fill(std::chrono::steady_clock::time_point deadline);

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffer_;
    bool outputClosed_ = false;
    std::optional<int> status_;
};

}  // namespace tessik::testing
