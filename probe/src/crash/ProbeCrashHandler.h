#pragma once

// Records how the app died: an uncaught exception or one of the fatal signals (abort,
// segmentation, bus, arithmetic, illegal instruction) leaves one JSON report,
// "tessik_crash_<bundle id>.json" in the temporary directory.
//
// The report is made safely inside a crashed process: the screen and the last request are
// kept ready as text whenever they change, the file is written with plain system calls
// from fixed buffers on an alternate signal stack, and the first report of a process wins
// (an exception's report is not overwritten by the abort that follows it). The app's
// discovery record is removed (EndingSignals.h). Afterwards the
// signal goes on to the handler that was installed before ours, or to its default action,
// so the app ends by that signal.

#include "state/ProbeState.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace tessik::probe {

class ProbeCrashHandler {
public:
    // Installs the handlers once per process; later calls change nothing. A report left by
    // an earlier run of the same app stays until this run crashes.
    static void install(const std::string& bundleId);
    static bool isInstalled();

    // The texts the next report uses for "screen" and "lastRequest".
    static void updateContext(std::string_view screen, std::string_view lastRequest);
    // The text for "lastRequest" alone: an exchange that ended just now, named before its app
    // hears of it (a crash in handling the answer names it; its record is stored later).
    static void updateLastRequest(std::string_view lastRequest);
    // The same from `state`'s current screen and newest request; its context observer.
    static void followState(const ProbeState& state);

    // Where this process's report goes (empty before install()).
    static std::filesystem::path reportPath();
};

}  // namespace tessik::probe
