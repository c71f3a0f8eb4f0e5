#pragma once

// The MCP plug-in catalogue and what of it is installed. Installing a plug-in adds a user
// MCP server (UserSettings.customMCPs) under the plug-in's server name; uninstalling
// removes only a server the plug-in itself created. Main thread only, like the settings.

#include "core/mcp/MCPPlugin.h"
#include "core/platform/DefaultsStore.h"
#include "core/platform/Signal.h"
#include "core/settings/UserSettings.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace varnel {

class PluginStore {
public:
    // The installed ids, a JSON array of texts stored as data.
    static constexpr char kInstalledKey[] = "installedPlugins";
    // Plug-in id to the server name its installation created, a JSON object stored as data.
    static constexpr char kOwnedServersKey[] = "installedPluginServers";

    // Reads the installed ids back and marks those entries of `catalogue` installed.
    PluginStore(DefaultsStore& defaults, std::vector<MCPPlugin> catalogue);

    const std::vector<MCPPlugin>& plugins() const { return plugins_; }
    const std::set<std::string>& installedPluginIds() const { return installed_; }
    const std::optional<std::string>& isInstalling() const { return installing_; }
    const std::optional<std::string>& installError() const { return installError_; }

    // Always true: a server name already taken is left as it is (the plug-in is recorded
    // as installed but does not own that server).
    bool install(const MCPPlugin& plugin, UserSettings& settings);
    void uninstall(const MCPPlugin& plugin, UserSettings& settings);

    Signal<> changed;

private:
    void markInstalled(const std::string& id, bool installed);
    void save();

    DefaultsStore& defaults_;
    std::vector<MCPPlugin> plugins_;
    std::set<std::string> installed_;
    std::map<std::string, std::string> ownedServers_;
    std::optional<std::string> installing_;
    std::optional<std::string> installError_;
};

}  // namespace varnel
