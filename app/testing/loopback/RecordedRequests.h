#pragma once

#include "varnel/testing/RecordedRequest.h"

#include "LoopbackServer.h"

#include <vector>

namespace varnel::testing {

// Every request `server` has received, in order, as plain records.
inline std::vector<RecordedRequest> recordedRequests(const simkit::testing::LoopbackServer& server) {
    std::vector<RecordedRequest> requests;
    for (const auto& request : server.requests()) {
        RecordedRequest copy{std::string(request.method_string()), std::string(request.target()), {}, request.body()};
        for (const auto& field : request) copy.headers.emplace_back(field.name_string(), field.value());
        requests.push_back(std::move(copy));
    }
    return requests;
}

}  // namespace varnel::testing
