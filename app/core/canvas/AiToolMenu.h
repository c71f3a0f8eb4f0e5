#pragma once

// The top bar's AI tool chip: its label and its menu over the tools the canvas detected, and
// what a choice writes. Claude Code offers its models; any other tool is chosen as a whole
// and, while it has no TessikMCP entry, registered off the main thread, one registration per
// tool at a time. The outcome is told so the view can show it, and the canvas's tool record
// learns whether the entry is now there.

#include "core/mcp/AIToolDetector.h"
#include "core/platform/Executor.h"
#include "core/platform/Lifetime.h"
#include "core/platform/Signal.h"
#include "core/platform/Worker.h"
#include "core/settings/UserSettings.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace varnel {

struct AiToolMenuEntry {
    struct ModelItem {
        AgentModel model = AgentModel::sonnet;
        std::string title;
        bool isChecked = false;
        bool operator==(const ModelItem&) const = default;
    };

    std::string id;
    std::string name;
    std::string icon;
    bool isChecked = false;           // the chosen tool
    std::vector<ModelItem> models;    // Claude Code's submenu; empty for a plain item
    bool operator==(const AiToolMenuEntry&) const = default;
};

class AiToolMenu {
public:
    struct Services {
        UserSettings& settings;
        Executor& executor;
        Worker& worker;
        // Blocking; run on the worker. Registers TessikMCP with the tool.
        std::function<AIToolDetector::Outcome(const std::string& toolId)> installMCP;
        // Blocking; run on the worker after a registration. Whether the tool now has the entry.
        std::function<bool(const std::string& toolId)> hasMCP;
    };

    explicit AiToolMenu(Services services);
    ~AiToolMenu();
    AiToolMenu(const AiToolMenu&) = delete;
    AiToolMenu& operator=(const AiToolMenu&) = delete;

    // The provider's symbol: "terminal", "bolt.fill" or "eye".
    std::string providerIcon() const;
    const std::string& toolName() const { return services_.settings.selectedToolName(); }
    std::vector<AiToolMenuEntry> entries(const std::vector<AIToolDetector::DetectedTool>& tools) const;

    // Claude Code's model item: tool name, then provider, then model.
    void chooseModel(const AIToolDetector::DetectedTool& tool, AgentModel model);
    // Any other tool: tool name and the observer provider, the model kept; registers the
    // tool when it has no entry and no registration of it is under way.
    void chooseTool(const AIToolDetector::DetectedTool& tool);
    bool isRegistering(const std::string& toolId) const { return registering_.contains(toolId); }

    struct Registration {
        std::string toolId;
        AIToolDetector::Outcome outcome;
        bool hasMCP = false;
    };
    // A registration finished (on the executor).
    Signal<Registration> registered;

private:
    Services services_;
    std::set<std::string> registering_;
    Lifetime lifetime_;
};

}  // namespace varnel
