/*
 * Carries one line of text from a later start to the process holding the instance lock, over a
 * Unix stream socket, and settles which role a start gets. startInstance tries the lock and, while
 * another process holds it, forwards the link, round after round until one of them succeeds or the
 * patience is used up. At the other end InstanceServer accepts a connection, reads as far as the
 * line feed, acknowledges and only then posts the URL to the executor. Once connected, each side
 * works against one absolute deadline, so a peer that trickles bytes cannot stretch the exchange.
 */
#include "core/shell/InstanceChannel.h"

#include "core/platform/AppPaths.h"
#include "core/shell/VarnelURL.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

namespace varnel {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// As an array it has four bytes with the closing null, hence the sizeof(kAck) - 1 where three
// reply bytes are counted.
constexpr char kAck[] = "ok\n";

// None when the path does not fit into sun_path together with its closing null. An empty path is
// turned down too: a name that begins with a null byte means an abstract socket on Linux, not a
// file.
std::optional<sockaddr_un> addressOf(const fs::path& socket) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = socket.native();
    if (text.empty() || text.size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return address;
}

// Never negative, because poll takes a negative time-out as "wait for ever". A part of a
// millisecond rounds down to 0, which makes poll look once and return.
int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Waits for `events` on `fd` until the deadline; false on time-out or error.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    // An interrupted poll starts again with the time that is left, not the full time. True can
    // also mean a hang-up or an error on the descriptor; the send or recv that follows finds that
    // out.
    for (;;) {
        pollfd entry{fd, events, 0};
        int ready = ::poll(&entry, 1, remainingMs(deadline));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

bool sendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
    while (!bytes.empty()) {
        if (!waitFor(fd, POLLOUT, deadline)) return false;
        // MSG_NOSIGNAL turns a vanished reader into an EPIPE error; without it SIGPIPE would end
        // the process. A send may take only part of the bytes, so the loop goes on with the rest.
        ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// The caller owns the returned descriptor and closes it. A missing socket file and one nobody
// listens on both give -1.
int connectTo(const sockaddr_un& address) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

fs::path defaultInstanceSocket() { return AppPaths::runDir() / "varnel.sock"; }

// Connects and hangs up without a byte. The listening side then reads the end of the stream before
// any line feed and posts nothing.
bool instanceAnswers(const fs::path& socket) {
    auto address = addressOf(socket);
    int fd = address ? connectTo(*address) : -1;
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

Handover forwardToRunningInstance(const fs::path& socket, const std::string& url, std::chrono::milliseconds timeout) {
    auto address = addressOf(socket);
    // A path that cannot be an address counts as failed, not as noInstance, since nothing was
    // learned about a listener.
    if (!address) return Handover::failed;
    int fd = connectTo(*address);
    if (fd < 0) return Handover::noInstance;
    auto deadline = Clock::now() + timeout;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    bool delivered = sendAll(fd, url + "\n", deadline);
    std::string reply;
    // Stops at three bytes, at the end of the stream or at the deadline. The comparison below is
    // exact, so "ok" without its line feed, or anything after it, counts as failed.
    while (delivered && reply.size() < sizeof(kAck) - 1 && waitFor(fd, POLLIN, deadline)) {
        std::array<char, 8> buffer{};
        ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;
        reply.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return delivered && reply == kAck ? Handover::delivered : Handover::failed;
}

InstanceStart startInstance(const fs::path& lockFile, const fs::path& socket, const std::string& link,
                            std::chrono::milliseconds patience) {
    InstanceStart start;
    auto deadline = Clock::now() + patience;
    for (;;) {
        // The lock comes first in each round, so when its holder ends between two rounds this
        // start takes the place instead of forwarding to nobody.
        start.lock = InstanceLock::take(lockFile);
        if (start.lock.state() == InstanceLock::State::unavailable) {
            // The role stays at its default, running.
            start.line = "[Varnel] Could not lock " + lockFile.string() + " (" + start.lock.problem() +
                         "); a second start of Varnel will not be kept out";
            return start;
        }
        if (start.lock.isTaken()) return start;
        // The running Varnel listens once its start has come that far.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // A hand-over gets all the time that is left, but at least 1 ms, as the deadline may have
        // passed since it was last checked. Both noInstance and failed lead to another round.
        auto handover = forwardToRunningInstance(socket, link, std::max(left, std::chrono::milliseconds(1)));
        if (handover == Handover::delivered) {
            start.role = InstanceStart::Role::handedOver;
            start.line = link.empty() ? "[Varnel] Varnel is already running for this user; its window was brought forward"
                                      : "[Varnel] Handed the link to the running Varnel";
            return start;
        }
        // Checked after the attempt, so even a patience of zero tries the lock and the socket
        // once.
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    start.role = InstanceStart::Role::noAnswer;
    start.line = "[Varnel] Varnel is already running for this user but did not answer; this start ends";
    return start;
}

InstanceServer::InstanceServer(Executor& executor, std::function<void(std::string)> onURL,
                               std::chrono::milliseconds readTimeout)
    : executor_(executor), onURL_(std::move(onURL)), readTimeout_(readTimeout) {}

InstanceServer::~InstanceServer() {
    // The order matters: URLs already posted are disarmed first, then the watch lets go of the
    // listener, and only then is the descriptor closed, so the watch never holds a closed or
    // reused number.
    lifetime_.end();
    watch_.stop();
    // A server that never got to listen leaves the socket file alone; it may belong to the
    // instance that answers there.
    if (listener_ < 0) return;
    ::close(listener_);
    std::error_code error;
    fs::remove(socket_, error);
}

bool InstanceServer::listen(const fs::path& socket) {
    auto address = addressOf(socket);
    if (!address || listener_ >= 0) return false;
    std::error_code error;
    fs::create_directories(socket.parent_path(), error);
    // A socket nobody answers on was left by an instance that ended without cleaning up.
    if (int other = connectTo(*address); other >= 0) {
        ::close(other);
        return false;
    }
    // bind fails on a path that exists, even when nobody listens there.
    fs::remove(socket, error);
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener_ < 0) return false;
    // The socket file is created with mode 0777 less the umask, here 0700, so other users cannot
    // connect. The umask belongs to the whole process and is put back right after bind.
    mode_t previous = ::umask(0077);
    bool bound = ::bind(listener_, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0;
    ::umask(previous);
    // Each step needs the one before it; the first failure skips the rest and resets listener_, so
    // listen can be called again.
    if (!bound || ::listen(listener_, 16) != 0 || !watch_.start(listener_, [this] { acceptOne(); })) {
        ::close(listener_);
        listener_ = -1;
        return false;
    }
    socket_ = socket;
    return true;
}

void InstanceServer::acceptOne() {
    // The accepted socket does not inherit the listener's flags on Linux, so both are asked for
    // again. A client that has already gone gives -1 here instead of blocking.
    int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (connection < 0) return;
    answer(connection);
    ::close(connection);
}

void InstanceServer::answer(int connection) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    // A process of another user gets no answer, only the closed connection.
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) return;
    auto deadline = Clock::now() + readTimeout_;
    std::string received;
    std::array<char, 64 * 1024> buffer{};
    for (;;) {
        // Looked for before each read, as one read may bring the whole message. "abc\nrest" gives
        // "abc", and a lone line feed gives the empty URL that asks for the window.
        if (auto end = received.find('\n'); end != std::string::npos) {
            received.resize(end);
            break;
        }
        // The size is checked before reading, so `received` never grows past kMaxURLBytes plus one
        // buffer of 65,536 bytes.
        if (received.size() > kMaxURLBytes || !waitFor(connection, POLLIN, deadline)) return;
        ssize_t got = ::recv(connection, buffer.data(), buffer.size(), 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return;
        received.append(buffer.data(), static_cast<std::size_t>(got));
    }
    // A sender that did not get the answer (gone, or given up waiting) reports the hand-over
    // failed and goes on with the link itself: taking it here as well would run it twice.
    if (!sendAll(connection, kAck, deadline)) return;
    auto alive = lifetime_.guard();
    // The sender has its answer before the URL is handled. The task may run after this server is
    // gone, which the guard detects.
    executor_.post([this, alive, url = std::move(received)]() mutable {
        if (alive) onURL_(std::move(url));
    });
}

}  // namespace varnel
