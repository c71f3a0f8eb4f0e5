#pragma once

// The runner for the observer provider: no agent of its own. While the user drives the app
// from another AI tool through TessikMCP, it polls TessikMCP's HTTP API once a second and
// mirrors into the feed the device screen, each network request the server reports (once)
// and the loss of the server, until the user stops it.
//
// Schedule, cycle c after each one-second wait: network logs every cycle, the screen when
// c is a multiple of 3, app logs of 5, the status of 10.

#include "core/agent/AgentRunner.h"
#include "core/platform/HttpClient.h"
#include "core/platform/Sleeper.h"

#include "common/JsonCoding.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace varnel {

// One request line of a network-log reply, and what it is remembered by once shown.
struct NetworkLogLine {
    std::string key;     // "id:" + the probe's short request id, else "line:" + the text
    std::string detail;  // the line without spaces and tabs at both ends
};

// The request lines of a network-log text, oldest first, in both forms TessikMCP writes: the
// probe's "[<8-character id>] METHOD STATUS ...ms URL" lines (newest first in the text) and
// the Android capture's "  METHOD URL → STATUS (...ms)" lines (oldest first).
std::vector<NetworkLogLine> networkRequestLines(std::string_view text);

class HTTPObserverRunner final : public AgentRunner {
public:
    struct Services {
        HttpClient& http;
        Sleeper& sleeper;  // the one-second wait between cycles
    };

    // How many shown requests are remembered; a network-log reply holds at most 50, so an
    // older one cannot come back.
    static constexpr std::size_t kRememberedRequests = 10'000;

    HTTPObserverRunner(std::string baseURL, Services services);

    // Throws noTessikMCP when the server does not answer at the start (or, when no request
    // can be sent at all, the real cause: failWithoutHttp); otherwise returns
    // after "Observation ended". A cancel before the start makes it return at once, with no
    // item and no request.
    void run(const TestConfig& config, const ItemCallback& onItem) override;
    // Ends the observation after the current cycle.
    void cancel() override;
    // "Observation ended", which follows a stop too.
    bool isClosingItem(const FeedItem& item) const override;

    std::int64_t lastLogCount() const { return lastLogCount_; }

private:
    using Json = tessik::json::Json;

    std::optional<Json> fetchJSON(const std::string& path);
    void pollNetwork(const ItemCallback& onItem);
    void pollScreen(const ItemCallback& onItem);
    void pollAppLogs();
    bool isShown(const std::string& key) const { return shown_.count(key) > 0; }
    void remember(const std::string& key);

    std::string baseURL_;
    Services services_;
    std::atomic<bool> cancelled_{false};
    std::optional<std::string> httpUnavailable_;  // why no request can be sent, once one failed so
    std::unordered_set<std::string> shown_;
    std::deque<std::string> shownOrder_;
    std::int64_t lastLogCount_ = 0;
};

}  // namespace varnel
