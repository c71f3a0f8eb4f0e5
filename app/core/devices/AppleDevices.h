#pragma once

// The iOS targets on this machine: booted simulators and their apps, the iPhone on the
// cable and a port tunnel to it. Every operation blocks (callers use a worker), runs its
// commands through the process runner, and never throws.

#include "common/Process.h"
#include "core/platform/Sleeper.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::Devices {

struct BootedSimulator {
    std::string udid;
    std::string name;
    std::string runtime;  // "iOS.17.5"
    bool operator==(const BootedSimulator&) const = default;
};

// An app that can be tested; on Android the bundle identifier is the package name.
struct InstalledApp {
    std::string bundleId;
    std::string displayName;
};

struct USBDevice {
    std::string identifier;
    std::string name;  // "iPhone" when none is known
};

// A listing that could not be made (tool missing, failed, unreadable answer) is none; an
// empty list means the tool answered and there is nothing.
template <typename T>
using Listing = std::optional<std::vector<T>>;

Listing<BootedSimulator> listBootedSimulators();
// The UDID booted: the first available device of the newest iOS runtime. A device that
// was already booted counts; any other failed boot gives none.
std::optional<std::string> bootFirstAvailableSimulator();
// The apps of the first booted simulator, or of `simulatorUDID` (empty: the first booted).
Listing<InstalledApp> listInstalledApps(const std::string& simulatorUDID = {});
std::optional<USBDevice> connectedUSBDevice();
bool isIproxyInstalled();

// A running `iproxy <local> <device>`; the owner ends it by dropping or terminating it.
// An earlier tunnel on the same local port that this application started is ended first.
inline constexpr std::uint16_t kUSBTunnelPort = 54321;
std::unique_ptr<tessik::ChildProcess> startUSBTunnel(std::uint16_t localPort, std::uint16_t devicePort,
                                                     Sleeper& sleeper);

// ---- readers of the tools' answers (pure, for tests and benchmarks) ----

// "com.apple.CoreSimulator.SimRuntime.iOS-17-5" -> "iOS.17.5".
std::string shortRuntimeName(std::string_view runtimeIdentifier);
// The version numbers after "iOS-" ({17, 5}); empty when there are none.
std::vector<int> runtimeVersion(std::string_view runtimeIdentifier);
// Sorted by name, as pickers show them.
Listing<BootedSimulator> parseBootedSimulators(std::string_view simctlJson);
// Runtimes by identifier, the devices of each in the listing's order.
Listing<BootedSimulator> parseBootedSimulatorsInListOrder(std::string_view simctlJson);
std::optional<std::string> parseFirstAvailableSimulator(std::string_view simctlJson);
std::optional<std::string> parseFirstBootedUdid(std::string_view simctlJson);
// `simctl listapps` as JSON: user apps outside "com.apple.", sorted by display name.
Listing<InstalledApp> parseInstalledApps(std::string_view appsJson);
std::optional<USBDevice> parseDevicectlDevices(std::string_view devicectlJson);

// Display names ascending, case-insensitive, stable.
void sortByDisplayName(std::vector<InstalledApp>& apps);

}  // namespace varnel::Devices
