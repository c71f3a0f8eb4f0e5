/*
 * Prepares what a run or a follow-up question hands to the tool. A caller writes the system prompt
 * through PrivateTextFile, checks that its path is not empty and passes that path to one of the
 * argument builders. The object has to live until the tool has read the file, because the file is
 * removed with it.
 */
#include "core/agent/ClaudeLaunch.h"

#include "common/PrivateFolder.h"
#include "core/platform/AtomicWriter.h"
#include "core/settings/SettingsTypes.h"

#include <cstdlib>
#include <unistd.h>
#include <system_error>

namespace varnel::ClaudeLaunch {

namespace {

// {"Read", "Bash"} becomes "Read,Bash". An empty list gives an empty text, which the callers still
// pass as the value after its flag.
std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        if (!text.empty()) text += ',';
        text += name;
    }
    return text;
}

// Keeps a variable that is not set (none) apart from one set to an empty text.
std::optional<std::string> inherited(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

}  // namespace

PrivateTextFile::PrivateTextFile(const std::filesystem::path& tmpDir, std::string_view text)
    : folder_(tmpDir, "prompt") {
    if (!folder_.ok()) return;
    auto file = folder_.path() / "system-prompt.txt";
    // The path is stored only after the write has succeeded, so a path that is not empty stands
    // for a complete file.
    if (writeFileAtomically(file, text, 0600)) path_ = file;
}

std::vector<std::string> runArguments(const TestConfig& config, const PreparedRun& run,
                                      const std::filesystem::path& systemPromptFile) {
    // A flag's value is the element right after it, so the two have to stay together when this
    // list is changed.
    return {run.claudePath,
            "-p",
            "--verbose",
            "--output-format", "stream-json",
            "--dangerously-skip-permissions",
            "--max-turns", std::to_string(config.maxTurns),
            "--model", std::string(rawValue(config.model)),
            "--system-prompt-file", systemPromptFile.string(),
            "--disallowed-tools", joined(run.disallowedTools),
            "--allowed-tools", joined(run.allowedTools)};
}

std::vector<std::string> followUpArguments(const std::string& claudePath, const FollowUpService::Request& request,
                                           const std::filesystem::path& systemPromptFile) {
    std::vector<std::string> arguments{claudePath,
                                       "-p",
                                       "--verbose",
                                       "--output-format", "stream-json",
                                       "--dangerously-skip-permissions",
                                       "--resume", request.sessionId,
                                       "--model", std::string(rawValue(request.model))};
    // Without a kept setup the prompt file's path is not used, and the resumed session gets no
    // tool lists from here.
    if (const auto& setup = request.sessionSetup) {
        arguments.insert(arguments.end(), {"--system-prompt-file", systemPromptFile.string(),
                                           "--disallowed-tools", joined(setup->disallowedTools),
                                           "--allowed-tools", joined(setup->allowedTools)});
    }
    return arguments;
}

std::map<std::string, std::optional<std::string>> environment(const std::optional<std::string>& home,
                                                              const std::optional<std::string>& inheritedPath,
                                                              const std::optional<std::string>& apiKey) {
    std::string homeText = home.value_or("");
    std::map<std::string, std::optional<std::string>> changes;
    // The first folder that holds a program wins, so a copy in the user's own folders is taken
    // before one found through the inherited path.
    changes["PATH"] = homeText + "/.local/bin:" + homeText + "/.claude/bin:/opt/homebrew/bin:/usr/local/bin:" +
                      homeText + "/Library/Android/sdk/platform-tools:" + inheritedPath.value_or("");
    // An empty key counts as none: no entry is made, rather than one that sets the variable to an
    // empty text.
    if (apiKey && !apiKey->empty()) changes["ANTHROPIC_API_KEY"] = *apiKey;
    return changes;
}

std::map<std::string, std::optional<std::string>> environment(const std::optional<std::string>& apiKey) {
    return environment(inherited("HOME"), inherited("PATH"), apiKey);
}

std::filesystem::path scratchFolder(const std::filesystem::path& tmpDir) {
    return tessik::privateFolderOrFresh(tmpDir / "varnel");
}

std::filesystem::path workingFolder(const TestConfig& config, const std::filesystem::path& tmpDir) {
    // The project folder is returned without a check that it exists; the scratch folder is created
    // only when there is no project.
    if (config.projectPath) return *config.projectPath;
    return scratchFolder(tmpDir);
}

}  // namespace varnel::ClaudeLaunch
