#include "http/HTTPServer.h"

#include "http/HTTPRequest.h"
#include "http/HTTPRoutes.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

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

struct HTTPServer::Impl {
    Impl(const MCPServer& server, ToolServices backEnds, Options settings)
        : mcpServer(server), services(backEnds), options(settings), workers(settings.workers) {}

    const MCPServer& mcpServer;
    ToolServices services;
    Options options;
    std::atomic<std::size_t> connections{0};
    std::atomic<std::uint16_t> boundPort{0};
    std::optional<HTTPRoutes> routes;
    asio::thread_pool workers;
    // Declared after what connections use: pending handlers die with their loop.
    std::vector<std::unique_ptr<EventLoop>> loops;
    std::optional<tcp::acceptor> acceptor;  // on the first loop
    std::size_t nextLoop = 0;               // only touched on the acceptor's loop

    void accept();
    void stop();
};

namespace {

// One connection: read one request, answer it, close.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, HTTPServer::Impl& server) : stream_(std::move(socket)), server_(server) {
        ++server_.connections;
        parser_.header_limit(kMaxRequestBytes);
        parser_.body_limit(kMaxRequestBytes);
    }
    ~Connection() { --server_.connections; }

    void serve() {
        stream_.expires_after(server_.options.readTimeout);
        beasthttp::async_read_header(stream_, buffer_, parser_,
                                     [self = shared_from_this()](beast::error_code error, std::size_t) {
                                         self->onHeader(error);
                                     });
    }

    void refuse(int status, std::string_view reason) { send(errorReply(status, reason)); }
    auto executor() { return stream_.get_executor(); }

private:
    void onHeader(beast::error_code error) {
        if (error) return onReadError(error);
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
        auto read = interpretRequest(parser_.get(), server_.boundPort);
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
};

}  // namespace

void HTTPServer::Impl::accept() {
    // One thread accepts and hands each socket to the next loop in turn: every loop waiting
    // on the listening socket would wake them all for each connection.
    auto& loop = *loops[nextLoop];
    nextLoop = (nextLoop + 1) % loops.size();
    acceptor->async_accept(loop.io, [this](beast::error_code error, tcp::socket socket) {
        if (!acceptor->is_open()) return;
        if (!error) {
            auto connection = std::make_shared<Connection>(std::move(socket), *this);
            bool busy = connections > options.maxConnections;
            asio::post(connection->executor(), [connection, busy] {
                if (busy) connection->refuse(503, "Server busy");
                else connection->serve();
            });
        }
        accept();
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
    server.boundPort = acceptor.local_endpoint().port();
    server.routes.emplace(server.mcpServer, server.services, server.boundPort);
    server.acceptor.emplace(std::move(acceptor));
    std::fprintf(stderr, "[http] Listening on http://localhost:%u\n", unsigned{server.boundPort});
    server.accept();
    for (auto& loop : server.loops) {
        loop->thread = std::thread([&io = loop->io] { io.run(); });
    }
    return true;
}

std::uint16_t HTTPServer::port() const { return impl_->boundPort; }

}  // namespace tessik::mcp::http
