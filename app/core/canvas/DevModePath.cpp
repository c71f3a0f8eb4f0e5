/*
 * Shortens project paths for display as pure text work, and reads and writes the settings that tie
 * dev mode to a project folder.
 */
#include "core/canvas/DevModePath.h"

#include "core/settings/UserSettings.h"

#include <cstdlib>
#include <vector>

namespace varnel {

// With home "/home/me/", "/home/me/a/b/c" becomes "~/a/b/c", whose four components shorten to
// "~/…/b/c".
std::string abbreviateDevPath(std::string_view path, std::string_view home) {
    while (home.size() > 1 && home.ends_with('/')) home.remove_suffix(1);
    std::string shown(path);
    // "/home/mee" is not under "/home/me": the home must end where a component ends.
    bool underHome = !home.empty() && home != "/" && path.starts_with(home) &&
                     (path.size() == home.size() || path[home.size()] == '/');
    if (underHome) shown = "~" + std::string(path.substr(home.size()));

    // The views point into shown, which must stay unchanged until the result is built. Empty
    // components are skipped, so doubled slashes do not count.
    std::vector<std::string_view> components;
    std::string_view rest = shown;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        auto component = rest.substr(0, slash);
        if (!component.empty()) components.push_back(component);
        // Without this break, npos + 1 would wrap to 0, nothing would be removed and the loop
        // would not end.
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    if (components.size() < 4) return shown;
    auto last = components.size() - 1;
    return std::string(components.front()) + "/\u2026/" + std::string(components[last - 1]) + "/" +
           std::string(components[last]);
}

bool worksOnProject(const UserSettings& settings) { return settings.devModeEnabled() && !settings.projectPath().empty(); }

std::string currentHomeFolder() {
    const char* home = std::getenv("HOME");
    // A std::string must not be built from a null pointer, which getenv returns for an unset
    // variable.
    return home ? home : "";
}

void applyFolderChoice(UserSettings& settings, const std::optional<std::string>& chosenFolder) {
    if (chosenFolder) {
        settings.setProjectPath(*chosenFolder);
        settings.setDevModeEnabled(true);
        return;
    }
    if (settings.projectPath().empty()) settings.setDevModeEnabled(false);
}

}  // namespace varnel
