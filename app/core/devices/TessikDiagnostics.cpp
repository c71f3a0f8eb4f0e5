/*
 * Gathers the state of the Android capture chain into a Snapshot and picks one piece of advice
 * from it. checkAndroid asks the host's python3, then the device, then the capture's freshness and
 * the local MCP port, and goes on after a failed link so that the snapshot shows them all.
 * suggestedFix works on the stored fields alone and runs no query.
 */
#include "core/devices/TessikDiagnostics.h"

#include "core/devices/FridaChain.h"
#include "core/devices/FridaVersions.h"
#include "core/mcp/MCPService.h"
#include "common/Text.h"
#include "core/setup/SetupService.h"

#include <chrono>

namespace varnel::TessikDiagnostics {

// The order of the tests decides which advice wins. A Google Play image comes first, and since
// versionsMatch is also false while frida-server is stopped, it hides the later advice in that
// case too.
std::optional<std::string> Snapshot::suggestedFix() const {
    if (isGooglePlayImage && !versionsMatch)
        return "Google Play emulator image blocks adb root. Recreate emulator with 'Google APIs' image for network "
               "inspection.";
    if (!pythonHasFrida) return "Install Frida: pipx install frida-tools";
    // Both versions are needed for the text. In a snapshot from checkAndroid the device version is
    // empty while the server is down, so that case falls through to the next test.
    if (!versionsMatch && pythonFridaVersion && deviceFridaVersion)
        return "Frida version mismatch \u2014 host " + *pythonFridaVersion + " \u2194 device " + *deviceFridaVersion +
               ". Retry to redeploy matching server.";
    if (!fridaServerRunning) return "frida-server not running on device. Retry test to auto-install.";
    if (!bridgeAttached) return "Bridge failed to attach. Check app is debuggable, or restart test.";
    if (!canReachMCP)
        return "TessikMCP HTTP server not reachable at http://127.0.0.1:" + std::to_string(mcpPort) +
               ". Restart Varnel.";
    return std::nullopt;
}

Snapshot checkAndroid(const std::string& serial, const std::string& tessikMCPURL) {
    Snapshot snapshot;
    // 2>&1 puts python's error text into the same output as the version.
    auto host = SetupService::shell("python3 -c 'import frida; print(frida.__version__)' 2>&1", 15);
    snapshot.pythonHasFrida = Devices::pythonImportsFrida(host);
    if (snapshot.pythonHasFrida) snapshot.pythonFridaVersion = tessik::trimmed(*host);

    snapshot.isGooglePlayImage = Devices::isGooglePlayImage(serial);
    snapshot.fridaServerRunning = Devices::isFridaRunning(serial);
    // Without a running server both version fields keep their defaults: no match and no device
    // version.
    if (snapshot.fridaServerRunning) {
        snapshot.versionsMatch = Devices::isFridaServerVersionMatched(serial);
        snapshot.deviceFridaVersion = Devices::deviceFridaServerVersion(serial);
    }
    snapshot.bridgeAttached = Devices::isCaptureFresh(std::chrono::milliseconds(kBridgeAttachedWithinMs));
    snapshot.mcpPort = MCPService::portOf(tessikMCPURL);
    // Only our server counts: another program answering on the port serves no capture.
    snapshot.canReachMCP = MCPService::probeStatus(snapshot.mcpPort) == MCPService::StatusProbe::ours;
    return snapshot;
}

}  // namespace varnel::TessikDiagnostics
