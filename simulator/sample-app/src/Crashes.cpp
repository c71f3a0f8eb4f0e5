/*
 * Turns a crash name into a kind and ends the process in that way, logging a line first. An
 * unknown name gives no kind.
 */
#include "Crashes.h"

#include "Shop.h"

#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace sampleapp {

std::optional<CrashKind> crashKindNamed(const std::string& name)
{
    if (name == "segfault")
        return CrashKind::SegmentationFault;
    if (name == "abort")
        return CrashKind::Abort;
    if (name == "exception")
        return CrashKind::UncaughtException;
    return std::nullopt;
}

void crash(CrashKind kind)
{
    switch (kind) {
    case CrashKind::SegmentationFault:
        logLine("ERROR", "Debug", "crashing with a segmentation fault");
        std::raise(SIGSEGV);
        break;
    case CrashKind::Abort:
        logLine("ERROR", "Debug", "crashing with abort");
        std::abort();
    case CrashKind::UncaughtException:
        logLine("ERROR", "Debug", "crashing with an uncaught exception");
        throw std::runtime_error("Checkout state is inconsistent");
    }
    // Reached when raise() returns, as it does if a SIGSEGV handler returns; aborting here keeps
    // the [[noreturn]] promise.
    std::abort();
}

}  // namespace sampleapp
