/*
 * Drives the curl client against a server on the loopback interface, whose handler shapes the
 * reply for each test. Covered are a full round trip, failures returned as error codes, and an
 * abort raised from another thread while a transfer is running.
 */
#include "core/platform/HttpClient.h"

#include "LoopbackServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace varnel {
namespace {

using namespace std::chrono_literals;
using simkit::testing::LoopbackServer;

TEST(HttpClientTest, SendsTheRequestAndReadsTheReply) {
    LoopbackServer server([](const LoopbackServer::Request& request) {
        // Echoes a request header and the body, so the reply proves that both arrived.
        return LoopbackServer::Reply{201, {{"X-Echo", std::string(request["X-Tessik"])}}, "got " + request.body()};
    });
    CurlHttpClient client;
    auto reply = client.send({.method = "POST",
                              .url = server.url("/rpc/pre_check"),
                              .headers = {{"X-Tessik", "yes"}, {"Content-Type", "application/json"}},
                              .body = R"({"p_version":"1.0"})"});
    ASSERT_TRUE(reply) << reply.error().message;
    EXPECT_EQ(reply->status, 201);
    EXPECT_EQ(reply->body, R"(got {"p_version":"1.0"})");
    // Sent as "X-Echo" but looked up in lower case: reply header names are expected to match that
    // way.
    EXPECT_EQ(reply->headers["x-echo"], "yes");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target(), "/rpc/pre_check");
}

TEST(HttpClientTest, FailuresAreValues) {
    LoopbackServer server([](const LoopbackServer::Request& request) {
        // The 5000 byte body is well past the 1000 byte cap of the first case; only the stall path
        // holds its answer back.
        LoopbackServer::Reply reply{200, {}, std::string(5000, 'x')};
        reply.stall = request.target() == "/stall";
        return reply;
    });
    CurlHttpClient client;
    struct Case {
        const char* name;
        HttpRequest request;
        const char* code;
    };
    const Case cases[] = {
        {"reply past the cap", {.url = server.url("/big"), .maxResponseBytes = 1000}, "too-large"},
        {"no answer in time", {.url = server.url("/stall"), .timeout = 300ms}, "timeout"},
        {"nobody listening", {.url = "http://127.0.0.1:1/", .timeout = 2000ms}, "transport"},
        {"not an HTTP address", {.url = "file:///etc/passwd"}, "transport"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = client.send(c.request);
        // Must stop here on an unexpected success, since there would be no error to read below.
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error().code, c.code);
    }
}

TEST(HttpClientTest, ARaisedAbortEndsATransferInFlight) {
    LoopbackServer server([](const LoopbackServer::Request&) { return LoopbackServer::Reply{.stall = true}; });
    CurlHttpClient client;
    // Declared before the future, so it outlives the call that watches it: a future from
    // std::async waits for its call when destroyed, even if an assertion leaves the test early.
    std::atomic<bool> abort{false};
    // `send` blocks until the transfer ends, so it needs a thread of its own while this one raises
    // the flag.
    auto reply = std::async(std::launch::async, [&] {
        return client.send({.url = server.url("/stall"), .timeout = 60s, .abort = &abort});
    });
    while (server.requests().empty()) std::this_thread::sleep_for(5ms);
    // Raised only once the server has recorded the request, so it meets a transfer under way and
    // not one yet to start.
    abort = true;
    // The server never answers, so only the abort can end the call before its minute.
    ASSERT_EQ(reply.wait_for(30s), std::future_status::ready);
    auto result = reply.get();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, "cancelled");

    // Lowered because the same flag is watched again; reusing the client also shows that a
    // cancelled transfer leaves it able to send.
    abort = false;
    LoopbackServer answering([](const LoopbackServer::Request&) { return LoopbackServer::Reply{200, {}, "fine"}; });
    auto answered = client.send({.url = answering.url("/"), .abort = &abort});
    ASSERT_TRUE(answered);
    EXPECT_EQ(answered->body, "fine") << "a watched transfer that is not aborted ends as usual";
}

}  // namespace
}  // namespace varnel
