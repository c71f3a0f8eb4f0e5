#pragma once

#include "common/Result.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace simkit {

class RunLoop;

// The environment variable that names the app's input socket. The stand-in `xcrun simctl
// launch` sets it; an app started without it has no input channel.
inline constexpr char kInputSocketVariable[] = "SIMKIT_INPUT_SOCKET";

// The app end of the input channel: a Unix socket over which the stand-in tools send one
// JSON request per connection (a line) and read one JSON answer (a line). Requests are
// carried out on the main run loop, as touches and keys would be.
class InputChannel {
public:
    using Handler = std::function<std::string(const std::string& requestLine)>;

    // Listens at `socketPath` (an old socket file there is replaced); `handler` runs on `loop`.
    static tessik::Result<std::unique_ptr<InputChannel>> listen(const std::string& socketPath, RunLoop& loop, Handler handler);
    // Listens at the path named by SIMKIT_INPUT_SOCKET with the toolkit's own handler; none
    // (and no error) when the variable is not set.
    static tessik::Result<std::unique_ptr<InputChannel>> listenFromEnvironment(RunLoop& loop);
    ~InputChannel();

    const std::string& path() const { return path_; }

private:
    InputChannel(int socket, std::string path, RunLoop& loop, Handler handler);
    void serve();
    void serveConnection(int connection);

    int socket_;
    std::string path_;
    RunLoop& loop_;
    Handler handler_;
    std::atomic<bool> stopping_ {false};
    std::thread thread_;
};

// The tool end: sends one request line and returns the answer line. Errors: "unreachable"
// when nothing listens at the path, "timeout" when no answer came in time, "closed" when the
// app hung up without answering.
tessik::Result<std::string> sendInputRequest(const std::string& socketPath, const std::string& requestLine,
    std::chrono::milliseconds timeout);

}  // namespace simkit
