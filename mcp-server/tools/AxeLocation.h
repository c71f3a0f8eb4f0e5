#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tessik::mcp {

// Where the AXe tool is installed: "Bundled/axe" beside the server's executable, or one
// folder up. TESSIK_AXE_PATH, when set and not empty, names the one place to look instead.
// Absent when no candidate is an executable file: AXe is never looked up in the working
// folder or on PATH.
std::optional<std::filesystem::path> locateAxe(const std::filesystem::path& executableFolder,
                                               const char* overridePath);

// Whether `path` is a regular file (links followed) that this process may execute.
bool isExecutableFile(const std::filesystem::path& path);

// The folder holding the running executable (links resolved), else that of `argv0`.
std::filesystem::path executableFolder(const char* argv0);

}  // namespace tessik::mcp
