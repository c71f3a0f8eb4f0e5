// The probe's load-time entry. Preloaded into the app, the library initialiser runs the
// main bootstrap once; the app's did-finish-launching notification runs it again. The
// server starts half a second later on the main loop, unless the app embeds its own
// companion server.

#include "ProbeLog.h"
#include "platform/AppEnvironment.h"
#include "probe/TessikProbe.h"
#include "server/ProbeServer.h"
#include "simkit/Application.h"
#include "simkit/NotificationCenter.h"
#include "simkit/RunLoop.h"

#include <chrono>
#include <string>

namespace {

using namespace tessik::probe;

constexpr char kCompanionServerClass[] = "Tessik.CompanionServer";
constexpr auto kStartDelay = std::chrono::milliseconds(500);

int tessikprobe_loaded = 0;

void logBoth(const std::string& text) {
    logLine(text);
    systemLog(text);
}

void tessikprobe_run_main_bootstrap(const char* origin) {
    logBoth(std::string("[TessikProbe] Calling TessikProbeBootstrap (") + origin + ")");
    TessikProbeBootstrap();
    logBoth(std::string("[TessikProbe] TessikProbeBootstrap returned (") + origin + ").");
}

void tessikprobe_bootstrap(const char* origin) {
    if (tessikprobe_loaded != 0) return;
    tessikprobe_loaded = 1;
    logBoth(std::string("[TessikProbe] Bootstrap fired (") + origin + ")");
    tessikprobe_run_main_bootstrap("sync from +load");
    simkit::NotificationCenter::shared().addObserver(simkit::Application::kDidFinishLaunchingNotification,
                                                     &simkit::RunLoop::main(),
                                                     [] { tessikprobe_run_main_bootstrap("UIApplication launch"); });
}

bool appHasCompanionServer() {
    if (!AppEnvironment::shared().hasClass(kCompanionServerClass)) return false;
    logLine("[TessikProbe] Real Tessik SDK detected — skipping probe.");
    return true;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void TessikProbeBootstrap() {
    logBoth("[TessikProbe] TessikProbeBootstrap entered");
    if (appHasCompanionServer()) return;
    auto bundleId = AppEnvironment::shared().bundleIdentifierOrUnknown();
    logLine("[TessikProbe] Injected into " + bundleId);
    systemLog("[TessikProbe] Injected into " + bundleId);
    simkit::RunLoop::main().addTimer(kStartDelay, simkit::TimerRepeat::Once, [bundleId] {
        // NOTE: the app registers its classes after the library loads; look again now, so
        // an app with its own companion server never gets a second one.
        if (appHasCompanionServer()) return;
        ProbeServer::shared().start();
        logBoth("[TessikProbe] Server started for " + bundleId);
    });
}

__attribute__((constructor)) static void tessikprobe_constructor() { tessikprobe_bootstrap("library initialiser"); }
