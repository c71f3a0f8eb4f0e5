#pragma once

// An HTTP service on 127.0.0.1 (a free port) that replays scripted replies and records every
// request: stands in for the Messages API and for TessikMCP's HTTP API in the runners' tests.
// Replies are scripted per target (path and query, exact) and given out in turn, the last
// one again and again; a reply may be held back until the test releases it.

#include "varnel/testing/RecordedRequest.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace simkit::testing {
class LoopbackServer;
}

namespace varnel::testing {

class ScriptedServer {
public:
    struct Reply {
        unsigned status = 200;
        std::string body;
        // Not answered until release() (or the server goes away).
        bool held = false;
    };
    using Request = RecordedRequest;

    // Unscripted targets get 404 with TessikMCP's "Not found" object.
    ScriptedServer();
    ~ScriptedServer();

    void script(const std::string& target, std::vector<Reply> replies);
    // JSON bodies, each answered with 200.
    void scriptJson(const std::string& target, std::vector<std::string> bodies);
    void release();

    // "http://127.0.0.1:<port>".
    std::string baseURL() const;
    std::vector<Request> requests() const;
    std::vector<Request> requestsTo(const std::string& target) const;
    // Blocks until `count` requests have come (or `timeout` passed); true when they have.
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const;

private:
    Reply next(const std::string& target);

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<std::string, std::deque<Reply>> scripts_;
    std::size_t received_ = 0;
    bool released_ = false;
    bool stopping_ = false;
    std::unique_ptr<simkit::testing::LoopbackServer> server_;
};

}  // namespace varnel::testing
