/*
 * Carries length-prefixed messages over one TCP socket. A send is encoded, checked for size and
 * written at once on the calling thread if no write is queued; what the socket does not take is
 * left to writeNext() on the executor. Receiving is one result per receive(): readMore()
 * alternates between the decoder and the socket until deliver() can hand something over.
 * writeMutex_ guards the write queue and keeps close() apart from direct writes, while the
 * receiving state has no lock and relies on one receive() being outstanding at a time.
 */
#include "companion/CompanionConnection.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace tessik::companion {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// Errors are dropped on purpose: an option the system refuses leaves the connection usable, only
// untuned.
void applySocketOptions(asio::ip::tcp::socket& socket, const ConnectionOptions& options) {
    error_code ignored;
    if (options.noDelay) socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    if (options.keepAliveIdle.count() > 0) {
        socket.set_option(asio::socket_base::keep_alive(true), ignored);
        // The count is passed on as it is, and TCP_KEEPIDLE takes it as seconds.
        int idle = static_cast<int>(options.keepAliveIdle.count());
        ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    }
}

}  // namespace

// queueBody() and receive() call shared_from_this(), which needs a shared_ptr to own the object
// already.
std::shared_ptr<CompanionConnection> CompanionConnection::create(asio::ip::tcp::socket socket,
                                                                 ConnectionOptions options) {
    return std::shared_ptr<CompanionConnection>(new CompanionConnection(std::move(socket), options));
}

CompanionConnection::CompanionConnection(asio::ip::tcp::socket socket, ConnectionOptions options)
    : socket_(std::move(socket)), options_(options), decoder_(options.maxReceivedBodySize) {
    applySocketOptions(socket_, options_);
}

void CompanionConnection::send(const CompanionMessage& message, SendCompletion completion) {
    queueBody(message.encode(options_.kinds), std::move(completion));
}

// Unlike send(), this does not test the kind against options_.kinds.
void CompanionConnection::sendRaw(const RawCompanionMessage& message, SendCompletion completion) {
    queueBody(message.encode(), std::move(completion));
}

// Failures found here go to the completion without touching the socket, so the connection stays
// good for the next message. The UINT32_MAX test keeps the length within the 32 bits passed to
// frameHeader().
void CompanionConnection::queueBody(Result<std::string> body, SendCompletion completion) {
    if (!body) return complete(std::move(completion), body.error());
    if (body->size() > options_.maxFrameBodySize || body->size() > UINT32_MAX) {
        return complete(std::move(completion),
                        Error{"oversized", fmt::format("message of {} bytes is over the frame limit of {}", body->size(),
                                                       options_.maxFrameBodySize)});
    }
    // Braced initialisers are evaluated left to right, so the header gets the size before the body
    // is moved away.
    PendingWrite write{frameHeader(static_cast<std::uint32_t>(body->size())), std::move(*body), 0, std::move(completion)};
    // Held from the test for an empty queue to the end of the direct write; otherwise two senders
    // could mix the bytes of their frames.
    std::unique_lock lock(writeMutex_);
    if (!writes_.empty()) {
        writes_.push_back(std::move(write));  // the executor writes it after those before it
        return;
    }
    if (!writeNow(write)) {
        lock.unlock();
        return complete(std::move(write.completion), Error{"transport", "the connection is closed"});
    }
    if (write.sent == kFrameHeaderSize + write.body.size()) {
        lock.unlock();
        if (write.completion) complete(std::move(write.completion), Result<void>());
        return;
    }
    // The queue goes from empty to non-empty here, the one place that starts a chain of
    // writeNext() calls. Later sends find it non-empty and only append.
    writes_.push_back(std::move(write));
    asio::post(socket_.get_executor(), [self = shared_from_this()] { self->writeNext(); });
}

// The caller holds writeMutex_. False means the socket is closed or broken; true with `sent` below
// the total means the socket's buffer is full and the rest must wait.
bool CompanionConnection::writeNow(PendingWrite& write) {
    if (!socket_.is_open()) return false;
    const std::size_t total = kFrameHeaderSize + write.body.size();
    while (write.sent < total) {
        std::array<iovec, 2> parts{};
        std::size_t count = 0;
        if (write.sent < kFrameHeaderSize)
            parts[count++] = {write.header.data() + write.sent, kFrameHeaderSize - write.sent};
        // With a 4-byte header and 10 bytes sent, the header part is left out and the body resumes
        // at offset 6.
        std::size_t bodySent = write.sent > kFrameHeaderSize ? write.sent - kFrameHeaderSize : 0;
        parts[count++] = {write.body.data() + bodySent, write.body.size() - bodySent};
        msghdr message{};
        message.msg_iov = parts.data();
        message.msg_iovlen = count;
        // MSG_DONTWAIT keeps the sender from blocking while it holds the lock; MSG_NOSIGNAL turns
        // a write to a closed peer into an error instead of SIGPIPE.
        ssize_t written = ::sendmsg(socket_.native_handle(), &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno == EAGAIN || errno == EWOULDBLOCK;  // full: the executor waits for room
        }
        write.sent += static_cast<std::size_t>(written);
    }
    return true;
}

// Posting keeps the completion from running inside the caller's send().
void CompanionConnection::complete(SendCompletion completion, Result<void> result) {
    if (!completion) return;
    asio::post(socket_.get_executor(),
               [completion = std::move(completion), result = std::move(result)] { completion(result); });
}

void CompanionConnection::writeNext() {
    std::array<asio::const_buffer, 2> buffers;
    {
        std::lock_guard lock(writeMutex_);
        if (writes_.empty()) return;
        // Only the executor takes writes off the queue, so the front stays put while it is written.
        auto& write = writes_.front();
        // Direct writing may have stopped inside the header or the body. With a 4-byte header, 10
        // bytes sent leave an empty header buffer and the body from offset 6.
        std::size_t headerSent = std::min(write.sent, kFrameHeaderSize);
        buffers = {asio::buffer(write.header.data() + headerSent, kFrameHeaderSize - headerSent),
                   asio::buffer(write.body) + (write.sent - headerSent)};
    }
    // The buffers point into the front element. Senders may append meanwhile, because push_back on
    // a deque does not move existing elements.
    asio::async_write(socket_, buffers, [self = shared_from_this()](const error_code& error, std::size_t) {
        SendCompletion completion;
        std::deque<PendingWrite> failed;
        bool more = false;
        {
            std::lock_guard lock(self->writeMutex_);
            completion = std::move(self->writes_.front().completion);
            self->writes_.pop_front();
            // The stream is broken: everything still queued fails the same way.
            if (error) failed = std::exchange(self->writes_, {});
            // Settled under the lock, before any completion runs. A completion that sends into the
            // emptied queue may post its own writeNext(); testing the queue afterwards could start
            // a second write of the same front.
            more = !self->writes_.empty();
        }
        Result<void> result = error ? Result<void>(Error{"transport", error.message()}) : Result<void>();
        // Called without the lock, since a completion may send again and that takes writeMutex_.
        if (completion) completion(result);
        for (auto& write : failed)
            if (write.completion) write.completion(result);
        if (more) self->writeNext();
    });
}

// One call yields one delivery; call again only after the handler has been called. Posting means a
// frame already buffered is not delivered from inside this call.
void CompanionConnection::receive(ReceiveHandler handler) {
    receiveHandler_ = std::move(handler);
    asio::post(socket_.get_executor(), [self = shared_from_this()] { self->readMore(); });
}

// Buffered frames come first, so several frames arriving in one read are delivered by successive
// receive() calls without reading the socket.
void CompanionConnection::readMore() {
    std::string body;
    switch (decoder_.next(body)) {
    case FrameDecoder::Status::Frame: {
        auto message = CompanionMessage::decode(body, options_.kinds);
        if (message) return deliver({Received::Status::Message, std::move(*message), {}});
        // The frame's bounds were sound, only its content was not, so the connection stays open
        // and the body goes along for the handler.
        return deliver({Received::Status::Undecodable, std::nullopt, message.error().message, std::move(body)});
    }
    case FrameDecoder::Status::Oversized:
        // The oversized body is not skipped, so the start of the next frame is lost and the stream
        // cannot go on.
        close();
        return deliver({Received::Status::ProtocolError, std::nullopt,
                        fmt::format("frame of {} bytes is over the limit of {}", decoder_.oversizedLength(),
                                    options_.maxReceivedBodySize),
                        {}, decoder_.oversizedLength()});
    case FrameDecoder::Status::NeedMore:
        break;
    }
    readBuffer_.resize(kReadChunk);
    socket_.async_read_some(asio::buffer(readBuffer_), [self = shared_from_this()](const error_code& error, std::size_t n) {
        if (error == asio::error::eof) return self->deliver({Received::Status::Closed, std::nullopt, "end of stream"});
        if (error) return self->deliver({Received::Status::TransportError, std::nullopt, error.message()});
        self->decoder_.append(std::string_view(self->readBuffer_.data(), n));
        self->readMore();
    });
}

void CompanionConnection::deliver(Received received) {
    received.emptyFramesSkipped = decoder_.takeEmptyFrameCount();
    // Taken out before the call because the handler may call receive(), which stores a new one;
    // clearing the member afterwards would erase it.
    auto handler = std::move(receiveHandler_);
    receiveHandler_ = nullptr;
    if (handler) handler(std::move(received));
}

// The lock keeps the descriptor from being closed while writeNow() uses it on another thread.
// Pending reads and writes then end with an error, which reaches their handlers.
void CompanionConnection::close() {
    std::lock_guard lock(writeMutex_);
    error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
}

}  // namespace tessik::companion
