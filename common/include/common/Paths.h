#pragma once

// Where the fixed file locations of the system live. Everything the user keeps for a
// while outside the home folder (readiness marker, staged probe, screenshots, crash
// reports, session logs, builds, the HTTP API's credential) goes through tmpDir(): a
// folder private to the user, so another account can neither read nor plant any of it.
// One variable moves them all, so parallel tests never share files.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessik {

// The user's private folder: TESSIK_TMP_DIR when it is set and not empty, else
// "$XDG_RUNTIME_DIR/tessik", or "/tmp/tessik-<uid>" without that variable; created 0700 when
// missing. When another account holds it (or it is open to others), "$HOME/.tessik" instead,
// which every process of the user picks alike; a fresh folder beside that only when it
// cannot be trusted either.
std::filesystem::path tmpDir();

// The private folder refused by tmpDir(), why, and the folder used instead.
struct TmpDirRefusal {
    std::filesystem::path refused;
    std::string reason;
    std::filesystem::path used;
};
std::optional<TmpDirRefusal> tmpDirRefusal();

// The service registry's folder (common/Discovery.h): TESSIK_DISCOVERY_DIR when it is set and
// not empty, as it is (the registry refuses it when it is not the user's own); else
// "$XDG_RUNTIME_DIR/tessik-discovery", or "/tmp/tessik-discovery-<uid>" without that
// variable, created 0700 when missing. When another account holds it (or it is open to
// others), "$HOME/.tessik/discovery", which every process of the user picks alike.
std::filesystem::path discoveryDir();

// The name of the probe's crash report in tmpDir(), "tessik_crash_<id>.json": every "." of
// the bundle identifier becomes "_", and so does every other character outside letters,
// digits, "-" and "_" (the name must stay a plain file name); an empty identifier is
// "unknown". The probe writes it and TessikMCP reads it.
std::string crashFileName(std::string_view bundleId);

// The HOME variable; empty when it is not set.
std::filesystem::path homeDir();

// On this machine the simulator is the stand-in of this build, and its tools (xcrun, axe,
// plutil) are what a Mac has on every search path. Appends their folder to PATH, last, so
// a real xcrun found earlier still wins; call it first thing in main(), before any thread.
void addSimulatorToolsToSearchPath();
// That folder (empty in a build without the stand-in).
std::filesystem::path simulatorToolsDir();

}  // namespace tessik
