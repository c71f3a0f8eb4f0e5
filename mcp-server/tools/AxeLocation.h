#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tessik::mcp {

// Where the AXe tool is installed: the first of "Bundled/axe" beside the server's
// executable and one folder up that is an executable file. `overridePath` (the variable
// TESSIK_AXE_PATH), when not empty, is taken as the place instead, whatever is there now.
// Absent when nothing was found: AXe is never looked up in the working folder or on PATH.
// Users of the path test it again each time (isExecutableFile).
std::optional<std::filesystem::path> locateAxe(const std::filesystem::path& executableFolder,
                                               const char* overridePath);

// Whether `path` is a regular file (links followed) that this process may execute.
bool isExecutableFile(const std::filesystem::path& path);

// The folder holding the running executable (links resolved), else that of `argv0`.
std::filesystem::path executableFolder(const char* argv0);

}  // namespace tessik::mcp
