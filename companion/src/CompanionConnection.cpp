#include "companion/CompanionConnection.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <array>

namespace tessik::companion {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

void applySocketOptions(asio::ip::tcp::socket& socket, const ConnectionOptions& options) {
    error_code ignored;
    if (options.noDelay) socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    if (options.keepAliveIdle.count() > 0) {
        socket.set_option(asio::socket_base::keep_alive(true), ignored);
        int idle = static_cast<int>(options.keepAliveIdle.count());
        ::setsockopt(socket.native_handle(), IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    }
}

}  // namespace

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

void CompanionConnection::sendRaw(const RawCompanionMessage& message, SendCompletion completion) {
    queueBody(message.encode(), std::move(completion));
}

void CompanionConnection::queueBody(Result<std::string> body, SendCompletion completion) {
    PendingWrite write{body ? std::move(*body) : std::string(), std::move(completion)};
    Result<void> refusal;
    if (!body) {
        refusal = body.error();
    } else if (write.body.size() > options_.maxFrameBodySize || write.body.size() > UINT32_MAX) {
        refusal = Error{"oversized", fmt::format("message of {} bytes is over the frame limit of {}", write.body.size(),
                                                 options_.maxFrameBodySize)};
    }
    asio::post(socket_.get_executor(), [self = shared_from_this(), write = std::move(write), refusal]() mutable {
        if (!refusal) {
            if (write.completion) write.completion(refusal);
            return;
        }
        self->enqueue(std::move(write));
    });
}

void CompanionConnection::enqueue(PendingWrite write) {
    writes_.push_back(std::move(write));
    if (writes_.size() == 1) writeNext();
}

void CompanionConnection::writeNext() {
    const auto& body = writes_.front().body;
    writeHeader_ = frameHeader(static_cast<std::uint32_t>(body.size()));
    std::array<asio::const_buffer, 2> buffers{asio::buffer(writeHeader_), asio::buffer(body)};
    asio::async_write(socket_, buffers, [self = shared_from_this()](const error_code& error, std::size_t) {
        auto completion = std::move(self->writes_.front().completion);
        self->writes_.pop_front();
        if (error) {
            // The stream is broken: everything still queued fails the same way.
            Error failure{"transport", error.message()};
            auto pending = std::move(self->writes_);
            self->writes_.clear();
            if (completion) completion(failure);
            for (auto& write : pending)
                if (write.completion) write.completion(failure);
            return;
        }
        if (completion) completion(Result<void>());
        if (!self->writes_.empty()) self->writeNext();
    });
}

void CompanionConnection::receive(ReceiveHandler handler) {
    receiveHandler_ = std::move(handler);
    asio::post(socket_.get_executor(), [self = shared_from_this()] { self->readMore(); });
}

void CompanionConnection::readMore() {
    std::string body;
    switch (decoder_.next(body)) {
    case FrameDecoder::Status::Frame: {
        auto message = CompanionMessage::decode(body, options_.kinds);
        if (message) return deliver({Received::Status::Message, std::move(*message), {}});
        return deliver({Received::Status::Undecodable, std::nullopt, message.error().message, std::move(body)});
    }
    case FrameDecoder::Status::Oversized:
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
    auto handler = std::move(receiveHandler_);
    receiveHandler_ = nullptr;
    if (handler) handler(std::move(received));
}

void CompanionConnection::close() {
    error_code ignored;
    socket_.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
}

}  // namespace tessik::companion
