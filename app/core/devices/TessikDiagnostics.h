#pragma once

// The Android capture chain checked link by link for one emulator: Frida for python3 here,
// frida-server as root on the device, the two versions, the bridge keeping the capture
// file fresh, and TessikMCP answering at the address the settings give. Read-only: runs
// device queries, reads one file's date and makes one local request. Blocks for up to
// seven 15-second commands plus 2 seconds, so callers run it on a worker.

#include <optional>
#include <string>

namespace varnel::TessikDiagnostics {

inline constexpr long long kBridgeAttachedWithinMs = 60000;

struct Snapshot {
    bool pythonHasFrida = false;
    bool fridaServerRunning = false;
    bool versionsMatch = false;  // false whenever frida-server is not running
    bool bridgeAttached = false;
    bool canReachMCP = false;
    bool isGooglePlayImage = false;
    std::optional<std::string> pythonFridaVersion;
    std::optional<std::string> deviceFridaVersion;
    std::optional<std::string> errorDetail;  // never filled by checkAndroid
    // The loopback port the status request went to, named in the fix when it fails.
    int mcpPort = 8686;

    bool tessikFullyHooked() const { return bridgeAttached; }
    // The fix for the first broken link, worded for the user; none when all hold.
    std::optional<std::string> suggestedFix() const;
};

// `tessikMCPURL` is the settings' TessikMCP address; its port is probed on 127.0.0.1.
Snapshot checkAndroid(const std::string& serial, const std::string& tessikMCPURL);

}  // namespace varnel::TessikDiagnostics
