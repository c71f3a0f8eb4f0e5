#pragma once

#include "calls/ToolOutput.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tessik::mcp {

class Arguments;

struct TapRequest {
    std::optional<std::int64_t> x;
    std::optional<std::int64_t> y;
    std::optional<std::string> label;
    std::optional<std::string> id;
    std::optional<double> postDelay;  // seconds

    bool operator==(const TapRequest&) const = default;
};

struct SwipeRequest {
    std::int64_t startX = 0;
    std::int64_t startY = 0;
    std::int64_t endX = 0;
    std::int64_t endY = 0;
    std::optional<double> duration;  // seconds; absent: the bridge's own

    bool operator==(const SwipeRequest&) const = default;
};

struct TouchRequest {
    std::int64_t x = 0;
    std::int64_t y = 0;
    bool down = true;
    bool up = true;
    std::optional<double> delay;  // seconds between down and up

    bool operator==(const TouchRequest&) const = default;
};

// The device driver of the process and holder of the session defaults: an iOS simulator
// through AXe and simctl, or an Android device through adb while an Android serial is set.
// Every operation blocks until its command has ended and answers text; failures are texts
// ("Error: ..."), never exceptions.
class DeviceBridge {
public:
    virtual ~DeviceBridge() = default;

    // Whether an Android serial is set: tap, swipe, button and screenshot then use adb.
    virtual bool isAndroidMode() const = 0;
    // Whether the AXe tool is an executable file now; the device tools are listed only then.
    virtual bool isAxeAvailable() const = 0;
    // The bundle identifier of the app under test, from the session defaults.
    virtual std::optional<std::string> bundleId() const = 0;
    // The simulator the session defaults name (none when unset).
    virtual std::optional<std::string> simulatorId() const = 0;

    // Stores the defaults the arguments name; answers "Defaults updated: ..." listing them.
    virtual std::string setDefaults(const Arguments& args) = 0;
    // "Session defaults:" and one line per stored default.
    virtual std::string showDefaults() const = 0;

    // Taps a point, else an accessibility label, else an identifier.
    virtual std::string tap(const TapRequest& request) = 0;
    virtual std::string swipe(const SwipeRequest& request) = 0;
    // Presses a hardware button by name ("home", "lock", ...).
    virtual std::string button(const std::string& name, std::optional<double> duration) = 0;
    // A raw touch on the iOS simulator the bridge resolves, in every mode (there is no
    // Android form); "Error: no simulator configured" without a simulator.
    virtual std::string touch(const TouchRequest& request) = 0;
    // Types text on the Android device.
    virtual std::string adbType(const std::string& text) = 0;
    // Types text into the focused field of the simulator the bridge resolves;
    // "Error: no simulator configured" without one.
    virtual std::string typeText(const std::string& text) = 0;
    // simctl's JSON list of the available simulators, unparsed; none when simctl failed.
    virtual std::optional<std::string> listSimulators() = 0;
    // A screenshot of the device; the text explains a missing image.
    virtual ToolOutput screenshot() = 0;
};

}  // namespace tessik::mcp
