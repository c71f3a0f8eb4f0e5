#pragma once

// The shop's HTTP API as the sample app expects it (see the simulator's README), for tests
// that run the app against a loopback server: sign-in, the catalogue behind its old
// address's redirect, and orders.

#include "LoopbackServer.h"

#include <string>

namespace simkit::testing {

inline LoopbackServer::Reply shopApi(const LoopbackServer::Request& request) {
    auto target = std::string(request.target());
    if (target == "/api/login") return {200, {{"Content-Type", "application/json"}}, R"({"name":"Ann"})"};
    if (target == "/api/v1/products") return {302, {{"Location", "/api/products"}}, ""};
    if (target == "/api/products")
        return {200,
                {{"Content-Type", "application/json"}},
                R"([{"id":"mug","name":"Coffee Mug","summary":"Stoneware","price":12.5},)"
                R"({"id":"tee","name":"Logo T-Shirt","summary":"Cotton","price":24}])"};
    if (target == "/api/orders") return {200, {{"Content-Type", "application/json"}}, R"({"orderNumber":"A-77"})"};
    return {404, {}, R"({"error":"no such thing"})"};
}

}  // namespace simkit::testing
