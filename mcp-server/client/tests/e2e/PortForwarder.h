#pragma once

// The tests' stand-in for iproxy (the port-forwarder program beside them), run as the user.

#include "common/Process.h"

#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <string_view>

namespace tessik::client::testing {

// Forwards a port of its own (`listening`, or a free one) to `target`; its port once it listens.
class PortForwarder {
public:
    explicit PortForwarder(std::uint16_t target, std::uint16_t listening = 0) {
        std::promise<std::uint16_t> told;
        auto port = told.get_future();
        auto started = ChildProcess::start(
            {.arguments = {PORT_FORWARDER, std::to_string(target), std::to_string(listening)},
             .onOutputLine = [promise = std::make_shared<std::promise<std::uint16_t>>(std::move(told))](
                                 std::string_view line) mutable {
                 if (promise) promise->set_value(static_cast<std::uint16_t>(std::stoi(std::string(line))));
                 promise.reset();
             }});
        if (!started) return;
        process_ = std::move(*started);
        if (port.wait_for(std::chrono::seconds(10)) == std::future_status::ready) port_ = port.get();
    }

    // 0 when it did not start.
    std::uint16_t port() const { return port_; }

private:
    std::unique_ptr<ChildProcess> process_;
    std::uint16_t port_ = 0;
};

}  // namespace tessik::client::testing
