#include "server/ProbeServer.h"

#include "ProbeLog.h"
#include "common/Paths.h"
#include "crash/SignalStack.h"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/post.hpp>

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
    work_.emplace(asio::make_work_guard(*io_));
    ioThread_ = startProbeThread([this] { io_->run(); });
}

ProbeServer::~ProbeServer() {
    stopHeartbeat();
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

    auto advertised = registry_.advertise({std::string(companion::kBonjourType), deviceName_, "127.0.0.1", port_, 0});
    if (advertised) {
        advertisement_ = std::move(*advertised);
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
        if (error) {
            onMain([this, acceptor, reason = error.message()] { handleListenerFailed(acceptor, reason); });
            return;
        }
        // Members go in reverse order: the connection before the context it uses.
        struct Handoff {
            std::shared_ptr<asio::io_context> io;
            Connection connection;
        };
        Handoff handoff{io_, CompanionConnection::create(std::move(socket), ConnectionOptions::probe())};
        onMain([this, handoff = std::move(handoff)] { handleNewConnection(handoff.connection); });
        acceptNext(acceptor);
    });
}

void ProbeServer::handleListenerFailed(const std::shared_ptr<Acceptor>& acceptor, const std::string& reason) {
    if (acceptor != listener_) return;
    logLine("[TessikProbe] Listener error: " + reason);
    logLine("[TessikProbe] Listener failed — restarting in 2s");
    asio::post(*io_, [acceptor] { acceptor->close(); });
    listener_.reset();
    advertisement_.reset();
    port_ = 0;
    removeMarker();
    mainLoop_.addTimer(options_.restartDelay, simkit::TimerRepeat::Once, [this, alive = std::weak_ptr<int>(lifetime_)] {
        if (alive.lock()) start();
    });
}

void ProbeServer::handleNewConnection(Connection connection) {
    logLine("[TessikProbe] New connection received");
    if (activeConnection_) closeOnIoThread(activeConnection_);
    activeConnection_ = std::move(connection);
    ++activeGeneration_;
    pendingSendCount_ = 0;
    syncInFlight_ = false;
    heldSends_.clear();
    heldStates_.clear();
    // The replaced client's heartbeat and events must not reach the new one before its
    // full sync: nothing is sent until it is ready.
    isConnected_ = false;
    stopHeartbeat();

    // An accepted TCP connection is ready at once.
    logLine("[TessikProbe] Connection ready — sending full sync");
    isConnected_ = true;
    sendFullSync();
    startHeartbeat();
}

void ProbeServer::sendFullSync() {
    // Only the snapshot is taken here; trimming and encoding the payload (up to a whole
    // frame of it) happen on the I/O thread. Until the sync is queued on the connection,
    // later messages wait, so that the client gets the sync first.
    ++pendingSendCount_;
    syncInFlight_ = true;
    asio::post(*io_, [this, connection = activeConnection_, generation = activeGeneration_,
                      snapshot = syncBuilder_.snapshot(), maxSize = options_.maxFullSyncSize] {
        auto message = fitFullSync(snapshot.payload(), maxSize);
        if (message) connection->send(*message, sendCompletion(generation));
        onMain([this, generation, queued = message.ok()] {
            if (generation != activeGeneration_ || !activeConnection_) return;
            if (!queued) pendingSendCount_ = std::max<std::int64_t>(pendingSendCount_ - 1, 0);
            syncInFlight_ = false;
            for (auto& held : std::exchange(heldSends_, {})) activeConnection_->send(held, sendCompletion(generation));
        });
    });
    receiveNextMessage();
}

void ProbeServer::receiveNextMessage() {
    if (!activeConnection_) return;
    activeConnection_->receive([this, generation = activeGeneration_](Received received) {
        onMain([this, generation, received = std::move(received)]() mutable {
            // A replaced connection's last reports change nothing, and its loop ends here.
            if (generation != activeGeneration_ || !activeConnection_) return;
            switch (received.status) {
            case Received::Status::Message:
                if (received.message->type != CompanionMessageType::heartbeat && commandHandler_)
                    commandHandler_(*received.message);
                break;
            case Received::Status::Undecodable:
                break;
            case Received::Status::Closed:
            case Received::Status::TransportError:
            case Received::Status::ProtocolError:
                handleConnectionLost();
                return;
            }
            // The handler may have ended or replaced the connection.
            if (generation == activeGeneration_) receiveNextMessage();
        });
    });
}

void ProbeServer::send(const CompanionMessage& message) {
    if (!activeConnection_ || !isConnected_) return;
    bool alwaysSent = message.type == CompanionMessageType::heartbeat || message.type == CompanionMessageType::syncFull;
    if (pendingSendCount_ >= options_.maxPendingSends && !alwaysSent) {
        if (!isStateEvent(message.type)) return;
        std::erase_if(heldStates_, [&](const CompanionMessage& held) { return held.type == message.type; });
        heldStates_.push_back(message);
        return;
    }
    ++pendingSendCount_;
    if (syncInFlight_)
        heldSends_.push_back(message);
    else
        activeConnection_->send(message, sendCompletion(activeGeneration_));
}

CompanionConnection::SendCompletion ProbeServer::sendCompletion(std::uint64_t generation) {
    return [this, generation](const Result<void>& result) {
        onMain([this, generation, failed = !result.ok()] {
            // Completions of a replaced connection never touch the new one's count.
            if (generation != activeGeneration_ || !activeConnection_) return;
            pendingSendCount_ = std::max<std::int64_t>(pendingSendCount_ - 1, 0);
            if (failed)
                handleConnectionLost();
            else
                sendHeldStates();
        });
    };
}

void ProbeServer::sendHeldStates() {
    while (!heldStates_.empty() && pendingSendCount_ < options_.maxPendingSends) {
        auto message = std::move(heldStates_.front());
        heldStates_.erase(heldStates_.begin());
        send(message);
    }
}

void ProbeServer::startHeartbeat() {
    stopHeartbeat();
    heartbeatTimer_ = mainLoop_.addTimer(options_.heartbeatInterval, simkit::TimerRepeat::Repeating,
                                         [this, alive = std::weak_ptr<int>(lifetime_)] {
                                             if (alive.lock() && isConnected_)
                                                 send(CompanionMessage::empty(CompanionMessageType::heartbeat));
                                         });
}

void ProbeServer::stopHeartbeat() {
    if (heartbeatTimer_) mainLoop_.cancelTimer(*heartbeatTimer_);
    heartbeatTimer_.reset();
}

void ProbeServer::handleConnectionLost() {
    if (!isConnected_ && !activeConnection_) return;
    logLine("[TessikProbe] Connection lost");
    isConnected_ = false;
    pendingSendCount_ = 0;
    syncInFlight_ = false;
    heldSends_.clear();
    heldStates_.clear();
    stopHeartbeat();
    if (activeConnection_) closeOnIoThread(activeConnection_);
    activeConnection_.reset();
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
