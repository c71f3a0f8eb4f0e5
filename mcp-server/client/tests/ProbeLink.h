#pragma once

// A client against FakeProbe in a registry of the test's own: the fixture the connection
// and request tests share.

#include "ClientTesting.h"
#include "FakeProbe.h"

#include <gtest/gtest.h>

#include <thread>

namespace tessik::client {

using namespace std::chrono_literals;
using namespace tessik::client::testing;
using tessik::testing::FakeProbe;

inline constexpr Milliseconds kGenerous = 5000ms;  // bounds a wait that should end much sooner
inline constexpr Milliseconds kShort = 150ms;      // a wait that is meant to run out

class ProbeLink : public ::testing::Test {
protected:
    ClientOptions options() {
        return {.registry = &registry_,
                .browseInterval = 10ms,
                .retryDelay = retryDelay_,
                .screenHTMLFallbackTimeout = 1000ms,
                .log = log_.sink(),
                .logEachMessage = true};
    }
    std::filesystem::path marker() const { return directory_.path() / "tessprobe_ready"; }

    // A probe advertised in the test's registry, with the marker written.
    std::unique_ptr<FakeProbe> startProbe(FakeProbe::RequestIds ids = FakeProbe::RequestIds::Echo) {
        return std::make_unique<FakeProbe>(FakeProbe::Options{
            .discoveryDirectory = registry_.directory(), .readyMarker = marker(), .requestIds = ids});
    }

    // A client connected and synced to `probe`.
    std::unique_ptr<TessikClient> connectedClient() {
        auto client = std::make_unique<TessikClient>(options());
        client->waitForConnection(kGenerous);
        EXPECT_TRUE(client->isConnected() && client->hasSynced());
        return client;
    }

    // Whether the hellos of the clients of `probe` proved its secret, once one has come.
    static std::vector<bool> hellos(const FakeProbe& probe) {
        for (int i = 0; i < 500 && probe.hellos().empty(); ++i) std::this_thread::sleep_for(10ms);
        return probe.hellos();
    }

    bool waitUntilSynced(TessikClient& client) {
        for (int i = 0; i < 500 && !(client.isConnected() && client.hasSynced()); ++i) std::this_thread::sleep_for(10ms);
        return client.isConnected() && client.hasSynced();
    }

    Milliseconds retryDelay_ = ClientOptions{}.retryDelay;
    TemporaryDirectory directory_;
    discovery::DirectoryRegistry registry_{directory_.path() / "discovery"};
    LogCapture log_;
};

}  // namespace tessik::client
