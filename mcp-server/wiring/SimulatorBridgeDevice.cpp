/*
 * Forwards each device call the tools make to the simulator bridge and hands its answer back.
 * Request structs are unpacked into positional arguments and the screenshot is repacked as a
 * ToolOutput. Nothing is cached or caught here, so state stays in the bridge and its exceptions
 * reach the caller.
 */
#include "wiring/SimulatorBridgeDevice.h"

#include "calls/Arguments.h"

namespace tessik::mcp {

bool SimulatorBridgeDevice::isAndroidMode() const { return bridge_.isAndroidMode(); }

bool SimulatorBridgeDevice::isAxeAvailable() const { return bridge_.isAxeAvailable(); }

// Read from the bridge's defaults on every call; an empty optional is passed on as it is.
std::optional<std::string> SimulatorBridgeDevice::bundleId() const { return bridge_.defaults().bundleId; }

std::optional<std::string> SimulatorBridgeDevice::simulatorId() const { return bridge_.defaults().simulatorId; }

std::string SimulatorBridgeDevice::setDefaults(const Arguments& args) { return bridge_.setDefaults(args.json()); }

std::string SimulatorBridgeDevice::showDefaults() const { return bridge_.showDefaults(); }

std::string SimulatorBridgeDevice::tap(const TapRequest& request) {
    // The fields go by position, so their order must follow the bridge's parameters.
    return bridge_.tap(request.x, request.y, request.label, request.id, request.postDelay);
}

std::string SimulatorBridgeDevice::swipe(const SwipeRequest& request) {
    return bridge_.swipe(request.startX, request.startY, request.endX, request.endY, request.duration);
}

std::string SimulatorBridgeDevice::button(const std::string& name, std::optional<double> duration) {
    return bridge_.button(name, duration);
}

std::string SimulatorBridgeDevice::touch(const TouchRequest& request) {
    return bridge_.touch(request.x, request.y, request.down, request.up, request.delay);
}

std::string SimulatorBridgeDevice::adbType(const std::string& text) { return bridge_.adbType(text); }

std::string SimulatorBridgeDevice::typeText(const std::string& text) { return bridge_.typeText(text); }

std::optional<std::string> SimulatorBridgeDevice::listSimulators() {
    return bridge_.listSimulators();
}

ToolOutput SimulatorBridgeDevice::screenshot() {
    // `shot` is a local value, so its strings can be moved out; text comes first, then the image.
    auto shot = bridge_.screenshot();
    return {std::move(shot.text), std::move(shot.pngBase64)};
}

}  // namespace tessik::mcp
