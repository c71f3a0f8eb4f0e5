/*
 * Puts together the shell command lines and the argument vector for the tool, and judges the
 * answer of a registration; nothing here starts a process. The shell forms quote the path they are
 * given, while the vector keeps path and prompt as elements of their own, which need no quoting.
 */
#include "core/agent/ClaudeCli.h"
#include "common/Text.h"

#include "core/platform/ShellQuote.h"
#include "core/setup/SetupService.h"

#include <algorithm>
#include <cctype>

namespace varnel::ClaudeCli {

CommandLine version(const std::string& claudePath) { return {shq(claudePath) + " --version", 15}; }

CommandLine mcpList() { return {"claude mcp list 2>&1", 20}; }

CommandLine mcpRemoveTessik() { return {std::string("claude mcp remove ") + kTessikServerName + " 2>&1", 10}; }

CommandLine mcpAddTessik(const std::string& serverPath) {
    // The "--" ends the tool's own options, so the quoted path after it is taken as the server's
    // command.
    return {std::string("claude mcp add ") + kTessikServerName + " -s user -- " + shq(serverPath) + " 2>&1", 15};
}

bool isRegistrationAnswerSuccessful(const std::optional<std::string>& answer) {
    // No answer fails just like an empty one. As the command line joins standard error to its
    // output, error text printed there reaches this check too.
    if (!answer || answer->empty()) return false;
    return tessik::asciiLowercased(*answer).find("error") == std::string::npos;
}

std::vector<std::string> promptArguments(const std::string& claudePath, const std::string& prompt, PromptRun run) {
    std::vector<std::string> arguments = {claudePath, "-p", prompt, "--verbose", "--output-format", "stream-json"};
    // Planning only reads: nothing may change the machine before the user has seen the plan.
    if (run == PromptRun::fixing) arguments.push_back("--dangerously-skip-permissions");
    arguments.insert(arguments.end(), {"--max-turns", run == PromptRun::planning ? "5" : "15", "--model", "sonnet"});
    return arguments;
}

std::map<std::string, std::optional<std::string>> promptEnvironment() {
    return {{"PATH", SetupService::runnerSearchPath()}};
}

}  // namespace varnel::ClaudeCli
