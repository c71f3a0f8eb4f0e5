/*
 * Adapts the simulator bridge to the DeviceBridge interface, so that tool code depends on the
 * interface and not on the bridge. The object holds just a reference, and every override goes
 * through it.
 */
#pragma once

#include "bridges/SimulatorBridge.h"
#include "calls/DeviceBridge.h"

namespace tessik::mcp {

// The process's simulator bridge as the tools see it.
class SimulatorBridgeDevice final : public DeviceBridge {
public:
    // Takes no ownership: the bridge must outlive this object.
    explicit SimulatorBridgeDevice(bridges::SimulatorBridge& bridge) : bridge_(bridge) {}

    bool isAndroidMode() const override;
    bool isAxeAvailable() const override;
    std::optional<std::string> bundleId() const override;
    std::optional<std::string> simulatorId() const override;
    std::string setDefaults(const Arguments& args) override;
    std::string showDefaults() const override;
    std::string tap(const TapRequest& request) override;
    std::string swipe(const SwipeRequest& request) override;
    std::string button(const std::string& name, std::optional<double> duration) override;
    std::string touch(const TouchRequest& request) override;
    std::string adbType(const std::string& text) override;
    std::string typeText(const std::string& text) override;
    std::optional<std::string> listSimulators() override;
    ToolOutput screenshot() override;

private:
    // Constness stops at the reference, so const methods here could still call non-const ones on
    // the bridge.
    bridges::SimulatorBridge& bridge_;
};

}  // namespace tessik::mcp
