/*
 * Answers a test's HTTP requests on one background thread, which the constructor starts and the
 * destructor joins. serve() takes each connection through accept, read, record, handler and reply
 * in turn, so a slow handler holds up the next client. That thread shares requests_ and stopping_
 * with the test's threads, under mutex_.
 */
#include "LoopbackServer.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <chrono>

namespace simkit::testing {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

// Port 0 lets the system pick a free port, which port_ reads back from the bound acceptor. thread_
// is declared last in the class, so the other members exist before serve() uses them.
LoopbackServer::LoopbackServer(Handler handler)
    : handler_(std::move(handler))
    , acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0))
    , port_(acceptor_.local_endpoint().port())
    , thread_([this] { serve(); })
{
}

LoopbackServer::~LoopbackServer()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    // Wake the blocking accept with a connection of our own.
    boost::system::error_code ignored;
    tcp::socket waker(io_);
    waker.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_), ignored);
    thread_.join();
}

std::string LoopbackServer::url(const std::string& pathAndQuery) const
{
    return "http://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
}

std::vector<LoopbackServer::Request> LoopbackServer::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackServer::serve()
{
    // Held outside the loop so that stalled connections stay open until serve() returns, which
    // closes them.
    std::vector<tcp::socket> stalled;
    for (;;) {
        boost::system::error_code error;
        tcp::socket socket(io_);
        acceptor_.accept(socket, error);
        {
            std::lock_guard lock(mutex_);
            if (stopping_)
                return;
        }
        if (error)
            continue;

        // Read with a deadline, so a client that connects and never sends cannot keep the
        // server from stopping.
        boost::beast::tcp_stream stream(std::move(socket));
        stream.expires_after(std::chrono::seconds(5));
        boost::beast::flat_buffer buffer;
        Request request;
        // The stream's deadline acts only on asynchronous operations, so the read is started here
        // and run() drives it to its end on this thread.
        http::async_read(stream, buffer, request, [&error](boost::system::error_code e, std::size_t) { error = e; });
        // A finished run() leaves the context stopped; without restart() the next connection's
        // run() would return at once, its request unread.
        io_.restart();
        io_.run();
        stream.expires_never();
        socket = stream.release_socket();
        if (error)
            continue;
        {
            std::lock_guard lock(mutex_);
            // Recorded before the reply goes out, so a client that has its answer finds its
            // request in requests().
            requests_.push_back(request);
        }
        Reply reply = handler_(request);
        if (reply.stall) {
            stalled.push_back(std::move(socket));
            continue;
        }
        if (reply.raw) {
            asio::write(socket, asio::buffer(*reply.raw), error);
        } else {
            http::response<http::string_body> response {static_cast<http::status>(reply.status), 11};
            for (const auto& [name, value] : reply.headers)
                response.set(name, value);
            response.body() = reply.body;
            response.prepare_payload();
            http::write(socket, response, error);
        }
        socket.shutdown(tcp::socket::shutdown_both, error);
    }
}

}  // namespace simkit::testing
