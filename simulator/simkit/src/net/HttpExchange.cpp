// NOTE: Boost 1.74's awaitable.hpp uses std::exchange without including <utility>.
#include <utility>

#include "net/HttpExchange.h"

#include "common/Text.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <limits>
#include <thread>

namespace simkit::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// The one thread that runs every exchange's I/O; it lives as long as the process.
struct NetworkThread {
    // Must be declared before the guard, which is built from it. The guard keeps run() from
    // returning while no exchange has work pending.
    asio::io_context io {1};
    // Held for good, and reachable, so the leak checker sees a process-lifetime object.
    asio::executor_work_guard<asio::io_context::executor_type> guard = asio::make_work_guard(io);

    NetworkThread() { std::thread([this] { io.run(); }).detach(); }
};

asio::io_context& networkContext()
{
    // Never destroyed: an exchange may still be running while the process exits.
    static NetworkThread* network = new NetworkThread;
    return network->io;
}

// Takes an unsigned char because std::isalnum is undefined for negative values, which a plain char
// above 127 can be.
bool isTokenChar(unsigned char c)
{
    return std::isalnum(c) || std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// A method and header fields that can go on the wire as they are: names are tokens and
// values hold no line breaks, so nothing in them can start a header or request of its own.
bool isWellFormed(const UrlRequest& request)
{
    auto isToken = [](std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), isTokenChar); };
    if (!isToken(request.effectiveMethod()))
        return false;
    for (const auto& [name, value] : request.headers()) {
        if (!isToken(name) || value.find_first_of("\r\n") != std::string::npos || value.find('\0') != std::string::npos)
            return false;
    }
    return true;
}

// Runs the exchange as one coroutine on the network thread. The stream and done_ are touched only
// there once begin() has been called, so they need no lock; cancelled_ is the one member that
// cancel() writes from other threads.
class BeastExchange final : public HttpExchange, public std::enable_shared_from_this<BeastExchange> {
public:
    BeastExchange(const UrlRequest& request, ExchangeTimeouts timeouts, Done done)
        : request_(request)
        , timeouts_(timeouts)
        , deadline_(Clock::now() + timeouts.total)
        , done_(std::move(done))
        , stream_(networkContext())
    {
    }

    // Separate from the constructor because shared_from_this() works only once a shared_ptr owns
    // the object.
    void begin()
    {
        asio::co_spawn(networkContext(), run(shared_from_this()), asio::detached);
    }

    void cancel() override
    {
        // Only the first call posts the cancellation. The flag is set before posting, so the
        // coroutine sees it even when no stream operation is pending to be aborted.
        if (cancelled_.exchange(true))
            return;
        // The stream may not be used from two threads at once, so the cancel runs on the network
        // thread; the captured pointer keeps the exchange alive until then.
        asio::post(networkContext(), [self = shared_from_this()] { self->stream_.cancel(); });
    }

private:
    // The coroutine frame holds `self`, which keeps the exchange alive until the outcome is
    // delivered, even if the caller drops its pointer.
    static asio::awaitable<void> run(std::shared_ptr<BeastExchange> self)
    {
        // The coroutine is detached, so an exception leaving exchange() would reach nobody and
        // `done` would not run; it is turned into a failure here.
        try {
            self->finish(co_await self->exchange());
        } catch (const std::exception&) {
            self->finish(UrlError::loading(UrlError::BadServerResponse));
        }
    }

    // Each wait gets the idle time-out, cut short by the whole exchange's deadline.
    void armTimer()
    {
        // With an idle time-out of 60 s and a total of 100 s, a wait that starts 70 s in gets 30
        // s. Past the deadline the difference is negative and is raised to 0, so the wait expires
        // at once.
        auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(deadline_ - Clock::now());
        stream_.expires_after(std::max(std::chrono::nanoseconds(0), std::min(timeouts_.idle, left)));
    }

    // The loading's error for an I/O failure; `lost` is the one for a broken connection.
    UrlError failure(const beast::error_code& error, UrlError::Code lost) const
    {
        // Checked first because a cancelled stream operation also reports an error, which would
        // otherwise pass for a lost connection.
        if (cancelled_)
            return UrlError::loading(UrlError::Cancelled);
        if (error == beast::error::timeout)
            return UrlError::loading(UrlError::TimedOut);
        return UrlError::loading(lost);
    }

    asio::awaitable<std::variant<HttpReply, UrlError>> exchange()
    {
        const Url& url = *request_.url();
        if (tessik::asciiLowercased(url.scheme()) != "http")
            co_return UrlError::loading(UrlError::UnsupportedUrl);
        if (!url.host() || url.host()->empty() || !isWellFormed(request_))
            co_return UrlError::loading(UrlError::BadUrl);

        beast::error_code error;
        // Makes each awaited operation store its result in `error` instead of throwing, so every
        // await below is followed by a check.
        auto token = asio::redirect_error(asio::use_awaitable, error);

        // The resolver wants a bare IPv6 address, so "[::1]" becomes "::1". The Host field below
        // uses the URL's own host and keeps the brackets.
        std::string host = *url.host();
        if (host.starts_with('[') && host.ends_with(']'))
            host = host.substr(1, host.size() - 2);
        tcp::resolver resolver(networkContext());
        auto endpoints = co_await resolver.async_resolve(host, std::to_string(*url.effectivePort()), token);
        if (error || cancelled_)
            co_return UrlError::loading(cancelled_ ? UrlError::Cancelled : UrlError::CannotFindHost);

        armTimer();
        co_await stream_.async_connect(endpoints, token);
        if (error || cancelled_)
            co_return failure(error, UrlError::CannotConnectToHost);

        // HTTP/1.1 is written as 11. The method was checked by isWellFormed() above, before
        // anything is sent.
        http::request<http::vector_body<std::uint8_t>> message;
        message.version(11);
        message.method_string(request_.effectiveMethod());
        message.target(url.requestTarget());
        for (const auto& [name, value] : request_.headers())
            message.set(name, value);
        // HTTP/1.1 requires a Host field. One set by the request is kept; otherwise an explicit
        // port is appended, as in "localhost:8080", and a URL without a port gives just
        // "localhost".
        if (!request_.headers().contains("Host"))
            message.set(http::field::host, url.port() ? *url.host() + ":" + std::to_string(*url.port()) : *url.host());
        message.body() = request_.bodyBytes();
        // A body that is present but empty still announces a length of 0; a request with no body
        // at all gets no Content-Length from here.
        if (!message.body().empty() || request_.body() || request_.hasBodyStream())
            message.content_length(message.body().size());

        armTimer();
        co_await http::async_write(stream_, message, token);
        if (error || cancelled_)
            co_return failure(error, UrlError::NetworkConnectionLost);

        // Lives across all reads, because one read may bring in more bytes than the parser takes
        // at that step.
        beast::flat_buffer buffer;
        http::response_parser<http::vector_body<std::uint8_t>> parser;
        // Lifts the parser's built-in body limit, which would make a large response fail.
        parser.body_limit((std::numeric_limits<std::uint64_t>::max)());
        // A HEAD response may carry a Content-Length but never a body; without this the parser
        // would wait for bytes that do not come.
        if (tessik::asciiLowercased(request_.effectiveMethod()) == "head")
            parser.skip(true);
        while (!parser.is_done()) {
            // A cancel that ran between two reads found no operation to abort, so the flag is
            // checked before the next one starts.
            if (cancelled_)
                co_return UrlError::loading(UrlError::Cancelled);
            armTimer();
            co_await http::async_read_some(stream_, buffer, parser, token);
            if (error == http::error::end_of_stream && parser.is_header_done())
                break;  // a body delimited by the end of the connection
            // Transport errors count as a lost connection and the remaining ones, such as
            // malformed HTTP, as a bad response. failure() still puts cancellation and time-out
            // ahead of either.
            if (error) {
                bool broken = error == http::error::end_of_stream || error == asio::error::eof
                    || error == asio::error::connection_reset || error == http::error::partial_message
                    || error == beast::error::timeout || error == asio::error::operation_aborted;
                co_return failure(error, broken ? UrlError::NetworkConnectionLost : UrlError::BadServerResponse);
            }
        }
        // The reply is already complete, so the result of the shutdown is not looked at.
        stream_.socket().shutdown(tcp::socket::shutdown_both, error);

        auto& response = parser.get();
        HttpReply reply;
        reply.statusCode = static_cast<int>(response.result_int());
        reply.httpVersion = response.version() == 10 ? "HTTP/1.0" : "HTTP/1.1";
        // add() joins repeated fields into one value, where set() would keep just the last.
        for (const auto& field : response)
            reply.headers.add(std::string(field.name_string()), std::string(field.value()));
        reply.body = std::move(response.body());
        co_return reply;
    }

    // Delivers the outcome at most once, and not at all when cancel() is seen first. A callback
    // already past this check still runs.
    void finish(std::variant<HttpReply, UrlError> outcome)
    {
        if (cancelled_ || !done_)
            return;
        // Emptied before the call, so if the callback throws, the second finish() from run() finds
        // nothing to call.
        auto done = std::move(done_);
        done_ = nullptr;
        done(std::move(outcome));
    }

    UrlRequest request_;
    ExchangeTimeouts timeouts_;
    // Counted from construction, so the time spent resolving the host shortens what armTimer()
    // grants later.
    Clock::time_point deadline_;
    Done done_;
    beast::tcp_stream stream_;
    std::atomic<bool> cancelled_ {false};
};

}  // namespace

// `done` runs on another thread and may do so before this returns, so it must not rely on the
// returned pointer having been stored.
std::shared_ptr<HttpExchange> HttpExchange::start(const UrlRequest& request, ExchangeTimeouts timeouts, Done done)
{
    auto exchange = std::make_shared<BeastExchange>(request, timeouts, std::move(done));
    exchange->begin();
    return exchange;
}

}  // namespace simkit::net
