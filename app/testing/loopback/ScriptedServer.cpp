#include "varnel/testing/ScriptedServer.h"

#include "RecordedRequests.h"

#include <algorithm>

namespace varnel::testing {

using simkit::testing::LoopbackServer;

ScriptedServer::ScriptedServer() {
    server_ = std::make_unique<LoopbackServer>([this](const LoopbackServer::Request& request) {
        auto reply = next(std::string(request.target()));
        if (reply.held) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return released_ || stopping_; });
        }
        return LoopbackServer::Reply{reply.status, {{"Content-Type", "application/json"}}, reply.body};
    });
}

ScriptedServer::~ScriptedServer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    server_.reset();
}

void ScriptedServer::script(const std::string& target, std::vector<Reply> replies) {
    std::lock_guard lock(mutex_);
    scripts_[target] = std::deque<Reply>(replies.begin(), replies.end());
}

void ScriptedServer::scriptJson(const std::string& target, std::vector<std::string> bodies) {
    std::vector<Reply> replies;
    for (auto& body : bodies) replies.push_back({200, std::move(body)});
    script(target, std::move(replies));
}

void ScriptedServer::release() {
    {
        std::lock_guard lock(mutex_);
        released_ = true;
    }
    changed_.notify_all();
}

ScriptedServer::Reply ScriptedServer::next(const std::string& target) {
    std::lock_guard lock(mutex_);
    ++received_;
    changed_.notify_all();
    auto found = scripts_.find(target);
    if (found == scripts_.end() || found->second.empty())
        return {404, R"({"error":"Not found","path":")" + target + R"("})"};
    Reply reply = found->second.front();
    if (found->second.size() > 1) found->second.pop_front();
    return reply;
}

std::string ScriptedServer::baseURL() const { return server_->url(""); }

std::vector<ScriptedServer::Request> ScriptedServer::requests() const { return recordedRequests(*server_); }

std::vector<ScriptedServer::Request> ScriptedServer::requestsTo(const std::string& target) const {
    auto all = requests();
    std::erase_if(all, [&](const Request& r) { return r.target != target; });
    return all;
}

bool ScriptedServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return received_ >= count; });
}

}  // namespace varnel::testing
