// The HTTP server: its event loops, the connections on them and their admission share
// `Impl` and the rule of which loop may close which connection, so they stay in one file.

#include "http/HTTPServer.h"

#include "http/HTTPRequest.h"
#include "http/HTTPRoutes.h"
#include "http/WaitingConnections.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tessik::mcp::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace beasthttp = boost::beast::http;
using tcp = asio::ip::tcp;

// One event loop per I/O thread, each accepting on a listening socket of its own on the
// shared port (SO_REUSEPORT): the kernel spreads new connections over the loops, and a
// connection stays on the loop that accepted it, so its handlers never run at once and
// need no strand, and no connection crosses threads unless a tool runs.
struct EventLoop {
    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    std::optional<tcp::acceptor> acceptor;
    asio::steady_timer backOff{io};
    std::chrono::milliseconds backOffDelay{0};
    // One timer for every waiting connection of the loop, running only while one waits.
    asio::steady_timer sweep{io};
    bool sweeping = false;
    WaitingConnections waiting;
    std::thread thread;
};

struct HTTPServer::Impl {
    Impl(const MCPServer& server, ToolServices backEnds, Options settings)
        : mcpServer(server), services(backEnds), options(settings) {
        if (options.maxConnections == 0) {
            struct rlimit limit {};
            std::size_t descriptors = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                                          ? static_cast<std::size_t>(limit.rlim_cur)
                                          : 1024;
            options.maxConnections = connectionCap(descriptors);
        }
        sweepInterval = std::clamp(std::min(options.headerTimeout, options.readTimeout) / 4,
                                   std::chrono::milliseconds(10), std::chrono::milliseconds(250));
    }

    const MCPServer& mcpServer;
    ToolServices services;
    Options options;
    std::chrono::milliseconds sweepInterval{250};
    std::atomic<std::size_t> connections{0};
    Admission admission;
    std::optional<HTTPRoutes> routes;
    // Made only once the port is bound: a process that serves standard input alone (what
    // every agent starts) must not pay for threads it never uses.
    std::optional<asio::thread_pool> workers;
    // Declared after what connections use: pending handlers die with their loop.
    std::vector<std::unique_ptr<EventLoop>> loops;

    enum class Listening { yes, noSocket, portTaken };
    Listening listen(std::uint16_t port);
    void accept(EventLoop& loop);
    void acceptLater(EventLoop& loop);
    void sweepLater(EventLoop& loop);
    // Closes the oldest connection of any loop still waiting for its headers.
    bool closeOldestWaiting();
    void stop();
};

namespace {

// The descriptor of an accepted connection as beast reads it: no waiting, no event loop.
struct DescriptorStream {
    int fd;

    template <typename MutableBuffers>
    std::size_t read_some(const MutableBuffers& buffers) {
        beast::error_code error;
        auto n = read_some(buffers, error);
        if (error) throw boost::system::system_error(error);
        return n;
    }

    template <typename MutableBuffers>
    std::size_t read_some(const MutableBuffers& buffers, beast::error_code& error) {
        for (auto buffer : beast::buffers_range_ref(buffers)) {
            if (buffer.size() == 0) continue;
            ssize_t n = 0;
            do n = ::recv(fd, buffer.data(), buffer.size(), 0);
            while (n < 0 && errno == EINTR);
            if (n < 0) error = errno == EAGAIN || errno == EWOULDBLOCK ? beast::error_code(asio::error::would_block)
                                                                       : beast::error_code(errno, boost::system::system_category());
            else if (n == 0) error = asio::error::eof;
            else error = {};
            return n > 0 ? static_cast<std::size_t>(n) : 0;
        }
        error = {};
        return 0;
    }
};

// One connection: read one request, answer it, close. Each step is tried at once on the
// bare descriptor; only a connection that must wait for its client is handed to the loop's
// reactor (as an asio socket), so a request that came whole costs no registration.
class Connection : public WaitingConnection, public std::enable_shared_from_this<Connection> {
public:
    Connection(int fd, EventLoop& loop, HTTPServer::Impl& server) : fd_(fd), loop_(loop), server_(server) {
        ++server_.connections;
        parser_.header_limit(kMaxRequestBytes);
        parser_.body_limit(kMaxRequestBytes);
    }
    ~Connection() override {
        if (!socket_ && fd_ >= 0) ::close(fd_);
        --server_.connections;
    }

    void serve() { readRequest(); }
    void refuse(int status, std::string_view reason) { send(errorReply(status, reason)); }

    void closeWaiting() override {
        asio::post(loop_.io, [self = shared_from_this()] { self->close(); });
    }

private:
    void readRequest() {
        while (!parser_.is_done()) {
            beast::error_code error;
            DescriptorStream stream{fd_};
            beasthttp::read_some(stream, buffer_, parser_, error);
            if (error == asio::error::would_block) return waitToRead();
            if (error) {
                if (!stopWaiting()) return;
                return onReadError(error);
            }
            if (parser_.is_header_done() && !headersCame_) {
                headersCame_ = true;
                if (waiting_) loop_.waiting.headersCame(entry_, *this, Clock::now() + server_.options.readTimeout);
                // A client that waits for leave to send its body gets it, then the body is read.
                if (!parser_.is_done() && beast::iequals(parser_.get()[beasthttp::field::expect], "100-continue")) {
                    if (!onLoop()) return abandon();
                    asio::async_write(*socket_, asio::buffer(kContinue),
                                      [self = shared_from_this()](beast::error_code writeError, std::size_t) {
                                          if (writeError) return self->abandon();
                                          self->readRequest();
                                      });
                    return;
                }
            }
        }
        if (!stopWaiting()) return;  // taken to be closed
        onRequest();
    }

    void waitToRead() {
        if (!onLoop()) return abandon();
        startWaiting(!headersCame_);
        socket_->async_wait(tcp::socket::wait_read, [self = shared_from_this()](beast::error_code error) {
            if (error) return self->abandon();
            self->readRequest();
        });
    }

    void onReadError(beast::error_code error) {
        if (error == beasthttp::error::body_limit || error == beasthttp::error::header_limit ||
            error == beasthttp::error::buffer_overflow) {
            return refuse(413, "Request too large");
        }
        // A client that left or went quiet gets no answer; bytes that are not HTTP do.
        bool parseError = error.category() == beasthttp::make_error_code(beasthttp::error::bad_method).category();
        if (!parseError || error == beasthttp::error::end_of_stream || error == beasthttp::error::partial_message) {
            return close();
        }
        refuse(400, "Malformed request");
    }

    void onRequest() {
        auto read = interpretRequest(parser_.get(), server_.admission);
        if (auto* refusal = std::get_if<Refusal>(&read)) return refuse(refusal->status, refusal->reason);
        auto& request = std::get<HTTPRequest>(read);
        // A quick answer is made here: a trip through the pool would cost more than the route.
        if (HTTPRoutes::isQuick(request)) return send(server_.routes->reply(request));
        // Tools block; they run on the worker pool, and the answer is written back here. The
        // pool hands its reference back, so the connection always ends on its loop.
        asio::post(*server_.workers, [self = shared_from_this(), request = std::move(request)]() mutable {
            auto reply = self->server_.routes->reply(request);
            auto& io = self->loop_.io;
            asio::post(io, [self = std::move(self), reply = std::move(reply)]() mutable { self->send(std::move(reply)); });
        });
    }

    void send(std::string reply) {
        reply_ = std::move(reply);
        std::size_t sent = 0;
        while (sent < reply_.size()) {
            ssize_t n = ::send(fd_, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            if (n < 0) return close();
            sent += static_cast<std::size_t>(n);
        }
        if (sent == reply_.size()) return close();
        // The rest as the client takes it, within the time a request may take.
        if (!onLoop()) return close();
        startWaiting(false);
        asio::async_write(*socket_, asio::buffer(reply_) + sent, [self = shared_from_this()](beast::error_code, std::size_t) {
            if (self->stopWaiting()) self->close();
        });
    }

    // Hands the descriptor to the loop's reactor, to wait on it; false when it cannot be.
    bool onLoop() {
        if (socket_) return true;
        beast::error_code error;
        socket_.emplace(loop_.io);
        socket_->assign(tcp::v4(), fd_, error);
        if (error) socket_.reset();
        return socket_.has_value();
    }

    void startWaiting(bool forRequest) {
        if (waiting_) return;
        auto now = Clock::now();
        auto limit = forRequest ? server_.options.headerTimeout : server_.options.readTimeout;
        entry_ = loop_.waiting.add({weak_from_this(), now, now + limit, forRequest});
        waiting_ = true;
        server_.sweepLater(loop_);
    }
    // Whether this connection may go on: false when it was taken to be closed.
    bool stopWaiting() {
        if (!std::exchange(waiting_, false)) return true;
        return loop_.waiting.remove(entry_, *this);
    }
    // A wait that failed (closed to make room or for time, or a dead socket).
    void abandon() {
        if (stopWaiting()) close();
    }

    void close() {
        if (fd_ < 0) return;
        ::shutdown(fd_, SHUT_WR);
        if (socket_) {
            beast::error_code ignored;
            socket_->close(ignored);
        } else {
            ::close(fd_);
        }
        fd_ = -1;
    }

    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

    int fd_;
    std::optional<tcp::socket> socket_;  // once the connection has had to wait
    EventLoop& loop_;
    HTTPServer::Impl& server_;
    beast::flat_buffer buffer_;
    beasthttp::request_parser<beasthttp::string_body> parser_;
    bool headersCame_ = false;
    std::string reply_;
    bool waiting_ = false;
    WaitingConnections::Entry entry_;
};

}  // namespace

std::size_t HTTPServer::connectionCap(std::size_t descriptorLimit) {
    constexpr std::size_t kMost = 512;
    constexpr std::size_t kFewest = 8;
    std::size_t kept = std::max<std::size_t>(64, descriptorLimit / 4);
    if (descriptorLimit <= kept + kFewest) return kFewest;
    return std::min(kMost, descriptorLimit - kept);
}

void HTTPServer::Impl::accept(EventLoop& loop) {
    loop.acceptor->async_wait(tcp::acceptor::wait_read, [this, &loop](beast::error_code waitError) {
        if (waitError || !loop.acceptor->is_open()) return;
        // Connections are taken straight off the listening socket, non-blocking from the
        // start; a few at a time, so the loop also serves those it has.
        for (int taken = 0; taken < 16; ++taken) {
            int fd = ::accept4(loop.acceptor->native_handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) break;
                // Out of descriptors, most often: free one and wait rather than spin.
                closeOldestWaiting();
                return acceptLater(loop);
            }
            loop.backOffDelay = std::chrono::milliseconds(0);
            auto connection = std::make_shared<Connection>(fd, loop, *this);
            if (connections > options.maxConnections && !closeOldestWaiting())
                connection->refuse(503, "Server busy");
            else
                connection->serve();
        }
        accept(loop);
    });
}

void HTTPServer::Impl::acceptLater(EventLoop& loop) {
    using namespace std::chrono_literals;
    loop.backOffDelay = std::clamp(loop.backOffDelay * 2, 10ms, 1000ms);
    loop.backOff.expires_after(loop.backOffDelay);
    loop.backOff.async_wait([this, &loop](beast::error_code error) {
        if (!error && loop.acceptor->is_open()) accept(loop);
    });
}

void HTTPServer::Impl::sweepLater(EventLoop& loop) {
    if (std::exchange(loop.sweeping, true)) return;
    loop.sweep.expires_after(sweepInterval);
    loop.sweep.async_wait([this, &loop](beast::error_code error) {
        loop.sweeping = false;
        if (!error && loop.waiting.closeExpired(Clock::now())) sweepLater(loop);
    });
}

bool HTTPServer::Impl::closeOldestWaiting() {
    // Another loop may serve its oldest meanwhile: then the next oldest is tried.
    for (std::size_t attempt = 0; attempt < loops.size(); ++attempt) {
        EventLoop* oldest = nullptr;
        std::optional<Clock::time_point> since;
        for (auto& loop : loops) {
            auto candidate = loop->waiting.oldestForRequest();
            if (candidate && (!since || *candidate < *since)) {
                since = candidate;
                oldest = loop.get();
            }
        }
        if (oldest == nullptr) return false;
        if (oldest->waiting.closeOldest()) return true;
    }
    return false;
}

HTTPServer::Impl::Listening HTTPServer::Impl::listen(std::uint16_t port) {
    tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    beast::error_code error;
    if (port != 0) {
        // Sockets that share a port join each other's: a plain bind first finds the port
        // held, by another program or another TessikMCP, before ours join it.
        tcp::acceptor alone(loops.front()->io);
        alone.open(endpoint.protocol(), error);
        if (error) return Listening::noSocket;
        alone.set_option(asio::socket_base::reuse_address(true), error);
        if (!error) alone.bind(endpoint, error);
        if (error) return Listening::portTaken;
    }
    for (auto& loop : loops) {
        tcp::acceptor acceptor(loop->io);
        acceptor.open(endpoint.protocol(), error);
        if (error) return Listening::noSocket;
        int on = 1;
        acceptor.set_option(asio::socket_base::reuse_address(true), error);
        if (!error && ::setsockopt(acceptor.native_handle(), SOL_SOCKET, SO_REUSEPORT, &on, sizeof on) != 0)
            error = beast::error_code(errno, boost::system::system_category());
        if (!error) acceptor.bind(endpoint, error);
        if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
        if (error) return Listening::portTaken;
        endpoint.port(acceptor.local_endpoint().port());  // the first one picks a free port for 0
        loop->acceptor.emplace(std::move(acceptor));
    }
    return Listening::yes;
}

void HTTPServer::Impl::stop() {
    for (auto& loop : loops) loop->io.stop();
    for (auto& loop : loops) {
        if (loop->thread.joinable()) loop->thread.join();
    }
    if (workers) workers->join();
}

HTTPServer::HTTPServer(const MCPServer& mcpServer, ToolServices services, Options options)
    : impl_(std::make_unique<Impl>(mcpServer, services, options)) {}

HTTPServer::~HTTPServer() { impl_->stop(); }

bool HTTPServer::start() {
    auto& server = *impl_;
    // Every request is accepted, read and written on these loops, so they bound the rate of
    // quick answers such as GET /status.
    std::size_t ioThreads = server.options.ioThreads;
    if (ioThreads == 0) ioThreads = std::max(2u, std::thread::hardware_concurrency());
    for (std::size_t i = 0; i < ioThreads; ++i) server.loops.push_back(std::make_unique<EventLoop>());
    if (auto listening = server.listen(server.options.port); listening != Impl::Listening::yes) {
        if (listening == Impl::Listening::noSocket)
            std::fprintf(stderr, "[http] Failed to create socket\n");
        else
            std::fprintf(stderr, "[http] Failed to bind port %u\n", unsigned{server.options.port});
        server.loops.clear();
        return false;
    }
    server.workers.emplace(server.options.workers);
    server.admission = {server.loops.front()->acceptor->local_endpoint().port(),
                        std::make_shared<apitoken::AdmittedToken>(server.options.token, server.options.tokenFolder)};
    server.routes.emplace(server.mcpServer, server.services, server.admission.port);
    std::fprintf(stderr, "[http] Listening on http://localhost:%u\n", unsigned{server.admission.port});
    for (auto& loop : server.loops) {
        server.accept(*loop);
        loop->thread = std::thread([&io = loop->io] { io.run(); });
    }
    return true;
}

std::uint16_t HTTPServer::port() const { return impl_->admission.port; }

}  // namespace tessik::mcp::http
