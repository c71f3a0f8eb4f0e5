/*
 * Adapts the client to the ProbeClient interface by passing each call straight on, timeouts
 * included, and turning its screenshot into a ToolOutput.
 */
#pragma once

#include "client/TessikClient.h"
#include "calls/ProbeClient.h"

namespace tessik::mcp {

// The process's probe client as the tool routing sees it.
class TessikClientProbe final : public ProbeClient {
public:
    // Keeps a reference and no ownership, so the client must outlive this object.
    explicit TessikClientProbe(client::TessikClient& client) : client_(client) {}

    void startBrowsing() override { client_.startBrowsing(); }
    bool isConnected() const override { return client_.isConnected(); }
    void waitForConnection(std::chrono::milliseconds timeout) override { client_.waitForConnection(timeout); }
    ToolOutput requestScreenshot(std::chrono::milliseconds timeout) override {
        // Held by value so that both strings can be moved into the result.
        auto screenshot = client_.requestScreenshot(timeout);
        return {std::move(screenshot.text), std::move(screenshot.imageBase64)};
    }

private:
    client::TessikClient& client_;
};

}  // namespace tessik::mcp
