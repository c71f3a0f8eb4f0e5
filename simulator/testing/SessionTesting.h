#pragma once

// Running one URL-loading task to its end in a test, bounded in time.

#include "simkit/net/Session.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>

namespace simkit::testing {

// Runs one task (an upload of `upload` when given) to its completion handler. A task that
// has not completed after 10 seconds is a test failure, and is cancelled.
inline net::TaskResult runTask(const std::shared_ptr<net::Session>& session, net::UrlRequest request,
    std::optional<tessik::Bytes> upload = std::nullopt)
{
    auto promise = std::make_shared<std::promise<net::TaskResult>>();
    auto done = [promise](const net::TaskResult& result) { promise->set_value(result); };
    auto task = upload ? session->uploadTask(std::move(request), *upload, done) : session->dataTask(std::move(request), done);
    task->resume();
    auto future = promise->get_future();
    if (future.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "task did not complete";
        task->cancel();
    }
    return future.get();
}

}  // namespace simkit::testing
