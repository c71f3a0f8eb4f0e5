#pragma once

#include "calls/Arguments.h"
#include "calls/ToolOutput.h"
#include "calls/ToolServices.h"

#include <chrono>
#include <string>

namespace tessik::mcp {

// How long the routing waits on the probe.
struct RoutingWaits {
    std::chrono::milliseconds probeConnection{8000};
    std::chrono::milliseconds screenshot{5000};
};

// Decides who carries out a tools/call: the device bridge directly, the simulator tool
// handler or the tool handler, by the bridge's mode and the tool's row in the table. Before a
// probe-backed tool it waits for the probe connection. Holds no state; safe to call from
// several threads at once.
class ToolRouter {
public:
    explicit ToolRouter(ToolServices services, RoutingWaits waits = {});

    // Runs the tool and answers its text (and image). Never throws: an unexpected failure
    // of a back end is logged and answered with a short error text.
    ToolOutput route(const std::string& name, const Arguments& args) const;

    // The answer of a tool whose back end this build does not have.
    static std::string unavailableText(const std::string& name);

private:
    ToolOutput routeAndroid(const std::string& name, const Arguments& args) const;
    ToolOutput routeDevice(const std::string& name, const Arguments& args) const;
    ToolOutput routeProbeTool(const std::string& name, const Arguments& args) const;
    ToolOutput callToolHandler(const std::string& name, const Arguments& args) const;

    ToolServices services_;
    RoutingWaits waits_;
};

}  // namespace tessik::mcp
