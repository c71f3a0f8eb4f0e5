#pragma once

// A temporary HOME for tests that drive outside tools: stub executables in its
// `.local/bin` answering from fixtures and logging their arguments, the fake Claude Code
// agent, and a curated PATH of system commands so every other tool is absent.
//
// `ScopedToolEnvironment` points this process at the home (HOME, XDG_CONFIG_HOME,
// TESSIK_TMP_DIR, PATH) and puts the old values back at the end; `environment()` gives
// the same for a child process.

#include "common/Process.h"
#include "testing/TemporaryDirectory.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace varnel::testing {

using Environment = std::map<std::string, std::optional<std::string>>;

// One answer of a stub: used when the arguments equal `arguments` (or start with them,
// with `prefix`); a rule with no arguments matches every call.
struct StubRule {
    std::vector<std::string> arguments;
    bool prefix = false;
    std::string standardOutput;
    std::string standardError;
    int exitStatus = 0;
    std::chrono::milliseconds delay{0};
    // Executable files the call leaves behind (as an installer would): a path under HOME
    // and the file's text.
    std::vector<std::pair<std::string, std::string>> createsExecutables;
};

// System commands the curated PATH offers by default (zsh has echo, printf, which built in).
inline const std::vector<std::string> kBasicCommands = {"sh", "cat", "sleep", "env", "head", "tr", "grep", "sed",
                                                        "true", "false", "ls", "mkdir", "rm", "touch", "chmod"};

class ToolHome {
public:
    explicit ToolHome(const std::vector<std::string>& systemCommands = kBasicCommands);

    const std::filesystem::path& home() const { return home_.path(); }
    std::filesystem::path localBin() const { return home() / ".local" / "bin"; }
    // Only links to the chosen system commands.
    std::filesystem::path curatedBin() const { return home() / ".curated-bin"; }

    // Installs the stub as `name` in ~/.local/bin (or `folder`), answering by `rules`.
    std::filesystem::path installStub(const std::string& name, const std::vector<StubRule>& rules,
                                      std::optional<std::filesystem::path> folder = std::nullopt);
    // Installs the fake agent as `claude` in ~/.local/bin (or `folder`).
    std::filesystem::path installFakeAgent(std::optional<std::filesystem::path> folder = std::nullopt);
    // The stream-JSON transcript the fake agent replays for `-p`.
    void setAgentTranscript(const std::string& transcriptJson);
    // Installs the fake agent as `codex` in ~/.local/bin (or `folder`), replaying `transcriptJson`
    // (see app/testing/fake-agent/OtherAgents.h).
    std::filesystem::path installFakeCodex(const std::string& transcriptJson,
                                           std::optional<std::filesystem::path> folder = std::nullopt);
    // The arguments of every call of the stub `name` (or of the fake agent, "claude" or
    // "codex"), in order.
    std::vector<std::vector<std::string>> calls(const std::string& name) const;
    // The prompt of every run of the fake agent as "claude" or "codex", in order, taken as
    // the real tool takes it.
    std::vector<std::string> prompts(const std::string& name) const;
    // Makes the stub `name` record these environment variables at every call, and reads them
    // back per call, in order (no value: unset).
    void recordVariables(const std::string& name, const std::vector<std::string>& variables);
    std::vector<Environment> variables(const std::string& name) const;

    // HOME, XDG_CONFIG_HOME, TESSIK_TMP_DIR under the home and PATH = the curated folder.
    Environment environment() const;
    // The same for the application's core run inside a test as the installed Varnel: its
    // bundle folder (VARNEL_BUNDLE_DIR) is the shipped tree.
    Environment shippedEnvironment() const;

private:
    tessik::testing::TemporaryDirectory home_{"varnel-tool-home"};
};

// Sets the variables of `environment` in this process for the object's life.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(const Environment& environment);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    Environment saved_;
};

// Where the build put the stub and the fake agent.
std::filesystem::path stubToolExecutable();
std::filesystem::path fakeAgentExecutable();
// Writes the capture file as the bridge script would; run with the script's arguments.
std::filesystem::path fakeBridgeExecutable();

}  // namespace varnel::testing
