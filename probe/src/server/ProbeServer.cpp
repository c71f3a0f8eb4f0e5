#include "server/ProbeServer.h"

#include "ProbeLog.h"
#include "common/Paths.h"
#include "common/Secret.h"
#include "companion/models/ProbeCommands.h"
#include "crash/SignalStack.h"
#include "server/FullSyncFrame.h"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tessik::probe {

namespace asio = boost::asio;
using asio::ip::tcp;
using companion::CompanionConnection;
using companion::CompanionMessage;
using companion::CompanionMessageType;
using companion::ConnectionOptions;
using companion::Received;

namespace {

// Events that carry a whole state, so that only the newest one matters.
bool isStateEvent(CompanionMessageType type) {
    return type == CompanionMessageType::eventRulesChange || type == CompanionMessageType::eventQAUpdate;
}

}  // namespace

ProbeServer::ProbeServer(simkit::RunLoop& mainLoop, discovery::ServiceRegistry& registry, ProbeSyncBuilder syncBuilder,
                         std::string deviceName, ServerOptions options)
    : mainLoop_(mainLoop),
      registry_(registry),
      syncBuilder_(std::move(syncBuilder)),
      deviceName_(std::move(deviceName)),
      options_(std::move(options)) {
    if (options_.markerPath.empty()) options_.markerPath = tmpDir() / kMarkerName;
    if (auto made = secret::random()) secret_ = std::move(*made);
    else logLine("[TessikProbe] No random bytes for the client secret: no client will be served");
    greetingRoom_ = std::make_unique<GreetingRoom>(
        *io_, GreetingRoom::Settings{secret_, options_.maxClients, options_.helloTimeout},
        [this](Connection connection) {
            // Members go in reverse order: the connection before the context it uses.
            struct Handoff {
                std::shared_ptr<asio::io_context> io;
                Connection connection;
            };
            onMain([this, handoff = Handoff{io_, std::move(connection)}] { serve(handoff.connection); });
        });
    work_.emplace(asio::make_work_guard(*io_));
    ioThread_ = startProbeThread([this] { io_->run(); });
}

ProbeServer::~ProbeServer() {
    for (auto& [id, client] : clients_) stopHeartbeat(client);
    // No socket callback runs after this; main-loop work already queued finds the server gone.
    work_.reset();
    io_->stop();
    if (ioThread_.joinable()) ioThread_.join();
    lifetime_.reset();
}

void ProbeServer::onMain(std::function<void()> work) {
    mainLoop_.post([alive = std::weak_ptr<int>(lifetime_), work = std::move(work)] {
        if (alive.lock()) work();
    });
}

void ProbeServer::start() {
    if (listener_) return;

    // Loopback only: nothing off this machine has any business with the app under test.
    auto acceptor = std::make_shared<Acceptor>(*io_);
    boost::system::error_code error;
    tcp::endpoint endpoint(asio::ip::address_v4::loopback(), 0);
    acceptor->open(endpoint.protocol(), error);
    if (!error) acceptor->bind(endpoint, error);
    if (!error) acceptor->listen(asio::socket_base::max_listen_connections, error);
    if (error) {
        logLine("[TessikProbe] Failed to create listener: " + error.message());
        return;
    }
    port_ = acceptor->local_endpoint(error).port();

    auto advertised = registry_.advertise(
        {std::string(companion::kBonjourType), deviceName_, "127.0.0.1", port_, 0, secret_, options_.bundleId});
    if (advertised) {
        advertisement_ = std::move(*advertised);
        if (recordFileObserver_) recordFileObserver_(advertisement_->recordFile());
    } else {
        logLine("[TessikProbe] Failed to advertise the listener: " + advertised.error().message);
    }

    listener_ = acceptor;
    asio::post(*io_, [this, acceptor] { acceptNext(acceptor); });

    for (auto& hook : hooks_) hook();

    logLine("[TessikProbe] Bonjour listener started as \"" + deviceName_ + "\" on _tessik._tcp");
    // The listener is listening by now (listen() above is synchronous), so a client that
    // sees the marker can connect.
    writeMarker();
    logLine("[TessikProbe] Listener ready");
}

void ProbeServer::acceptNext(std::shared_ptr<Acceptor> acceptor) {
    acceptor->async_accept([this, acceptor](const boost::system::error_code& error, tcp::socket socket) {
        if (error == asio::error::operation_aborted) return;
        if (error == asio::error::connection_aborted) return acceptNext(acceptor);
        if (error == asio::error::no_descriptors || error == asio::error::no_buffer_space ||
            error == asio::error::no_memory || error.value() == ENFILE) {
            // The app is out of descriptors for now, not the listener broken: moving to
            // another port would only lose the clients that know this one.
            greetingRoom_->log().acceptFailed(error.message());
            acceptRetry_.expires_after(options_.acceptRetryDelay);
            acceptRetry_.async_wait([this, acceptor](const boost::system::error_code& waited) {
                if (!waited) acceptNext(acceptor);
            });
            return;
        }
        if (error) {
            onMain([this, acceptor, reason = error.message()] { handleListenerFailed(acceptor, reason); });
            return;
        }
        greetingRoom_->enter(std::move(socket), [this, acceptor] { acceptNext(acceptor); });
    });
}

void ProbeServer::handleListenerFailed(const std::shared_ptr<Acceptor>& acceptor, const std::string& reason) {
    if (acceptor != listener_) return;
    logLine("[TessikProbe] Listener error: " + reason);
    logLine("[TessikProbe] Listener failed — restarting in 2s");
    asio::post(*io_, [acceptor] { acceptor->close(); });
    listener_.reset();
    if (recordFileObserver_) recordFileObserver_({});
    advertisement_.reset();
    port_ = 0;
    removeMarker();
    mainLoop_.addTimer(options_.restartDelay, simkit::TimerRepeat::Once, [this, alive = std::weak_ptr<int>(lifetime_)] {
        if (alive.lock()) start();
    });
}

void ProbeServer::serve(Connection connection) {
    // NOTE: several clients share the app (the agent's TessikMCP, Varnel's own, the library
    // fetch). One past the bound used to replace the oldest, which came back and replaced
    // the next: with more clients than places every link churned. First come, first served:
    // the clients served keep their places, and a newcomer is told it is turned away.
    if (clients_.size() >= options_.maxClients) return turnAway(std::move(connection));
    ClientId id = nextClientId_++;
    clients_.emplace(id, Client{std::move(connection)});
    clientsServed_ = clients_.size();

    // An accepted TCP connection is ready at once.
    logLine("[TessikProbe] Connection ready — sending full sync");
    sendFullSync(id);
    startHeartbeat(id);
}

void ProbeServer::turnAway(Connection connection) {
    logLine("[TessikProbe] Turned a client away: " + std::to_string(options_.maxClients) + " are served already");
    auto busy = CompanionMessage::make(CompanionMessageType::eventBusy,
                                       companion::BusyEvent{static_cast<std::int64_t>(options_.maxClients)});
    asio::post(*io_, [connection = std::move(connection), busy = std::move(busy)] {
        if (!busy) return connection->close();
        connection->send(*busy, [connection](const Result<void>&) { connection->close(); });
    });
}

void ProbeServer::sendFullSync(ClientId id) {
    // Only the snapshot is taken here; trimming and writing the payload (up to a whole
    // frame of it) happen on the I/O thread, piece by piece. Until the sync is written,
    // later messages to this client wait there, so that it gets the sync first and nothing
    // else writes to its socket meanwhile.
    auto& client = clients_.at(id);
    ++client.outbox->pendingSends;
    auto snapshot = syncBuilder_.snapshot();
    {
        std::lock_guard lock(handoffMutex_);
        handoffs_.push_back([this, id, outbox = client.outbox, snapshot = std::move(snapshot),
                             maxSize = options_.maxFullSyncSize]() mutable {
            // Taken in the queue's order: a request whose event was queued before is stored
            // by now and goes in the sync; one queued after reaches the client as its event.
            snapshot.httpRequests = syncBuilder_.storedRequests();
            served_.emplace(id, outbox);
            auto frame = FullSyncFrame::make(std::move(snapshot), maxSize, Date::now());
            // Without a frame the client goes on without a sync.
            if (!frame) return finishSync(id, *outbox, Result<void>());
            writeFullSync(id, std::move(outbox), std::make_shared<FullSyncFrame>(std::move(*frame)), 0);
        });
    }
    sendQueuedEvents();
    receiveNextMessage(id);
}

void ProbeServer::writeFullSync(ClientId id, std::shared_ptr<Outbox> outbox, std::shared_ptr<FullSyncFrame> frame,
                                std::uint64_t written) {
    static constexpr std::size_t kPieceSize = 256 * 1024;
    auto piece = std::make_shared<std::string>();
    const auto& connection = outbox->connection;
    if (!frame->writeNext(*piece, kPieceSize)) {
        // A frame shorter than its header says would leave the client waiting for the rest.
        bool whole = written == frame->envelopeSize() + companion::kFrameHeaderSize;
        if (!whole) connection->close();
        finishSync(id, *outbox, whole ? Result<void>() : Result<void>(Error{"encode", "the full sync ended early"}));
        return;
    }
    asio::async_write(connection->socket(), asio::buffer(*piece),
                      [this, id, outbox, frame, piece, written](const boost::system::error_code& error, std::size_t size) {
                          if (error) return finishSync(id, *outbox, Error{"transport", error.message()});
                          writeFullSync(id, outbox, frame, written + size);
                      });
}

void ProbeServer::finishSync(ClientId id, Outbox& outbox, const Result<void>& result) {
    sendCompletion(id)(result);
    outbox.syncWritten();
}

void ProbeServer::receiveNextMessage(ClientId id) {
    auto found = clients_.find(id);
    if (found == clients_.end()) return;
    found->second.outbox->connection->receive([this, id](Received received) {
        onMain([this, id, received = std::move(received)]() mutable {
            // A connection that is gone changes nothing, and its loop ends here.
            if (!clients_.contains(id)) return;
            switch (received.status) {
            case Received::Status::Message:
                if (received.message->type != CompanionMessageType::heartbeat &&
                    received.message->type != CompanionMessageType::commandHello && commandHandler_) {
                    replyTarget_ = id;
                    commandHandler_(*received.message);
                    replyTarget_.reset();
                }
                break;
            case Received::Status::Undecodable:
                break;
            case Received::Status::Closed:
            case Received::Status::TransportError:
            case Received::Status::ProtocolError:
                handleConnectionLost(id);
                return;
            }
            // The handler may have ended the connection; then the lookup finds nothing.
            receiveNextMessage(id);
        });
    });
}

void ProbeServer::send(const CompanionMessage& message) {
    if (replyTarget_ && rawValue(message.type).starts_with("response.")) {
        // Another client waits for replies of its own, not for this one.
        if (auto found = clients_.find(*replyTarget_); found != clients_.end()) sendTo(found->first, found->second, message);
        return;
    }
    for (auto& [id, client] : clients_) sendTo(id, client, message);
}

bool ProbeServer::queueEvent(EventMaker make) {
    if (!hasClients()) return false;
    std::lock_guard lock(handoffMutex_);
    handoffs_.push_back([this, make = std::move(make)] {
        if (served_.empty()) return;
        // An event that cannot be made is not sent; what it tells stays in the stores for the next sync.
        auto message = make();
        if (!message) return;
        for (auto& [id, outbox] : served_)
            if (outbox->reserve(options_.maxPendingSends)) outbox->deliver(*message, eventCompletion(id, outbox));
    });
    return true;
}

void ProbeServer::sendQueuedEvents() {
    asio::post(*io_, [this] {
        std::vector<std::function<void()>> queued;
        {
            std::lock_guard lock(handoffMutex_);
            queued.swap(handoffs_);
        }
        for (auto& work : queued) work();
    });
}

void ProbeServer::runLater(std::function<void()> work) {
    later_.post(std::move(work));
}

void ProbeServer::sendTo(ClientId id, Client& client, const CompanionMessage& message) {
    bool alwaysSent = message.type == CompanionMessageType::heartbeat || message.type == CompanionMessageType::syncFull;
    auto& outbox = *client.outbox;
    if (alwaysSent) {
        ++outbox.pendingSends;
    } else if (!outbox.reserve(options_.maxPendingSends)) {
        if (!isStateEvent(message.type)) return;
        std::erase_if(client.heldStates, [&](const CompanionMessage& held) { return held.type == message.type; });
        client.heldStates.push_back(message);
        outbox.holdsStates = true;
        return;
    }
    write(id, client.outbox, message);
}

void ProbeServer::write(ClientId id, std::shared_ptr<Outbox> outbox, CompanionMessage message) {
    // Encoded on the I/O thread: a large state event (thousands of rules) took milliseconds
    // of the app's main thread. Every write goes this way, so their order holds.
    asio::post(*io_, [outbox = std::move(outbox), message = std::move(message), completion = sendCompletion(id)]() mutable {
        outbox->deliver(message, std::move(completion));
    });
}

bool ProbeServer::Outbox::reserve(std::int64_t limit) {
    auto pending = pendingSends.load();
    do {
        if (pending >= limit) return false;
    } while (!pendingSends.compare_exchange_weak(pending, pending + 1));
    return true;
}

void ProbeServer::Outbox::deliver(const CompanionMessage& message, SendCompletion completion) {
    if (isSyncWritten)
        connection->send(message, std::move(completion));
    else
        held.emplace_back(message, std::move(completion));
}

void ProbeServer::Outbox::syncWritten() {
    isSyncWritten = true;
    for (auto& [message, completion] : std::exchange(held, {})) connection->send(message, std::move(completion));
}

std::int64_t ProbeServer::pendingSendCount() const {
    std::int64_t total = 0;
    for (const auto& [id, client] : clients_) total += client.outbox->pendingSends;
    return total;
}

ProbeServer::SendCompletion ProbeServer::sendCompletion(ClientId id) {
    return [this, id](const Result<void>& result) {
        onMain([this, id, failed = !result.ok()] {
            auto found = clients_.find(id);
            if (found == clients_.end()) return;
            --found->second.outbox->pendingSends;
            sendFinished(id, failed);
        });
    };
}

ProbeServer::SendCompletion ProbeServer::eventCompletion(ClientId id, std::shared_ptr<Outbox> outbox) {
    return [this, id, outbox = std::move(outbox)](const Result<void>& result) {
        --outbox->pendingSends;
        if (!result.ok() || outbox->holdsStates) onMain([this, id, failed = !result.ok()] { sendFinished(id, failed); });
    };
}

void ProbeServer::sendFinished(ClientId id, bool failed) {
    auto found = clients_.find(id);
    if (found == clients_.end()) return;
    if (failed)
        handleConnectionLost(id);
    else
        sendHeldStates(id, found->second);
}

void ProbeServer::sendHeldStates(ClientId id, Client& client) {
    while (!client.heldStates.empty() && client.outbox->reserve(options_.maxPendingSends)) {
        auto message = std::move(client.heldStates.front());
        client.heldStates.erase(client.heldStates.begin());
        write(id, client.outbox, std::move(message));
    }
    client.outbox->holdsStates = !client.heldStates.empty();
}

void ProbeServer::startHeartbeat(ClientId id) {
    clients_.at(id).heartbeatTimer = mainLoop_.addTimer(
        options_.heartbeatInterval, simkit::TimerRepeat::Repeating, [this, id, alive = std::weak_ptr<int>(lifetime_)] {
            if (!alive.lock()) return;
            if (auto found = clients_.find(id); found != clients_.end())
                sendTo(id, found->second, CompanionMessage::empty(CompanionMessageType::heartbeat));
        });
}

void ProbeServer::stopHeartbeat(Client& client) {
    if (client.heartbeatTimer) mainLoop_.cancelTimer(*client.heartbeatTimer);
    client.heartbeatTimer.reset();
}

void ProbeServer::handleConnectionLost(ClientId id) {
    auto found = clients_.find(id);
    if (found == clients_.end()) return;
    logLine("[TessikProbe] Connection lost");
    stopHeartbeat(found->second);
    asio::post(*io_, [this, id, connection = found->second.outbox->connection] {
        served_.erase(id);
        connection->close();
    });
    clients_.erase(found);
    clientsServed_ = clients_.size();
}

void ProbeServer::closeOnIoThread(Connection connection) {
    asio::post(*io_, [connection] { connection->close(); });
}

void ProbeServer::writeMarker() {
    // Written beside the marker and renamed over it, never following a planted link.
    auto temporary = options_.markerPath;
    temporary += ".tmp." + std::to_string(::getpid());
    ::unlink(temporary.c_str());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    bool written = ::write(fd, "ready", 5) == 5;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), options_.markerPath.c_str()) != 0) ::unlink(temporary.c_str());
}

void ProbeServer::removeMarker() { ::unlink(options_.markerPath.c_str()); }

}  // namespace tessik::probe
