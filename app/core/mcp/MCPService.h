#pragma once

// Our own MCP server (the TessikMCP executable) for the application and for Claude Code:
// where it is, one background instance, its Claude Code registration, the skill link, the
// working MCP configuration and the three MCP rows of the setup checklist. Everything
// here except the path lookups blocks its caller, so it runs on a worker.

#include "core/model/SetupStatus.h"
#include "core/settings/UserSettings.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace varnel::MCPService {

inline constexpr char kServerName[] = "TessikMCP";

// One MCP server the Claude Code tool knows; rawStatus is "Connected", "Needs
// authentication", "Failed to connect" or "Installed".
struct MCPInfo {
    std::string name;
    std::string rawStatus;
};

// The first executable of: the bundle folder's TessikMCP and its Resources/TessikMCP; else
// the bare name.
std::string tessikMCPPath();
// ~/.varnel/run, created with its parents (the temporary folder without HOME).
std::string workingDirectory();

// The port of a TessikMCP address such as "http://localhost:8686" (8686 when it names none).
int portOf(const std::string& url);

// The headers every request to TessikMCP's HTTP API at `url` carries: the user's token (read
// anew each time: the server makes it when it first starts), only when `url` names a
// loopback port that the user's own program holds, since any account may bind a port
// first. Empty otherwise, and while there is no token.
std::vector<std::pair<std::string, std::string>> apiHeaders(const std::string& url);

// What answers GET /status on a loopback port; a port another account holds is never asked.
enum class StatusProbe { ours, foreign, anotherAccount, nothing };
StatusProbe probeStatus(int port);

// What the window tells the user of a start that could not go as the settings ask.
struct StartNotice {
    std::string title;
    std::string text;
    bool operator==(const StartNotice&) const = default;
};

// Starts the server on the port of `tessikMCPURL` (given to the child as TESSIK_PORT)
// unless ours already answers; when another program of the user's holds the port, starts
// nothing and returns what the window tells the user. When another account holds it, starts
// the server on a free port instead (see serverURL) and returns what the window tells. Each
// start gives the server a new token. Blocks up to about 2 seconds.
std::optional<StartNotice> startTessikMCPServer(const std::string& tessikMCPURL);
// `tessikMCPURL`, or the address the server was started on instead when another account
// holds that port.
std::string serverURL(const std::string& tessikMCPURL);
// Ends the child started above, if it still runs.
void stopTessikMCPServer();
// The child's process id while it runs.
std::optional<int> runningServerPid();

// The shipped Skill folder (holding SKILL.md): in the bundle folder, beside it, or in
// ~/.varnel/bin.
std::optional<std::filesystem::path> skillFolder();
// Links ~/.claude/skills/varnel to the shipped Skill folder; a dangling link there is
// replaced (a real folder never is). True when the link exists or was made.
bool installSkillIfNeeded();

// The path after "TessikMCP:" in the output of `claude mcp list`.
std::optional<std::string> parseRegisteredTessikMCPPath(std::string_view output);

struct HealOutcome {
    bool healthy = false;
    std::string message;
    bool operator==(const HealOutcome&) const = default;
};
// Keeps the user-scope Claude Code registration pointing at tessikMCPPath(). Heals run one
// at a time; a failed re-registration puts the old one back.
HealOutcome healTessikMCPRegistration();

// Registers `command` under `name` in the user scope, replacing an earlier entry, and
// checks the listing shows it; restores the earlier one when the add fails. Used by the
// heal and by the AI tool registration so both keep one canonical entry.
HealOutcome registerWithClaude(const std::string& claude, const std::string& name, const std::string& command,
                               const std::optional<std::string>& previous);

// The working MCP configuration ~/.varnel/run/.mcp.json; true when written.
bool writeMCPConfig(const SettingsSnapshot& settings, const std::string& linearMCPURL);
// Its text, for tests.
std::string mcpConfigText(const SettingsSnapshot& settings, const std::string& linearMCPURL,
                          const std::string& tessikPath);

std::map<std::string, MCPInfo> parseInstalled(std::string_view output);
std::map<std::string, MCPInfo> listInstalled();

StepStatus tessikMCPStatus();
StepStatus figmaStatus(const std::optional<MCPInfo>& info, bool enabled);
StepStatus linearStatus(const std::optional<MCPInfo>& info, bool enabled);

struct MCPRows {
    StepStatus xcodeBuild;  // the TessikMCP row
    StepStatus figma;
    StepStatus linear;
};
MCPRows ensureAndCheck(const SettingsSnapshot& settings, const std::string& linearMCPURL);

}  // namespace varnel::MCPService
