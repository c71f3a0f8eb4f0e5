#pragma once

// Where the fixed file locations of the system live. Everything that belongs in /tmp
// (readiness marker, staged probe, screenshots, crash reports, session logs) goes
// through tmpDir(), so one variable moves them all and parallel tests never share files.

#include <filesystem>

namespace tessik {

// TESSIK_TMP_DIR when it is set and not empty, else "/tmp".
std::filesystem::path tmpDir();

// The HOME variable; empty when it is not set.
std::filesystem::path homeDir();

}  // namespace tessik
