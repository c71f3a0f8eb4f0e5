/*
 * Builds the menu of AI tools from the settings and carries out a choice made in it. Choosing
 * writes the settings at once; a tool without MCP is then also registered by a background job,
 * whose result comes back as the registered signal. The set of tool ids in progress links the two
 * halves and keeps one tool from being registered twice at a time.
 */
#include "core/canvas/AiToolMenu.h"

#include <algorithm>

namespace varnel {

AiToolMenu::AiToolMenu(Services services) : services_(std::move(services)) {}

// Results that arrive after this find their guard ended and are dropped.
AiToolMenu::~AiToolMenu() { lifetime_.end(); }

std::string AiToolMenu::providerIcon() const {
    switch (services_.settings.selectedAIProvider()) {
        case AIProvider::claudeCLI: return "terminal";
        case AIProvider::anthropicAPI: return "bolt.fill";
        case AIProvider::httpObserver: return "eye";
    }
    return "terminal";
}

std::vector<AiToolMenuEntry> AiToolMenu::entries(const std::vector<AIToolDetector::DetectedTool>& tools) const {
    const auto& settings = services_.settings;
    std::vector<AiToolMenuEntry> entries;
    for (const auto& tool : tools) {
        AiToolMenuEntry entry{tool.id, tool.name, tool.icon, settings.selectedToolName() == tool.name, {}};
        if (tool.id == kClaudeCodeToolId) {
            for (auto model : {AgentModel::sonnet, AgentModel::opus})
                entry.models.push_back({model, std::string(displayName(model)),
                                        entry.isChecked && settings.selectedModel() == model});
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

void AiToolMenu::chooseModel(const AIToolDetector::DetectedTool& tool, AgentModel model) {
    auto& settings = services_.settings;
    settings.setSelectedToolName(tool.name);
    settings.setSelectedAIProvider(AIProvider::claudeCLI);
    settings.setSelectedModel(model);
}

void AiToolMenu::chooseTool(const AIToolDetector::DetectedTool& tool) {
    auto& settings = services_.settings;
    settings.setSelectedToolName(tool.name);
    settings.setSelectedAIProvider(AIProvider::httpObserver);
    // The settings are already written here, so a repeated choice still selects the tool and only
    // skips the second job.
    if (tool.hasMCP || registering_.contains(tool.id)) return;
    registering_.insert(tool.id);
    runInBackground(
        services_.worker, services_.executor,
        [install = services_.installMCP, check = services_.hasMCP, id = tool.id] {
            Registration done{id, install(id), false};
            // Without a checking function, a successful install counts as having MCP.
            done.hasMCP = check ? check(id) : done.outcome.success;
            return done;
        },
        [this, alive = lifetime_.guard()](Registration done) {
            // Must come first: the lines below use members of the menu.
            if (!alive) return;
            // Erased before the signal, so a listener may choose the same tool again at once, for
            // instance after a failure.
            registering_.erase(done.toolId);
            registered.emit(done);
        },
        JobKind::lengthy);
}

}  // namespace varnel
