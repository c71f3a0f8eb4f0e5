#pragma once

// The dev-mode project folder of the top bar: how its path is shortened for display, and
// what the folder chooser's outcome does to the mode and the folder.

#include <optional>
#include <string>
#include <string_view>

namespace varnel {

class UserSettings;

// "~" for the home folder (only when the path is it or continues below it with "/"); a path
// of four or more components keeps its first and its last two around "/…/".
std::string abbreviateDevPath(std::string_view path, std::string_view home);

// Dev mode with a project folder: the top bar shows the folder and the prompt bar offers a
// plan made from its diff.
bool worksOnProject(const UserSettings& settings);

// The current user's home folder ($HOME), empty when unknown.
std::string currentHomeFolder();

// The chooser's outcome: a chosen folder becomes the project and turns dev mode on; a
// cancel turns dev mode off only while no folder is set, and never clears a folder.
void applyFolderChoice(UserSettings& settings, const std::optional<std::string>& chosenFolder);

inline constexpr char kFolderChooserMessage[] = "Select your project directory for root cause analysis";
inline constexpr char kFolderChooserPrompt[] = "Select";

}  // namespace varnel
