#pragma once

// One companion link over TCP: whole envelopes in, whole envelopes out, framed.
// Both ends use this one implementation; `ConnectionOptions` holds where they differ.

#include "companion/CompanionMessage.h"
#include "companion/Frame.h"

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace tessik::companion {

// The DNS-SD service type the probe advertises and the MCP server browses for.
inline constexpr std::string_view kBonjourType = "_tessik._tcp";

struct ConnectionOptions {
    KindSet kinds = KindSet::Shared;
    bool noDelay = false;
    // Keep-alive probes after this much idle time; zero leaves keep-alive off.
    std::chrono::seconds keepAliveIdle{0};
    std::uint64_t maxFrameBodySize = kMaxFrameBodySize;  // sent
    std::uint64_t maxReceivedBodySize = kMaxFrameBodySize;  // received; larger frames close the link

    // The MCP server's side: its 35 kinds, no-delay on.
    static ConnectionOptions shared() { return {KindSet::Shared, true, std::chrono::seconds{0}}; }
    // The probe's side: its 52 kinds, keep-alive after 5 s idle. It sends the full sync of
    // up to a whole frame, but a client's command is small: reading one of 50 MB stalled
    // the app under test for minutes.
    static ConnectionOptions probe() {
        return {KindSet::Probe, false, std::chrono::seconds{5}, kMaxFrameBodySize, kMaxCommandBodySize};
    }
};

// What one receive produced.
struct Received {
    enum class Status {
        Message,        // `message` holds the next envelope
        Undecodable,    // a frame whose body is no envelope of this end; it was consumed, read on
        Closed,         // the peer ended the stream
        TransportError, // the socket failed
        ProtocolError,  // a frame over the size limit; the connection has been closed
    };
    Status status;
    std::optional<CompanionMessage> message;
    std::string detail;
    // Undecodable: the frame body as it came, for readers that also take kinds outside
    // their set. ProtocolError: the length the refused header announced.
    std::string body;
    std::uint64_t frameLength = 0;
    // Zero-length frames passed over just before this outcome; they carry nothing.
    std::size_t emptyFramesSkipped = 0;

    bool hasMessage() const { return status == Status::Message; }
};

class CompanionConnection : public std::enable_shared_from_this<CompanionConnection> {
public:
    using SendCompletion = std::function<void(const Result<void>&)>;
    using ReceiveHandler = std::function<void(Received)>;

    // Takes an open socket and applies the options' socket settings.
    static std::shared_ptr<CompanionConnection> create(boost::asio::ip::tcp::socket socket, ConnectionOptions options);

    // Sends one envelope as one frame. Callable from any thread: with nothing queued the
    // frame is written at once on the calling thread (a request costs no trip through the
    // socket's thread), and whatever the socket does not take then is queued and written
    // from the socket's executor, one write in flight at a time, in order. An envelope that
    // cannot be encoded, or is over the frame limit, completes with that error and writes
    // nothing. The completion runs on the socket's executor.
    void send(const CompanionMessage& message, SendCompletion completion = {});
    // The same for an envelope whose kind is kept as text, which may lie outside this
    // end's set (a client's commands that its own protocol module does not list).
    void sendRaw(const RawCompanionMessage& message, SendCompletion completion = {});
    // Receives one envelope; call again for the next. Only one receive may be pending.
    void receive(ReceiveHandler handler);
    // Closes the socket; pending operations complete with errors. Callable from any thread.
    void close();

    bool isOpen() const { return socket_.is_open(); }
    const ConnectionOptions& options() const { return options_; }
    boost::asio::ip::tcp::socket& socket() { return socket_; }

private:
    CompanionConnection(boost::asio::ip::tcp::socket socket, ConnectionOptions options);

    struct PendingWrite {
        std::array<std::uint8_t, kFrameHeaderSize> header{};
        std::string body;
        std::size_t sent = 0;  // of header and body together
        SendCompletion completion;
    };

    void queueBody(Result<std::string> body, SendCompletion completion);
    // Writes what the socket takes now without waiting; false when the socket failed.
    bool writeNow(PendingWrite& write);
    void complete(SendCompletion completion, Result<void> result);
    void writeNext();
    void readMore();
    void deliver(Received received);

    boost::asio::ip::tcp::socket socket_;
    ConnectionOptions options_;
    FrameDecoder decoder_;
    // Guards the queue and every write to or close of the socket: a frame is written from
    // the sender's thread or the executor, never both at once, and never after a close.
    std::mutex writeMutex_;
    std::deque<PendingWrite> writes_;  // the front is being written from the executor
    std::string readBuffer_;
    ReceiveHandler receiveHandler_;
};

}  // namespace tessik::companion
