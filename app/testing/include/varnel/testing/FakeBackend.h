#pragma once

// A stand-in for the maker's backend on 127.0.0.1 (a free port): answers the remote
// procedures POSTed to /rest/v1/rpc/<name> as told, optionally late, and records every
// request with its header fields in the order they came.

#include "varnel/testing/RecordedRequest.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace simkit::testing {
class LoopbackServer;
}

namespace varnel::testing {

class FakeBackend {
public:
    struct Answer {
        unsigned status = 200;
        std::string body;
        std::chrono::milliseconds delay{0};  // silence before the answer
    };
    using Request = RecordedRequest;

    // Answers "pre_check" with {"data": {}} and "submit_feedback" with {"ok": true}; any
    // other path with 404.
    FakeBackend();
    ~FakeBackend();

    void answer(const std::string& procedure, Answer answer);
    // "http://127.0.0.1:<port>", the base address the client is given.
    std::string baseURL() const;
    std::vector<Request> requests() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, Answer> answers_;
    std::unique_ptr<simkit::testing::LoopbackServer> server_;
};

}  // namespace varnel::testing
