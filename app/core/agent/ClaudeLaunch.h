#pragma once

// What a Claude Code run passes to the tool: its argument vector, the environment changes and
// the folder it runs in. The API key travels only in the environment, never in arguments.

#include "core/agent/prompts/UserPromptBuilder.h"
#include "core/platform/ScratchFolder.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::ClaudeLaunch {

// The prompts never travel in the argument vector, which every local user can read and the
// kernel bounds (an argument past 128 KiB fails the start): "-p" alone makes the tool read
// the prompt from standard input, and the system prompt is read from a private file.

// A private copy of a text for the tool to read (0600 in a scratch folder of its own), removed
// with the object. `path()` is empty when it could not be written.
class PrivateTextFile {
public:
    PrivateTextFile(const std::filesystem::path& tmpDir, std::string_view text);

    const std::filesystem::path& path() const { return path_; }

private:
    ScratchFolder folder_;
    std::filesystem::path path_;
};

// The tool's path, then "-p" and the 14 arguments after it, in their fixed order; the
// system prompt is the file at `systemPromptFile`.
std::vector<std::string> runArguments(const TestConfig& config, const PreparedRun& run,
                                      const std::filesystem::path& systemPromptFile);

// The tool's path, then "-p", "--verbose", "--output-format", "stream-json",
// "--dangerously-skip-permissions", "--resume", the session, "--model", the model; then
// "--system-prompt-file" with `systemPromptFile` (the run's prompt), "--disallowed-tools" and
// "--allowed-tools" when the request keeps the run's setup, so the resumed agent has the same
// instructions and limits as the run. The question goes on standard input.
std::vector<std::string> followUpArguments(const std::string& claudePath, const FollowUpService::Request& request,
                                           const std::filesystem::path& systemPromptFile);

// The changes to the inherited environment: PATH with the user's and Homebrew's tool folders
// in front of `inheritedPath`, and ANTHROPIC_API_KEY when a key is configured.
std::map<std::string, std::optional<std::string>> environment(const std::optional<std::string>& home,
                                                              const std::optional<std::string>& inheritedPath,
                                                              const std::optional<std::string>& apiKey);
// The same from this process's HOME and PATH.
std::map<std::string, std::optional<std::string>> environment(const std::optional<std::string>& apiKey);

// The project folder when one is set (as given), else the scratch folder below.
std::filesystem::path workingFolder(const TestConfig& config, const std::filesystem::path& tmpDir);
// "varnel" in `tmpDir`, where the agent works (with its permissions skipped) when no project
// is chosen: created 0700, and when another account holds it (with instructions and
// settings of its own for the agent to read), a fresh private folder beside it instead.
std::filesystem::path scratchFolder(const std::filesystem::path& tmpDir);

}  // namespace varnel::ClaudeLaunch
