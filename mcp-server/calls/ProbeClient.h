#pragma once

#include "calls/ToolOutput.h"

#include <chrono>

namespace tessik::mcp {

// The connection to the probe inside the app under test, as the tool routing uses it.
// The process's one probe client implements it; tests use doubles.
class ProbeClient {
public:
    virtual ~ProbeClient() = default;

    // Starts looking for the probe in the background; returns at once.
    virtual void startBrowsing() = 0;
    // Whether a connection to the probe is up now.
    virtual bool isConnected() const = 0;

    // Returns at once while a synchronised connection is up; otherwise blocks until one
    // is up, the time-out has passed, or nothing advertised can give one.
    // The caller does not learn which: the tools test the connection themselves.
    virtual void waitForConnection(std::chrono::milliseconds timeout) = 0;

    // Asks the probe for a screenshot of the app. The text names the screen, or says why
    // there is no image (not connected, timed out).
    virtual ToolOutput requestScreenshot(std::chrono::milliseconds timeout) = 0;
};

}  // namespace tessik::mcp
