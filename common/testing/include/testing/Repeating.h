#pragma once

// A thread that does `work` again and again, pausing between, until it is destroyed: the
// polls and fetches that run beside a test's own calls.

#include <chrono>
#include <functional>
#include <stop_token>
#include <thread>

namespace tessik::testing {

class Repeating {
public:
    Repeating(std::function<void()> work, std::chrono::milliseconds pause)
        : thread_([work = std::move(work), pause](std::stop_token stop) {
              while (!stop.stop_requested()) {
                  work();
                  std::this_thread::sleep_for(pause);
              }
          }) {}

private:
    std::jthread thread_;
};

}  // namespace tessik::testing
