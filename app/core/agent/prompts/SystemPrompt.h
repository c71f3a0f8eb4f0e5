#pragma once

// The agent's system prompt: who it is, which tools to use and how to report. Pure
// builders; the test plan, Figma link and other run inputs travel in the user prompt.

#include "core/model/TestConfig.h"

#include <optional>
#include <string>

namespace varnel::SystemPrompt {

// Dev mode with a project folder: codebase access, git-diff testing, debug and fix.
std::string buildWithCodebase(const std::string& projectPath, bool tessikAvailable);
// Every other case: the app is used from the outside only.
std::string buildSimulatorOnly(const std::optional<std::string>& bundleIdentifier,
                               const std::optional<std::string>& appName, bool tessikAvailable);

// Appended to the chosen text for real-device runs.
std::string realDeviceNote();

// The Claude Code runner's system prompt for `config`, given the run's probe flag after the
// device preparation. Real devices always get the TessikMCP guide and the note.
std::string chooseSystemPrompt(const TestConfig& config, bool tessikAvailable);

}  // namespace varnel::SystemPrompt
