#pragma once

// FakeProbe: a scripted stand-in for the probe inside the app, for tests of everything
// that talks to it. It listens on 127.0.0.1, advertises itself in a discovery registry,
// writes the readiness marker, greets every connection as the probe does (a client that does
// not prove the secret is closed), sends a full sync first after the greeting, answers the
// commands it was given answers for (copying the request id, or not), stays silent on
// the others, sends events or broken bytes on demand, and records what it receives.

#include "common/Discovery.h"
#include "common/Secret.h"
#include "companion/CompanionMessage.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessik::testing {

class FakeProbe {
public:
    // What the fake sends back for one command.
    struct Reply {
        std::string type;     // such as "response.screenText"
        std::string payload;  // the reply record's JSON text
    };
    // Decides the reply to one received command; none: stay silent.
    using Responder = std::function<std::optional<Reply>(const companion::RawCompanionMessage&)>;

    enum class RequestIds { Echo, Omit };

    struct Options {
        // Where to advertise; empty: not advertised.
        std::filesystem::path discoveryDirectory;
        // The readiness marker to create; empty: none.
        std::filesystem::path readyMarker;
        // 0: any free port.
        std::uint16_t port = 0;
        // Sent first on every connection; none: no sync.
        std::optional<std::string> syncPayload = std::string(R"({"currentScreen":"Home"})");
        RequestIds requestIds = RequestIds::Echo;
        // The app its record names; empty: none.
        std::string bundleId;
    };

    explicit FakeProbe(Options options);
    ~FakeProbe();
    FakeProbe(const FakeProbe&) = delete;
    FakeProbe& operator=(const FakeProbe&) = delete;

    std::uint16_t port() const { return port_; }

    // Every later command of `commandType` is answered by `responder`.
    void answer(const std::string& commandType, Responder responder);
    // Every later command of `commandType` gets `replyType` with `payload`.
    void answer(const std::string& commandType, const std::string& replyType, const std::string& payload);
    void setSyncPayload(std::optional<std::string> payload);

    // Sends one envelope on the current connection.
    void send(const std::string& type, const std::string& payload, std::optional<Uuid> requestId = std::nullopt);
    // Writes bytes as they are, for broken frames.
    void sendBytes(const std::string& bytes);
    // Ends the current connection from this side.
    void closeConnection();
    // Withdraws the advertisement.
    void stopAdvertising();

    // The secret advertised in its discovery record, and for each client's hello whether it
    // proved that secret (the greeting is kept out of received()), oldest first.
    const std::string& secret() const { return secret_; }
    std::vector<bool> hellos() const;
    // What the fake has received so far, oldest first.
    std::vector<companion::RawCompanionMessage> received() const;
    // Waits until `count` envelopes of `type` have arrived; the last of them, or none.
    std::optional<companion::RawCompanionMessage> waitForReceived(std::string_view type, std::chrono::milliseconds timeout,
                                                                 std::size_t count = 1) const;
    // Waits until `count` connections have been accepted in all.
    bool waitForConnections(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    class Server;

    void record(companion::RawCompanionMessage message);

    Options options_;
    std::uint16_t port_ = 0;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<companion::RawCompanionMessage> received_;
    std::vector<bool> hellos_;
    std::string secret_ = secret::random().value_or("");
    std::vector<std::pair<std::string, Responder>> responders_;
    std::size_t connections_ = 0;
    std::unique_ptr<discovery::DirectoryRegistry> registry_;
    std::unique_ptr<discovery::Advertisement> advertisement_;
    std::unique_ptr<Server> server_;
};

}  // namespace tessik::testing
