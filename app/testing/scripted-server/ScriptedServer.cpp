#include "varnel/testing/ScriptedServer.h"

#include "LoopbackServer.h"

#include <algorithm>
#include <cctype>

namespace varnel::testing {

using simkit::testing::LoopbackServer;

namespace {

bool sameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

}  // namespace

std::optional<std::string> ScriptedServer::Request::header(const std::string& name) const {
    for (const auto& [field, value] : headers)
        if (sameName(field, name)) return value;
    return std::nullopt;
}

std::size_t ScriptedServer::Request::headerCount(const std::string& name) const {
    return std::count_if(headers.begin(), headers.end(), [&](const auto& field) { return sameName(field.first, name); });
}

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

std::vector<ScriptedServer::Request> ScriptedServer::requests() const {
    std::vector<Request> requests;
    for (const auto& request : server_->requests()) {
        Request copy{std::string(request.method_string()), std::string(request.target()), {}, request.body()};
        for (const auto& field : request) copy.headers.emplace_back(field.name_string(), field.value());
        requests.push_back(std::move(copy));
    }
    return requests;
}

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
