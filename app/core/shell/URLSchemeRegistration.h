#pragma once

// Makes the desktop open varnel URLs with this program: a desktop entry for
// x-scheme-handler/varnel that starts it with `--url <URL>`, made the scheme's default with
// xdg-mime. An entry naming another program (the application moved) is written and
// registered again. Blocks (xdg-mime), so it runs on a worker.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace varnel::URLSchemeRegistration {

inline constexpr char kEntryName[] = "varnel.desktop";
inline constexpr char kMimeType[] = "x-scheme-handler/varnel";

// $XDG_DATA_HOME/applications/varnel.desktop (~/.local/share without it).
std::filesystem::path defaultEntryPath();

// The entry's text for `executable` (an absolute path); none for a path the entry cannot hold.
std::optional<std::string> desktopEntry(const std::string& executable);

enum class Outcome { alreadyRegistered, registered, failed };

// Runs one command (an argument vector); true when it succeeded.
using CommandRunner = std::function<bool(const std::vector<std::string>& arguments)>;
// The real runner: the program from PATH, 10 seconds at most.
bool runCommand(const std::vector<std::string>& arguments);

Outcome registerURLScheme(const std::string& executable, const std::filesystem::path& entryPath,
                          const CommandRunner& run = runCommand);

}  // namespace varnel::URLSchemeRegistration
