/*
 * Runs the network backend against a local HTTP server and checks both sides: the result handed to
 * the callback and the requests the server recorded. Each test starts its own server, points an
 * API object at it, makes a call and pumps the main loop until the callback has stored its result.
 * The last test swaps in unusable replies to check the error messages.
 */
#include "NetworkShopApi.h"
#include "LoopbackServer.h"

#include "simkit/RunLoop.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <thread>

namespace sampleapp {
namespace {

using simkit::testing::LoopbackServer;
using namespace std::chrono_literals;

// A stand-in for the shop's API with the answers the app expects.
LoopbackServer::Reply shopServer(const LoopbackServer::Request& request)
{
    auto json = [](unsigned status, const std::string& body) {
        return LoopbackServer::Reply {status, {{"Content-Type", "application/json"}}, body};
    };
    auto target = std::string(request.target());
    // Sends the client on to the address below, so a catalogue load succeeds only if the redirect
    // is followed.
    if (target == "/api/v1/products")
        return LoopbackServer::Reply {301, {{"Location", "/api/products"}}, ""};
    // The second product has no summary on purpose; the catalogue test expects an empty one.
    if (target == "/api/products")
        return json(200, R"([{"id":"p1","name":"Mug","summary":"Stoneware","price":12.5},{"id":"p2","name":"Cap","price":20}])");
    if (target == "/api/login") {
        auto body = nlohmann::json::parse(request.body());
        if (body["password"] == "secret")
            return json(200, R"({"name":"ada"})");
        return json(401, R"({"error":"Wrong email or password"})");
    }
    // Answers 201 rather than 200, so the client has to accept other success codes too.
    if (target == "/api/orders")
        return json(201, R"({"orderNumber":"A-2002"})");
    return json(404, R"({"error":"not found"})");
}

// Runs the main loop until `done` is set, bounded in time.
template <typename T>
std::optional<T> await(std::optional<T>& done)
{
    // Up to 2000 rounds with 5 ms of sleep give an answer about ten seconds to arrive. The loop
    // must be run here because callbacks are delivered on the main thread.
    for (int i = 0; i < 2000 && !done; ++i) {
        simkit::RunLoop::main().runUntilIdle();
        if (!done)
            std::this_thread::sleep_for(5ms);
    }
    // A timeout marks the test as failed but does not stop it.
    EXPECT_TRUE(done) << "no answer";
    return done;
}

// An empty path yields the server's root address, to which the API adds its own paths.
NetworkShopApi apiFor(const LoopbackServer& server)
{
    return NetworkShopApi(*simkit::net::Url::parse(server.url("")));
}

TEST(NetworkShopApiTest, SignsInWithAPostAndReportsTheServersRefusal)
{
    LoopbackServer server(shopServer);
    auto api = apiFor(server);

    // The outer optional tells whether the callback ran, the Result inside whether the call
    // succeeded. So *accepted is tested for success and **accepted is the name.
    std::optional<tessik::Result<std::string>> accepted, refused;
    api.signIn("ada@example.test", "secret", [&](auto result) { accepted = result; });
    // Waiting before the second call fixes the order of the recorded requests, which the checks on
    // requests[0] rely on.
    await(accepted);
    api.signIn("ada@example.test", "wrong", [&](auto result) { refused = result; });
    await(refused);

    ASSERT_TRUE(*accepted);
    EXPECT_EQ(**accepted, "ada");
    ASSERT_FALSE(*refused);
    EXPECT_EQ(refused->error().message, "Wrong email or password");

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method_string(), "POST");
    EXPECT_EQ(requests[0]["Content-Type"], "application/json");
    // Compares parsed JSON, so key order and spacing in the body do not matter.
    EXPECT_EQ(nlohmann::json::parse(requests[0].body()), nlohmann::json({{"email", "ada@example.test"}, {"password", "secret"}}));
}

TEST(NetworkShopApiTest, LoadsTheCatalogueThroughItsOldAddress)
{
    LoopbackServer server(shopServer);
    auto api = apiFor(server);
    std::optional<tessik::Result<std::vector<Product>>> products;
    api.fetchProducts([&](auto result) { products = result; });
    await(products);

    ASSERT_TRUE(*products);
    ASSERT_EQ((*products)->size(), 2u);
    EXPECT_EQ((**products)[0].name, "Mug");
    EXPECT_EQ((**products)[0].price, 12.5);
    EXPECT_EQ((**products)[1].summary, "");
    auto requests = server.requests();
    // One load makes two requests: the old address, then the redirect's target.
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].target(), "/api/v1/products");
    EXPECT_EQ(requests[1].target(), "/api/products");
}

TEST(NetworkShopApiTest, PlacesAnOrderAsAnUpload)
{
    LoopbackServer server(shopServer);
    auto api = apiFor(server);
    std::optional<tessik::Result<std::string>> order;
    // One line of two mugs. The expected body below holds just the product id and the quantity,
    // without name or price.
    api.placeOrder({{Product {"p1", "Mug", "", 12.5}, 2}}, [&](auto result) { order = result; });
    await(order);

    ASSERT_TRUE(*order);
    EXPECT_EQ(**order, "A-2002");
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method_string(), "POST");
    EXPECT_EQ(nlohmann::json::parse(requests[0].body()), nlohmann::json::parse(R"({"lines":[{"productId":"p1","quantity":2}]})"));
}

TEST(NetworkShopApiTest, AnswersItCannotUseBecomeErrors)
{
    struct Case {
        const char* name;
        LoopbackServer::Reply reply;
        std::string message;
    };
    // The first body carries no error text, so the message falls back to the status code. The
    // third is valid JSON, but its product has no name or price.
    const Case kCases[] = {
        {"error status without text", {500, {}, "oops"}, "The server answered 500"},
        {"not JSON", {200, {}, "<html>"}, "The server's answer is not JSON"},
        {"wrong shape", {200, {}, R"([{"id":"p1"}])"}, "The server's answer is not understood: "},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The redirect is kept in front of the case's reply, so the bad answer arrives at the
        // catalogue's current address.
        LoopbackServer server([&](const auto& request) {
            return request.target() == "/api/v1/products" ? LoopbackServer::Reply {301, {{"Location", "/api/products"}}, ""} : c.reply;
        });
        auto api = apiFor(server);
        std::optional<tessik::Result<std::vector<Product>>> products;
        api.fetchProducts([&](auto result) { products = result; });
        await(products);
        ASSERT_FALSE(*products);
        // Only the start is compared, since the wrong shape message goes on with details after the
        // colon.
        EXPECT_TRUE(products->error().message.starts_with(c.message)) << products->error().message;
    }
}

}  // namespace
}  // namespace sampleapp
