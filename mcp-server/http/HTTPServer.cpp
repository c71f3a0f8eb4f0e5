#include "http/HTTPServer.h"

#include "http/HTTPRequest.h"
#include "http/HTTPRoutes.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <sys/resource.h>

namespace tessik::mcp::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace beasthttp = boost::beast::http;
using tcp = asio::ip::tcp;

// One event loop per I/O thread. A connection stays on the loop it was accepted for, so its
// handlers never run at once and need no strand, and the loops share no queue or lock.
struct EventLoop {
    asio::io_context io{1};
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    std::thread thread;
};

// A connection that may be closed to make room while it waits for its request.
class IdleConnection {
public:
    virtual ~IdleConnection() = default;
    virtual void closeIdle() = 0;

    bool taken = false;  // taken off the idle list to be closed; guarded by the list's lock
};

// The connections still waiting for their request line and headers, oldest first.
class IdleConnections {
public:
    using Entry = std::list<std::weak_ptr<IdleConnection>>::iterator;

    Entry add(std::weak_ptr<IdleConnection> connection) {
        std::lock_guard lock(mutex_);
        return list_.insert(list_.end(), std::move(connection));
    }
    // False when the connection was taken to be closed already.
    bool remove(Entry entry, const IdleConnection& connection) {
        std::lock_guard lock(mutex_);
        if (connection.taken) return false;
        list_.erase(entry);
        return true;
    }
    // Closes the oldest idle connection; false when none waits.
    bool closeOldest() {
        std::shared_ptr<IdleConnection> oldest;
        {
            std::lock_guard lock(mutex_);
            while (!oldest && !list_.empty()) {
                oldest = list_.front().lock();
                list_.pop_front();
                if (oldest) oldest->taken = true;
            }
        }
        if (oldest) oldest->closeIdle();
        return oldest != nullptr;
    }

private:
    std::mutex mutex_;
    std::list<std::weak_ptr<IdleConnection>> list_;
};

struct HTTPServer::Impl {
    Impl(const MCPServer& server, ToolServices backEnds, Options settings)
        : mcpServer(server), services(backEnds), options(settings), workers(settings.workers) {
        if (options.maxConnections == 0) {
            struct rlimit limit {};
            std::size_t descriptors = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                                          ? static_cast<std::size_t>(limit.rlim_cur)
                                          : 1024;
            options.maxConnections = connectionCap(descriptors);
        }
    }

    const MCPServer& mcpServer;
    ToolServices services;
    Options options;
    std::atomic<std::size_t> connections{0};
    Admission admission;
    std::optional<HTTPRoutes> routes;
    IdleConnections idle;
    asio::thread_pool workers;
    // Declared after what connections use: pending handlers die with their loop.
    std::vector<std::unique_ptr<EventLoop>> loops;
    std::optional<tcp::acceptor> acceptor;        // on the first loop
    std::optional<asio::steady_timer> backOff;    // on the first loop
    std::chrono::milliseconds backOffDelay{0};    // only touched on the acceptor's loop
    std::size_t nextLoop = 0;                     // only touched on the acceptor's loop

    void accept();
    void acceptLater();
    void stop();
};

namespace {

// One connection: read one request, answer it, close.
class Connection : public IdleConnection, public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, HTTPServer::Impl& server) : stream_(std::move(socket)), server_(server) {
        ++server_.connections;
        parser_.header_limit(kMaxRequestBytes);
        parser_.body_limit(kMaxRequestBytes);
    }
    ~Connection() override { --server_.connections; }

    void serve() {
        idleEntry_ = server_.idle.add(weak_from_this());
        stream_.expires_after(server_.options.headerTimeout);
        beasthttp::async_read_header(stream_, buffer_, parser_,
                                     [self = shared_from_this()](beast::error_code error, std::size_t) {
                                         self->onHeader(error);
                                     });
    }

    void refuse(int status, std::string_view reason) { send(errorReply(status, reason)); }
    auto executor() { return stream_.get_executor(); }

    void closeIdle() override {
        asio::post(stream_.get_executor(), [self = shared_from_this()] { self->close(); });
    }

private:
    void onHeader(beast::error_code error) {
        // Closed to make room: the socket is closed on this loop next.
        if (!server_.idle.remove(idleEntry_, *this)) return;
        if (error) return onReadError(error);
        stream_.expires_after(server_.options.readTimeout);
        // A client that waits for leave to send its body gets it, then the body is read.
        if (beast::iequals(parser_.get()[beasthttp::field::expect], "100-continue")) {
            auto self = shared_from_this();
            asio::async_write(stream_, asio::buffer(kContinue), [self](beast::error_code writeError, std::size_t) {
                if (writeError) return self->close();
                self->readBody();
            });
            return;
        }
        readBody();
    }

    void readBody() {
        beasthttp::async_read(stream_, buffer_, parser_, [self = shared_from_this()](beast::error_code error, std::size_t) {
            if (error) return self->onReadError(error);
            self->onRequest();
        });
    }

    void onReadError(beast::error_code error) {
        if (error == beasthttp::error::body_limit || error == beasthttp::error::header_limit) {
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
        // Tools block; they run on the worker pool, and the answer is written back here.
        asio::post(server_.workers, [self = shared_from_this(), request = std::move(request)] {
            auto reply = self->server_.routes->reply(request);
            asio::post(self->stream_.get_executor(), [self, reply = std::move(reply)]() mutable {
                self->send(std::move(reply));
            });
        });
    }

    void send(std::string reply) {
        reply_ = std::move(reply);
        stream_.expires_after(server_.options.readTimeout);
        asio::async_write(stream_, asio::buffer(reply_), [self = shared_from_this()](beast::error_code, std::size_t) {
            self->close();
        });
    }

    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.socket().close(ignored);
    }

    static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";

    beast::tcp_stream stream_;
    HTTPServer::Impl& server_;
    beast::flat_buffer buffer_;
    beasthttp::request_parser<beasthttp::string_body> parser_;
    std::string reply_;
    IdleConnections::Entry idleEntry_;
};

}  // namespace

std::size_t HTTPServer::connectionCap(std::size_t descriptorLimit) {
    constexpr std::size_t kMost = 512;
    constexpr std::size_t kFewest = 8;
    std::size_t kept = std::max<std::size_t>(64, descriptorLimit / 4);
    if (descriptorLimit <= kept + kFewest) return kFewest;
    return std::min(kMost, descriptorLimit - kept);
}



void HTTPServer::Impl::accept() {
    // One thread accepts and hands each socket to the next loop in turn: every loop waiting
    // on the listening socket would wake them all for each connection.
    auto& loop = *loops[nextLoop];
    nextLoop = (nextLoop + 1) % loops.size();
    acceptor->async_accept(loop.io, [this](beast::error_code error, tcp::socket socket) {
        if (!acceptor->is_open()) return;
        if (error) {
            // Out of descriptors, most often: free one and wait rather than spin.
            idle.closeOldest();
            return acceptLater();
        }
        backOffDelay = std::chrono::milliseconds(0);
        auto connection = std::make_shared<Connection>(std::move(socket), *this);
        bool busy = connections > options.maxConnections && !idle.closeOldest();
        asio::post(connection->executor(), [connection, busy] {
            if (busy) connection->refuse(503, "Server busy");
            else connection->serve();
        });
        accept();
    });
}

void HTTPServer::Impl::acceptLater() {
    using namespace std::chrono_literals;
    backOffDelay = std::clamp(backOffDelay * 2, 10ms, 1000ms);
    backOff->expires_after(backOffDelay);
    backOff->async_wait([this](beast::error_code error) {
        if (!error && acceptor->is_open()) accept();
    });
}

void HTTPServer::Impl::stop() {
    for (auto& loop : loops) loop->io.stop();
    for (auto& loop : loops) {
        if (loop->thread.joinable()) loop->thread.join();
    }
    workers.join();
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
    beast::error_code error;
    tcp::acceptor acceptor(server.loops.front()->io);
    tcp::endpoint endpoint(asio::ip::address_v4::loopback(), server.options.port);
    acceptor.open(endpoint.protocol(), error);
    if (error) {
        std::fprintf(stderr, "[http] Failed to create socket\n");
        return false;
    }
    acceptor.set_option(asio::socket_base::reuse_address(true), error);
    acceptor.bind(endpoint, error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        std::fprintf(stderr, "[http] Failed to bind port %u\n", unsigned{server.options.port});
        return false;
    }
    server.admission = {acceptor.local_endpoint().port(), server.options.token};
    server.routes.emplace(server.mcpServer, server.services, server.admission.port);
    server.acceptor.emplace(std::move(acceptor));
    server.backOff.emplace(server.loops.front()->io);
    std::fprintf(stderr, "[http] Listening on http://localhost:%u\n", unsigned{server.admission.port});
    server.accept();
    for (auto& loop : server.loops) {
        loop->thread = std::thread([&io = loop->io] { io.run(); });
    }
    return true;
}

std::uint16_t HTTPServer::port() const { return impl_->admission.port; }

}  // namespace tessik::mcp::http
