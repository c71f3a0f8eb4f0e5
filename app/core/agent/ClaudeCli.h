#pragma once

// The Claude Code command-line tool as the application drives it: the command lines the
// setup, MCP registration and version checks hand to the process runner (the tool's path
// always quoted), and the argument vector of the planning and fixing prompt runs.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varnel::ClaudeCli {

// A command line for SetupService::shell and its time-out in seconds.
struct CommandLine {
    std::string command;
    double timeoutSeconds;

    bool operator==(const CommandLine&) const = default;
};

inline constexpr char kTessikServerName[] = "TessikMCP";

// "'<path>' --version": its trimmed answer, when not empty, is the version shown.
CommandLine version(const std::string& claudePath);
// "claude mcp list 2>&1": one line per server, "name: target - status".
CommandLine mcpList();
// "claude mcp remove TessikMCP 2>&1".
CommandLine mcpRemoveTessik();
// "claude mcp add TessikMCP -s user -- '<path>' 2>&1": registered when the answer is not
// empty and has no "error" in any letter case.
CommandLine mcpAddTessik(const std::string& serverPath);
bool isRegistrationAnswerSuccessful(const std::optional<std::string>& answer);

enum class PromptRun { planning, fixing };
// "-p", the prompt, "--verbose", "--output-format", "stream-json", then for fixing only
// "--dangerously-skip-permissions", "--max-turns", "5" or "15", "--model", "sonnet";
// the located executable first. Started directly, never through a shell.
std::vector<std::string> promptArguments(const std::string& claudePath, const std::string& prompt, PromptRun run);
// The environment changes of a prompt run: the runner's PATH.
std::map<std::string, std::optional<std::string>> promptEnvironment();

}  // namespace varnel::ClaudeCli
