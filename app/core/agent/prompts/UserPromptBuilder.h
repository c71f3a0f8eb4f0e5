#pragma once

// The first half of a Claude Code run: the CLI's path, the user prompt (the text after
// "-p"), the device prepared for the testing mode, and the tool lists.

#include "core/agent/AgentRunner.h"
#include "core/agent/DevicePreparation.h"
#include "core/model/TestConfig.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnel {

namespace UserPromptBuilder {

// The plan followed by the Figma link, knowledge base, playbook, lessons, Tessik flows and
// the recorded flow's navigation path, each when present.
std::string commonSections(const TestConfig& config);
// NAVIGATION PATH, the step listing, TAP SEQUENCE and RULES for a recorded flow.
std::string navigationPathBlock(const RecordedFlow& flow);
// "\n\nAPP SHORTCUTS:\n..." (empty when there are none).
std::string appShortcutsSection(const std::vector<AppShortcut>& shortcuts);

// How the outside programs are found; the real lookups unless a test swaps them.
struct Locators {
    std::function<std::optional<std::string>()> findClaudeBinary;
    std::function<std::optional<std::string>()> androidCLIPath;
    static Locators system();
};

// Everything up to the launch of the CLI. Throws AgentError::claudeNotFound (before anything
// else) and whatever the preparation throws.
PreparedRun prepareRun(const TestConfig& config, DevicePreparation& preparation, const ItemCallback& onItem,
                       const Locators& locators = Locators::system());

}  // namespace UserPromptBuilder

}  // namespace varnel
