#pragma once

// The tools the Claude Code CLI is told to deny and to allow for one run.

#include "core/settings/SettingsTypes.h"

#include <string>
#include <vector>

namespace varnel::ToolLists {

inline constexpr char kTessikPrefix[] = "mcp__TessikMCP__";
inline constexpr char kSimulatorServerPrefix[] = "mcp__xcodebuildmcp__";

// `androidWithCLI`: an Android run and the Android command-line tool is installed.
std::vector<std::string> disallowed(TestingMode mode, bool devModeEnabled, bool androidWithCLI);
// `tessikAvailable`: the run's probe flag after the device preparation.
std::vector<std::string> allowed(TestingMode mode, bool androidWithCLI, bool tessikAvailable);

// The form the CLI takes them in: joined with "," and no blanks.
std::string joined(const std::vector<std::string>& tools);

}  // namespace varnel::ToolLists
