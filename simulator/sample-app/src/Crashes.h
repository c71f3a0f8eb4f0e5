#pragma once

#include <optional>
#include <string>

namespace sampleapp {

enum class CrashKind { SegmentationFault, Abort, UncaughtException };

// "segfault", "abort" or "exception"; none for anything else.
std::optional<CrashKind> crashKindNamed(const std::string& name);

// Ends the process the way the kind says. Used by the debug buttons and --crash.
[[noreturn]] void crash(CrashKind kind);

}  // namespace sampleapp
