#pragma once

// The runner that hands the test plan, alone, to the Codex command-line tool (`codex exec
// --json --full-auto -`, the plan on its standard input) and turns its JSON event lines into
// feed items. Codex reaches
// the app only through the MCP servers of its own configuration; nothing is prepared here.

#include "core/agent/AgentRunner.h"

#include "common/Process.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

// The items of one output line of `codex exec --json` (none for a line that is no JSON
// object with a string "type", or for an event or item type without items).
std::vector<FeedItem> codexItems(std::string_view line);

class CodexRunner final : public AgentRunner {
public:
    // Where the CLI is: ~/.local/bin/codex, /usr/local/bin/codex, /opt/homebrew/bin/codex
    // (the first executable file), else the trimmed answer of "which codex".
    static std::optional<std::string> findCodex();

    using Locator = std::function<std::optional<std::string>()>;
    CodexRunner();
    explicit CodexRunner(Locator locate);

    // Throws noCodexCLI after a "Codex CLI not found" item when there is no CLI, and
    // AgentRunnerError(apiError) when it cannot be started. A cancel that came first means
    // no start and no item. The working folder ~/.varnel/run is made (0700) when missing.
    void run(const TestConfig& config, const ItemCallback& onItem) override;
    // Returns at once; within a moment the run ends the Codex process and everything it
    // started (its process group: SIGTERM, SIGKILL a second later). A run not started yet
    // will not start.
    void cancel() override;

    // The working folder and the PATH Codex gets.
    static std::filesystem::path workingFolder();
    static std::string searchPath();

private:
    Locator locate_;
    std::atomic<bool> cancelled_{false};
};

}  // namespace varnel
