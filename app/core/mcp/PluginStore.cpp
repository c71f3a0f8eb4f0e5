/*
 * Keeps the installed plug-in ids and the servers they own in step across three places: the
 * members here, the defaults store and the user's server list. The constructor loads both records
 * and marks the catalogue. Install and uninstall then edit a copy of the server list, hand it back
 * to the settings, update the members, save, and emit the change last, so listeners find the
 * finished state.
 */
#include "core/mcp/PluginStore.h"

#include "common/Base64.h"

#include <algorithm>

namespace varnel {
namespace {

// A missing key and text that does not decode both give an empty value, so damaged data reads as
// nothing installed.
template <typename T>
T readStored(const DefaultsStore& defaults, const char* key) {
    auto data = defaults.data(key);
    if (!data) return {};
    auto decoded = tessik::json::decodeText<T>(tessik::stringFromBytes(*data));
    return decoded ? std::move(*decoded) : T{};
}

// When encoding fails, the earlier stored value stays.
template <typename T>
void writeStored(DefaultsStore& defaults, const char* key, const T& value) {
    auto text = tessik::json::encodeText(value);
    if (text) defaults.set(key, tessik::bytesFromString(*text));
}

}  // namespace

PluginStore::PluginStore(DefaultsStore& defaults, std::vector<MCPPlugin> catalogue)
    : defaults_(defaults), plugins_(std::move(catalogue)) {
    auto ids = readStored<std::vector<std::string>>(defaults_, kInstalledKey);
    installed_ = std::set<std::string>(ids.begin(), ids.end());
    ownedServers_ = readStored<tessik::json::StringMap>(defaults_, kOwnedServersKey);
    for (auto& plugin : plugins_) plugin.isInstalled = installed_.count(plugin.id) > 0;
}

bool PluginStore::install(const MCPPlugin& plugin, UserSettings& settings) {
    installing_ = plugin.id;
    installError_.reset();
    changed.emit();
    std::string server = plugin.serverName();
    auto servers = settings.customMCPs();
    // A second install of one plug-in finds its own server here: nothing is added, and the
    // ownership recorded the first time stays.
    bool taken = std::any_of(servers.begin(), servers.end(), [&](const CustomMCP& entry) { return entry.name == server; });
    if (!taken) {
        servers.push_back(CustomMCP{server, plugin.installCommand, plugin.transport, true});
        settings.setCustomMCPs(std::move(servers));
        ownedServers_[plugin.id] = server;
    }
    installed_.insert(plugin.id);
    markInstalled(plugin.id, true);
    installing_.reset();
    save();
    changed.emit();
    return true;
}

void PluginStore::uninstall(const MCPPlugin& plugin, UserSettings& settings) {
    // Only a server this plug-in created goes; one the user made under the same name stays.
    auto owned = ownedServers_.find(plugin.id);
    if (owned != ownedServers_.end()) {
        auto servers = settings.customMCPs();
        std::erase_if(servers, [&](const CustomMCP& entry) { return entry.name == owned->second; });
        settings.setCustomMCPs(std::move(servers));
        // Erased last, because the filter above reads the name through this iterator.
        ownedServers_.erase(owned);
    }
    installed_.erase(plugin.id);
    markInstalled(plugin.id, false);
    save();
    changed.emit();
}

// An id outside the catalogue changes nothing here.
void PluginStore::markInstalled(const std::string& id, bool installed) {
    auto entry = std::find_if(plugins_.begin(), plugins_.end(), [&](const MCPPlugin& p) { return p.id == id; });
    if (entry != plugins_.end()) entry->isInstalled = installed;
}

void PluginStore::save() {
    writeStored(defaults_, kInstalledKey, std::vector<std::string>(installed_.begin(), installed_.end()));
    writeStored(defaults_, kOwnedServersKey, ownedServers_);
}

}  // namespace varnel
