#pragma once

// NOTE: Boost 1.74's asio headers use std::exchange without including <utility>.
#include <utility>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http.hpp>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace simkit::testing {

// A small HTTP/1.1 server on 127.0.0.1 for tests: one connection at a time, one request
// per connection, answered by a handler. A reply may also be raw bytes written as they
// are, for framings the handler wants to control (several chunks, a cut body).
class LoopbackServer {
public:
    using Request = boost::beast::http::request<boost::beast::http::string_body>;
    struct Reply {
        unsigned status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // Written instead of a response built from the fields above.
        std::optional<std::string> raw;
        // Keeps the connection open without answering, until the server stops.
        bool stall = false;
    };
    using Handler = std::function<Reply(const Request&)>;

    explicit LoopbackServer(Handler handler);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    unsigned short port() const { return port_; }
    std::string url(const std::string& pathAndQuery) const;
    std::vector<Request> requests() const;

private:
    void serve();

    Handler handler_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    unsigned short port_ = 0;
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace simkit::testing
