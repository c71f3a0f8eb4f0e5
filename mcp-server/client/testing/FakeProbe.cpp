/*
 * Plays the probe's side of the companion protocol on a loopback socket, with scripted answers.
 * One loop thread owns the current connection; calls from a test's thread post a task there and
 * wait for it. A hello goes to welcome(), other messages to record(), which stores them and sends
 * the matching scripted reply. What tests read back or change meanwhile sits behind one mutex,
 * with a condition variable for the waits.
 */
#include "FakeProbe.h"

#include "common/Base64.h"
#include "companion/CompanionConnection.h"
#include "companion/Greeting.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <fstream>
#include <future>
#include <thread>

namespace tessik::testing {

namespace asio = boost::asio;
using asio::ip::tcp;
using namespace tessik::companion;

// The listener and the one current connection, on their own thread.
class FakeProbe::Server {
public:
    Server(FakeProbe& owner, std::uint16_t port)
        : owner_(owner),
          work_(asio::make_work_guard(io_)),
          acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), port)) {
        accept();
        thread_ = std::thread([this] { io_.run(); });
    }

    ~Server() {
        // Close on the loop's thread, then stop it; the sockets go before the context.
        run([this] {
            boost::system::error_code ignored;
            acceptor_.close(ignored);
            if (connection_) connection_->close();
            connection_.reset();
        });
        // The sockets are closed by now, so the loop is made to return without waiting for
        // handlers still queued. The join must come before the members are destroyed: a
        // std::thread destroyed while joinable terminates the program.
        work_.reset();
        io_.stop();
        thread_.join();
    }

    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

    // Runs `task` on the loop's thread and waits for it.
    void run(std::function<void()> task) {
        // Capturing by reference holds because this call does not return before the task has run.
        // It must not be made from the loop's own thread: the posted task could not start until
        // the caller returned, and both would wait forever.
        std::promise<void> done;
        asio::post(io_, [&] {
            task();
            done.set_value();
        });
        done.get_future().wait();
    }

    void send(RawCompanionMessage message) {
        run([this, &message] {
            if (connection_) connection_->sendRaw(message);
        });
    }

    // Only from the loop's own thread.
    void sendFromLoop(const RawCompanionMessage& message) {
        if (connection_) connection_->sendRaw(message);
    }

    void sendBytes(const std::string& bytes) {
        run([this, &bytes] {
            boost::system::error_code ignored;
            if (connection_) asio::write(connection_->socket(), asio::buffer(bytes), ignored);
        });
    }

    void close() {
        run([this] {
            if (connection_) connection_->close();
            connection_.reset();
        });
    }

private:
    void accept() {
        acceptor_.async_accept([this](const boost::system::error_code& error, tcp::socket socket) {
            if (error) return;
            // A new client replaces the one before, as the probe does.
            if (connection_) connection_->close();
            connection_ = CompanionConnection::create(std::move(socket), ConnectionOptions::probe());
            greeting_.emplace(owner_.secret_);
            if (auto challenge = greeting_->challenge()) connection_->send(*challenge);
            {
                // Counted only once connection_ is set, so a test woken by waitForConnections()
                // can send at once: its task queues behind this handler and finds the new
                // connection.
                std::lock_guard lock(owner_.mutex_);
                ++owner_.connections_;
            }
            owner_.changed_.notify_all();
            receive(connection_);
            accept();
        });
    }

    // The handler holds its connection weakly: the connection keeps its handler until the
    // next delivery, and a strong hold would keep both alive when the loop stops before
    // the closed connection's last read completes.
    void receive(const std::shared_ptr<CompanionConnection>& connection) {
        connection->receive([this, weak = std::weak_ptr(connection)](Received received) {
            auto alive = weak.lock();
            if (!alive) return;
            if (received.status == Received::Status::Message && received.message->type == CompanionMessageType::commandHello) {
                if (!welcome(alive, *received.message)) return;
            } else if (received.status == Received::Status::Message) {
                owner_.record(received.message->toRaw());
            } else if (received.status == Received::Status::Undecodable) {
                // A body that fails as a typed message may still parse as a raw envelope; it is
                // then recorded and answered like the others. If that fails too, it is dropped and
                // reading goes on.
                auto raw = json::decodeText<RawCompanionMessage>(received.body);
                if (raw) owner_.record(std::move(*raw));
            } else {
                return;
            }
            receive(alive);
        });
    }

    // Answers a hello as the probe does, then sends the full sync; closes the connection of
    // a client that did not prove the secret. Whether it goes on.
    bool welcome(const std::shared_ptr<CompanionConnection>& connection, const CompanionMessage& hello) {
        auto reply = greeting_ ? greeting_->admit(hello) : std::nullopt;
        {
            // The mutex also covers options_.syncPayload, which setSyncPayload() may change from
            // another thread. The outcome is stored before the reply is sent, so a test that sees
            // its client admitted finds the hello already in hellos().
            std::lock_guard lock(owner_.mutex_);
            owner_.hellos_.push_back(reply.has_value());
            if (reply) {
                connection->send(*reply);
                if (owner_.options_.syncPayload)
                    connection->sendRaw({"sync.full", bytesFromString(*owner_.options_.syncPayload), Date::now(), {}});
            }
        }
        owner_.changed_.notify_all();
        if (!reply) connection->close();
        return reply.has_value();
    }

    FakeProbe& owner_;
    std::optional<greeting::ProbeGreeting> greeting_;
    asio::io_context io_;
    asio::executor_work_guard<asio::io_context::executor_type> work_;
    tcp::acceptor acceptor_;
    std::shared_ptr<CompanionConnection> connection_;
    std::thread thread_;
};

FakeProbe::FakeProbe(Options options) : options_(std::move(options)) {
    server_ = std::make_unique<Server>(*this, options_.port);
    // Read back from the listening socket, because the record advertised below must carry the real
    // port even when 0 was asked for.
    port_ = server_->port();
    if (!options_.discoveryDirectory.empty()) {
        registry_ = std::make_unique<discovery::DirectoryRegistry>(options_.discoveryDirectory);
        auto advertised = registry_->advertise(
            {std::string(kBonjourType), "FakeProbe", "127.0.0.1", port_, 0, secret_, options_.bundleId});
        if (advertised) advertisement_ = std::move(*advertised);
    }
    // Written last, so whoever sees the marker finds the server listening and the advertising
    // already done.
    if (!options_.readyMarker.empty()) std::ofstream(options_.readyMarker) << "ready\n";
}

FakeProbe::~FakeProbe() {
    // Withdrawn before the server stops, so the registry does not lead clients to a port that no
    // longer listens.
    advertisement_.reset();
    server_.reset();
}

void FakeProbe::answer(const std::string& commandType, Responder responder) {
    std::lock_guard lock(mutex_);
    // Appended, not replaced: record() searches from the newest entry, so a second answer for the
    // same command takes over from the first.
    responders_.emplace_back(commandType, std::move(responder));
}

void FakeProbe::answer(const std::string& commandType, const std::string& replyType, const std::string& payload) {
    answer(commandType, [replyType, payload](const RawCompanionMessage&) { return Reply{replyType, payload}; });
}

void FakeProbe::setSyncPayload(std::optional<std::string> payload) {
    std::lock_guard lock(mutex_);
    options_.syncPayload = std::move(payload);
}

void FakeProbe::send(const std::string& type, const std::string& payload, std::optional<Uuid> requestId) {
    server_->send({type, bytesFromString(payload), Date::now(), requestId});
}

void FakeProbe::sendBytes(const std::string& bytes) { server_->sendBytes(bytes); }

void FakeProbe::closeConnection() { server_->close(); }

void FakeProbe::stopAdvertising() { advertisement_.reset(); }

std::vector<bool> FakeProbe::hellos() const {
    std::lock_guard lock(mutex_);
    return hellos_;
}

void FakeProbe::record(RawCompanionMessage message) {
    // Runs on the server's thread: the reply goes out before the next command is read.
    Responder responder;
    {
        std::lock_guard lock(mutex_);
        received_.push_back(message);
        for (auto it = responders_.rbegin(); it != responders_.rend(); ++it)
            if (it->first == message.type) {
                // Copied so that it runs without the mutex: a responder may call answer() or
                // received(). It must not call send(), sendBytes() or closeConnection(), which
                // wait for the very thread it runs on.
                responder = it->second;
                break;
            }
    }
    changed_.notify_all();
    if (!responder) return;
    auto reply = responder(message);
    if (!reply) return;
    std::optional<Uuid> requestId = options_.requestIds == RequestIds::Echo ? message.requestId : std::nullopt;
    RawCompanionMessage envelope{reply->type, bytesFromString(reply->payload), Date::now(), requestId};
    // Already on the loop's thread: send directly rather than through run().
    server_->sendFromLoop(envelope);
}

std::vector<RawCompanionMessage> FakeProbe::received() const {
    std::lock_guard lock(mutex_);
    return received_;
}

std::optional<RawCompanionMessage> FakeProbe::waitForReceived(std::string_view type, std::chrono::milliseconds timeout,
                                                            std::size_t count) const {
    std::unique_lock lock(mutex_);
    std::optional<RawCompanionMessage> found;
    // The predicate is checked before sleeping, so earlier arrivals count too. With a count of 2
    // and arrivals A, B, A, `seen` reaches 2 at the third envelope, which is returned. A count of
    // 0 never matches and runs into the time-out.
    changed_.wait_for(lock, timeout, [&] {
        std::size_t seen = 0;
        for (const auto& message : received_)
            if (message.type == type && ++seen == count) {
                found = message;
                return true;
            }
        return false;
    });
    return found;
}

bool FakeProbe::waitForConnections(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return connections_ >= count; });
}

}  // namespace tessik::testing
