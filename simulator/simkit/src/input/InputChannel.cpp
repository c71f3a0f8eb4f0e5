/*
 * Carries one-line requests and answers over a Unix socket, with both the app's listening side and
 * the client call. A background thread accepts one connection at a time, reads a line and posts
 * the handler to the run loop, then waits for the answer and writes it back. The handler thus runs
 * where the loop runs its tasks, not on the socket thread. Each connection serves one request and
 * is then closed.
 */
#include "simkit/InputChannel.h"

#include "input/DeviceInput.h"
#include "simkit/Application.h"
#include "simkit/RunLoop.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <future>

namespace simkit {
namespace {

constexpr auto kHandlerTimeout = std::chrono::seconds(20);
// Short because connections are served one after another: a silent client holds up the others for
// at most this long.
constexpr auto kReadTimeout = std::chrono::seconds(5);
// Checked after each read that brings no line feed, so a finished line can exceed it by less than
// one 4096-byte buffer.
constexpr std::size_t kMaxRequest = 1 << 20;

tessik::Result<sockaddr_un> socketAddress(const std::string& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The comparison is >= because the terminating zero must fit as well; the copy below includes
    // it through size() + 1.
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return tessik::Error {"path", "Input socket path is empty or too long: " + path};
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

// Reads up to the first line feed. Errors: "timeout" when the peer goes quiet, "closed"
// when it hangs up first (an app that crashed while handling the request).
tessik::Result<std::string> readLine(int fd, std::chrono::milliseconds timeout)
{
    const tessik::Error quiet {"timeout", "The app did not answer in time"};
    const tessik::Error closed {"closed", "The app closed the input channel without answering"};
    std::string line;
    // One deadline covers the whole line, so a peer that sends a byte now and then cannot extend
    // it. Retries after an interrupted call use the time that is left.
    auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[4096];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return quiet;
        pollfd p {fd, POLLIN, 0};
        int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return quiet;
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return closed;
        line.append(buffer, static_cast<std::size_t>(n));
        // Whatever follows the line feed is dropped, as a connection carries one line each way.
        if (auto end = line.find('\n'); end != std::string::npos) {
            line.resize(end);
            return line;
        }
        if (line.size() > kMaxRequest)
            return tessik::Error {"too-long", "The line is too long"};
    }
}

bool writeAll(int fd, const std::string& data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error; otherwise SIGPIPE would end
        // the process by default. A send may take part of the data, hence the loop.
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

tessik::Result<std::unique_ptr<InputChannel>> InputChannel::listen(const std::string& socketPath, RunLoop& loop, Handler handler)
{
    auto address = socketAddress(socketPath);
    if (!address)
        return address.error();
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return tessik::Error {"socket", std::string("Cannot create the input socket: ") + std::strerror(errno)};
    ::unlink(socketPath.c_str());
    // Binding fails if a file already exists at the path, such as a socket left by an earlier run,
    // so it is removed first.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) != 0 || ::listen(fd, 8) != 0) {
        // Saved before close(), which may overwrite errno.
        std::string reason = std::strerror(errno);
        ::close(fd);
        return tessik::Error {"socket", "Cannot listen at " + socketPath + ": " + reason};
    }
    return std::unique_ptr<InputChannel>(new InputChannel(fd, socketPath, loop, std::move(handler)));
}

tessik::Result<std::unique_ptr<InputChannel>> InputChannel::listenFromEnvironment(RunLoop& loop)
{
    const char* path = std::getenv(kInputSocketVariable);
    if (!path || !*path)
        return std::unique_ptr<InputChannel>();
    // The handler shares ownership of the device, which therefore lives as long as the channel or
    // a posted request still holds a copy.
    auto device = std::make_shared<DeviceInput>(Application::shared(), InputJournal::fromEnvironment());
    return listen(path, loop, [device](const std::string& line) { return device->handle(line); });
}

InputChannel::InputChannel(int socket, std::string path, RunLoop& loop, Handler handler)
    : socket_(socket)
    , path_(std::move(path))
    , loop_(loop)
    , handler_(std::move(handler))
{
    // Started in the body, after the members have been initialised, because serve() reads them at
    // once.
    thread_ = std::thread([this] { serve(); });
}

InputChannel::~InputChannel()
{
    // The order matters: the flag ends the loop, the shutdown wakes a waiting poll, and the socket
    // is closed only after the join, so the thread cannot use a descriptor number that has been
    // reused.
    stopping_ = true;
    ::shutdown(socket_, SHUT_RDWR);
    if (thread_.joinable())
        thread_.join();
    ::close(socket_);
    ::unlink(path_.c_str());
}

void InputChannel::serve()
{
    while (!stopping_) {
        pollfd p {socket_, POLLIN, 0};
        // Waits at most 200 ms before looking at the stop flag again.
        int ready = ::poll(&p, 1, 200);
        if (ready <= 0)
            continue;
        int connection = ::accept4(socket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        serveConnection(connection);
        ::close(connection);
    }
}

void InputChannel::serveConnection(int connection)
{
    auto request = readLine(connection, kReadTimeout);
    if (!request)
        return;
    // Shared with the posted task, because this function may give up and return first; a late
    // answer then still has a valid promise to go to.
    auto answer = std::make_shared<std::promise<std::string>>();
    auto future = answer->get_future();
    // Captures copies and not the channel, so the task can outlive this object.
    loop_.post([handler = handler_, line = *request, answer] {
        try {
            // If the handler throws, the promise has not been set yet, so the catch block can
            // still set it.
            answer->set_value(handler(line));
        } catch (const std::exception&) {
            answer->set_value(std::string(R"({"ok":false,"message":"Malformed input request"})"));
        }
    });
    std::string reply;
    if (future.wait_for(kHandlerTimeout) == std::future_status::ready)
        reply = future.get();
    else
        reply = R"({"ok":false,"message":"The app did not answer in time"})";
    writeAll(connection, reply + "\n");
}

tessik::Result<std::string> sendInputRequest(const std::string& socketPath, const std::string& requestLine,
    std::chrono::milliseconds timeout)
{
    // Setup failures become "unreachable", so callers can tell an app that is not there from one
    // that went quiet ("timeout") or hung up ("closed").
    auto address = socketAddress(socketPath);
    if (!address)
        return tessik::Error {"unreachable", address.error().message};
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return tessik::Error {"unreachable", std::string("Cannot create a socket: ") + std::strerror(errno)};
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(sockaddr_un)) != 0) {
        ::close(fd);
        return tessik::Error {"unreachable", "No app is listening at " + socketPath};
    }
    if (!writeAll(fd, requestLine + "\n")) {
        // The app took the connection and hung up before reading: closed, as when it hangs
        // up before answering, whichever of the two the timing shows.
        ::close(fd);
        return tessik::Error {"closed", "The app closed the input channel without answering"};
    }
    // The timeout covers the wait for the answer, not connecting or sending.
    auto line = readLine(fd, timeout);
    ::close(fd);
    return line;
}

}  // namespace simkit
