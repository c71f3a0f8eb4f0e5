/*
 * Serves scripted answers from a loopback server whose handler looks up the procedure name in a
 * map shared with answer() under the mutex. Requests are read back from the server itself.
 */
#include "varnel/testing/FakeBackend.h"

#include "RecordedRequests.h"

#include <thread>

namespace varnel::testing {

using simkit::testing::LoopbackServer;

namespace {
constexpr std::string_view kRpcPrefix = "/rest/v1/rpc/";
}

FakeBackend::FakeBackend()
    : answers_{{"pre_check", {200, R"({"data": {}})"}}, {"submit_feedback", {200, R"({"ok": true})"}}} {
    server_ = std::make_unique<LoopbackServer>([this](const LoopbackServer::Request& request) {
        std::string target(request.target());
        Answer answer{404, "{}"};
        if (target.rfind(kRpcPrefix, 0) == 0) {
            std::lock_guard lock(mutex_);
            // The rest of the target must match exactly: "/rest/v1/rpc/pre_check" looks up
            // "pre_check", while an added query string leaves the 404.
            auto found = answers_.find(target.substr(kRpcPrefix.size()));
            if (found != answers_.end()) answer = found->second;
        }
        // Sleeps on a copy with the mutex released, so a late answer does not block answer().
        std::this_thread::sleep_for(answer.delay);
        return LoopbackServer::Reply{answer.status, {{"Content-Type", "application/json"}}, answer.body};
    });
}

FakeBackend::~FakeBackend() = default;

void FakeBackend::answer(const std::string& procedure, Answer answer) {
    std::lock_guard lock(mutex_);
    answers_[procedure] = std::move(answer);
}

std::string FakeBackend::baseURL() const { return server_->url(""); }

std::vector<FakeBackend::Request> FakeBackend::requests() const { return recordedRequests(*server_); }

}  // namespace varnel::testing
