#pragma once

// Helpers for driving a ProbeServer: a main loop on a thread of its own and a companion
// client over loopback.

#include "common/Discovery.h"
#include "companion/BlockingGreeting.h"
#include "companion/CompanionConnection.h"
#include "companion/models/ProbeCommands.h"
#include "simkit/RunLoop.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace tessik::probe::testing {

// A run loop running on its own thread, standing in for the app's main loop.
class LoopThread {
public:
    LoopThread() {
        std::promise<simkit::RunLoop*> ready;
        thread_ = std::thread([&ready] {
            simkit::RunLoop loop;
            ready.set_value(&loop);
            loop.run();
            loop.runUntilIdle();
        });
        loop_ = ready.get_future().get();
    }
    ~LoopThread() {
        loop_->stop();
        thread_.join();
    }

    simkit::RunLoop& loop() { return *loop_; }

    // Runs `work` on the loop and waits for its result.
    template <typename F>
    auto call(F work) -> decltype(work()) {
        std::packaged_task<decltype(work())()> task(std::move(work));
        auto result = task.get_future();
        loop_->post([&task] { task(); });
        return result.get();
    }

private:
    simkit::RunLoop* loop_ = nullptr;
    std::thread thread_;
};

// A client of the probe as TessikMCP is one: it answers the probe's challenge with the proof
// of the secret of the probe's discovery record. The greeting's messages are kept out of
// next(); proven() tells whether the probe proved the secret in turn.
class TestClient {
public:
    explicit TestClient(const discovery::ServiceRecord& probe) : TestClient(probe.port, probe.secret) {}
    // `secret` none: no hello at all.
    TestClient(std::uint16_t port, std::optional<std::string> secret) : work_(boost::asio::make_work_guard(io_)) {
        boost::asio::ip::tcp::socket socket(io_);
        socket.connect({boost::asio::ip::address_v4::loopback(), port});
        if (secret) {
            greeting_.emplace(*secret);
            if (auto hello = companion::greeting::sendHello(socket, *greeting_)) sentHello_ = std::move(*hello);
        }
        // The probe's kinds, and a sync of up to a whole frame, as a client reads it.
        auto options = companion::ConnectionOptions::probe();
        options.maxReceivedBodySize = companion::kMaxFrameBodySize;
        connection_ = companion::CompanionConnection::create(std::move(socket), options);
        thread_ = std::thread([this] { io_.run(); });
        receiveNext();
    }
    ~TestClient() {
        close();
        work_.reset();
        thread_.join();
    }

    // The next thing received, or none after `timeout`.
    std::optional<companion::Received> next(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock lock(mutex_);
        if (!arrived_.wait_for(lock, timeout, [this] { return !received_.empty(); })) return std::nullopt;
        auto front = std::move(received_.front());
        received_.pop_front();
        return front;
    }

    // The next message that is not a heartbeat.
    std::optional<companion::CompanionMessage> nextNonHeartbeat(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        for (;;) {
            auto received = next(timeout);
            if (!received || !received->hasMessage()) return std::nullopt;
            if (received->message->type != companion::CompanionMessageType::heartbeat) return received->message;
        }
    }

    void send(const companion::CompanionMessage& message) { connection_->send(message); }

    // A frame with any body at all.
    void sendRawFrame(const std::string& body) {
        auto frame = companion::encodeFrame(body);
        std::promise<void> done;
        boost::asio::post(io_, [&] {
            boost::asio::write(connection_->socket(), boost::asio::buffer(*frame));
            done.set_value();
        });
        done.get_future().get();
    }

    void close() {
        boost::asio::post(io_, [connection = connection_] { connection->close(); });
    }

    bool proven() const {
        std::lock_guard lock(mutex_);
        return proven_;
    }
    // The hello it sent, as a listener would have seen it.
    const std::optional<companion::RawCompanionMessage>& sentHello() const { return sentHello_; }

private:
    void receiveNext() {
        connection_->receive([this](companion::Received received) {
            bool more = received.status == companion::Received::Status::Message ||
                        received.status == companion::Received::Status::Undecodable;
            {
                std::lock_guard lock(mutex_);
                auto type = received.hasMessage() ? std::optional(received.message->type) : std::nullopt;
                if (type == companion::CompanionMessageType::responseHello)
                    proven_ = greeting_ && greeting_->isProbe(received.message->payload);
                else if (type != companion::CompanionMessageType::eventHello)
                    received_.push_back(std::move(received));
            }
            arrived_.notify_all();
            if (more) receiveNext();
        });
    }

    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
    std::shared_ptr<companion::CompanionConnection> connection_;
    std::thread thread_;
    std::optional<companion::greeting::ClientGreeting> greeting_;
    std::optional<companion::RawCompanionMessage> sentHello_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<companion::Received> received_;
    bool proven_ = false;
};

// The first probe advertised in the registry at `directory`, waiting up to `limit` for one
// to appear; none when none did.
inline std::optional<discovery::ServiceRecord> advertisedProbe(const std::filesystem::path& directory,
                                                        std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    discovery::DirectoryRegistry registry(directory);
    for (auto deadline = std::chrono::steady_clock::now() + limit;;) {
        auto services = registry.browse("_tessik._tcp");
        if (!services.empty()) return services[0];
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace tessik::probe::testing
