#pragma once

// What a Claude Code run passes to the tool: its argument vector, the environment changes and
// the folder it runs in. The API key travels only in the environment, never in arguments.

#include "core/agent/prompts/UserPromptBuilder.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varnel::ClaudeLaunch {

// The tool's path, then "-p" and the 15 arguments after it, in their fixed order.
std::vector<std::string> runArguments(const TestConfig& config, const PreparedRun& run, const std::string& systemPrompt);

// The tool's path, then "-p", the question, "--verbose", "--output-format", "stream-json",
// "--dangerously-skip-permissions", "--resume", the session, "--model", the model; then the
// run's "--system-prompt", "--disallowed-tools" and "--allowed-tools" when the request keeps
// them, so the resumed agent has the same instructions and limits as the run.
std::vector<std::string> followUpArguments(const std::string& claudePath, const FollowUpService::Request& request);

// The changes to the inherited environment: PATH with the user's and Homebrew's tool folders
// in front of `inheritedPath`, and ANTHROPIC_API_KEY when a key is configured.
std::map<std::string, std::optional<std::string>> environment(const std::optional<std::string>& home,
                                                              const std::optional<std::string>& inheritedPath,
                                                              const std::optional<std::string>& apiKey);
// The same from this process's HOME and PATH.
std::map<std::string, std::optional<std::string>> environment(const std::optional<std::string>& apiKey);

// The project folder when one is set (as given), else "varnel" in `tmpDir`, created when missing.
std::filesystem::path workingFolder(const TestConfig& config, const std::filesystem::path& tmpDir);

}  // namespace varnel::ClaudeLaunch
