#include "core/mcp/AIToolDetector.h"

#include "common/JsonCoding.h"
#include "common/ShippedLayout.h"
#include "core/mcp/MCPService.h"
#include "core/platform/AppPaths.h"
#include "core/platform/AtomicWriter.h"
#include "core/platform/JsonTextEdit.h"
#include "core/platform/ShellQuote.h"
#include "common/Text.h"
#include "core/setup/SetupService.h"

#include <fstream>
#include <mutex>

namespace varnel::AIToolDetector {
namespace {

namespace fs = std::filesystem;
using tessik::json::Json;

constexpr std::size_t kMaxConfigBytes = 8 * 1024 * 1024;
// The files Varnel rewrites (Cursor, Windsurf, Codex, VS Code) name a few servers in a few
// KB; Claude Code's own file, which can grow to megabytes, is only ever read here.
constexpr std::size_t kMaxRewrittenConfigBytes = 1024 * 1024;

struct ToolConfig {
    const char* id;
    const char* name;
    const char* icon;
    std::vector<const char*> configPaths;   // under the home folder, in the order tried
    std::vector<const char*> applications;  // absolute, or under the home folder without a leading "/"
};

const std::vector<ToolConfig>& toolConfigs() {
    static const std::vector<ToolConfig> table = {
        {"claude_code", "Claude Code", "terminal", {".claude.json"}, {}},
        {"cursor",
         "Cursor",
         "cursorarrow.rays",
         {".cursor/mcp.json", "Library/Application Support/Cursor/mcp.json"},
         {"/Applications/Cursor.app", "/usr/share/applications/cursor.desktop",
          ".local/share/applications/cursor.desktop"}},
        {"windsurf",
         "Windsurf",
         "wind",
         {".windsurf/mcp.json", ".codeium/windsurf/mcp_config.json"},
         {"/Applications/Windsurf.app", "/usr/share/applications/windsurf.desktop",
          ".local/share/applications/windsurf.desktop"}},
        {"codex", "Codex", "chevron.left.forwardslash.chevron.right", {".codex/mcp.json"}, {}},
        {"vscode",
         "VS Code",
         "doc.text",
         {".vscode/mcp.json", "Library/Application Support/Code/User/mcp.json"},
         {"/Applications/Visual Studio Code.app", "/usr/share/applications/code.desktop",
          ".local/share/applications/code.desktop"}},
    };
    return table;
}

const ToolConfig* findTool(const std::string& id) {
    for (const auto& tool : toolConfigs()) {
        if (tool.id == id) return &tool;
    }
    return nullptr;
}

bool pathExists(const fs::path& path) {
    std::error_code error;
    return fs::exists(path, error);
}

fs::path underHome(const char* path) { return path[0] == '/' ? fs::path(path) : AppPaths::home() / path; }

bool anyApplication(const ToolConfig& tool) {
    for (const auto* application : tool.applications) {
        if (pathExists(underHome(application))) return true;
    }
    return false;
}

std::pair<bool, fs::path> isToolInstalled(const ToolConfig& tool) {
    fs::path home = AppPaths::home();
    fs::path configPath = home / tool.configPaths.front();
    for (const auto* candidate : tool.configPaths) {
        if (pathExists(home / candidate)) {
            configPath = home / candidate;
            break;
        }
    }
    std::string id = tool.id;
    if (id == "claude_code") return {SetupService::findClaudeBinary().has_value() || pathExists(configPath), configPath};
    if (id == "cursor") return {anyApplication(tool) || pathExists(home / ".cursor"), configPath};
    if (id == "codex") {
        bool found = !SetupService::shell("which codex 2>/dev/null").value_or("").empty();
        return {found || pathExists(home / ".codex"), configPath};
    }
    return {anyApplication(tool), configPath};
}

// A configuration's text as its object; an Error when it is not a plain JSON object with an
// object "mcpServers".
tessik::Result<Json> parseConfig(std::string_view text) {
    auto json = tessik::json::parse(text);
    if (!json) return json.error();
    if (!json->is_object()) return tessik::Error{"shape", "not a JSON object"};
    if (json->contains("mcpServers") && !(*json)["mcpServers"].is_object()) {
        return tessik::Error{"shape", "\"mcpServers\" is not an object"};
    }
    return std::move(*json);
}

// The object in a JSON configuration file; none when it is missing. An Error when it exists
// but is not a plain JSON object with an object "mcpServers" (or cannot be read).
tessik::Result<std::optional<Json>> readConfig(const fs::path& path) {
    auto text = readWholeFile(path, kMaxConfigBytes);
    if (!text) {
        if (text.error().code == "missing") return std::optional<Json>();
        return text.error();
    }
    auto json = parseConfig(*text);
    if (!json) return json.error();
    return std::optional<Json>(std::move(*json));
}

bool hasTessikMCP(const fs::path& configPath) {
    auto config = readConfig(configPath);
    if (!config || !*config || !(**config).contains("mcpServers")) return false;
    const auto& servers = (**config)["mcpServers"];
    return servers.contains(MCPService::kServerName) || servers.contains("tessik-mcp");
}

fs::path skillFile(const std::string& id) {
    fs::path home = AppPaths::home();
    if (id == "claude_code") return home / ".claude" / "skills" / "varnel" / "SKILL.md";
    if (id == "cursor") return home / ".cursor" / "rules" / "varnel.mdc";
    if (id == "codex") return home / ".codex" / "instructions" / "varnel.md";
    return {};
}

// A copy carries its source's modification time, so telling whether it is still the shipped
// file takes two looks at the disk, not a read of both (the start does it each time); its
// bytes may differ from the source's, as its signature is its own.
bool isCopyOf(const fs::path& copy, const fs::path& source) {
    std::error_code error;
    auto copied = fs::last_write_time(copy, error);
    if (error) return false;
    auto shipped = fs::last_write_time(source, error);
    return !error && copied == shipped;
}

// Copies are made one at a time: two would write the same file aside.
std::mutex& copyMutex() {
    // Never destroyed: a detached install may still be running at exit.
    static auto* copies = new std::mutex;
    return *copies;
}

// Puts an executable copy of `source` at `target` unless it is there already, signed before
// it takes the name. Written aside and renamed, so a tool running the old copy never sees
// half a file.
bool placeCopy(const fs::path& source, const fs::path& target, BinarySigner* signer = nullptr) {
    if (SetupService::isExecutableFile(target) && isCopyOf(target, source)) return true;
    std::error_code error;
    AppPaths::makeAppFolder(target.parent_path());
    fs::path aside = target.string() + ".new";
    fs::remove(aside, error);
    if (!fs::copy_file(source, aside, fs::copy_options::overwrite_existing, error) || error) return false;
    fs::permissions(aside, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec, error);
    // An unsigned copy still runs where no signature is needed; the signature is best effort.
    if (signer) (void)signer->signAdHoc(aside);
    auto shipped = fs::last_write_time(source, error);
    if (!error) fs::last_write_time(aside, shipped, error);
    if (!error) fs::rename(aside, target, error);
    if (!error) return true;
    fs::remove(aside, error);
    return false;
}

fs::path stablePath() { return AppPaths::varnelDir() / "bin" / MCPService::kServerName; }

}  // namespace

std::vector<DetectedTool> detectAll() {
    std::vector<DetectedTool> tools;
    for (const auto& tool : toolConfigs()) {
        auto [installed, configPath] = isToolInstalled(tool);
        DetectedTool detected{tool.id, tool.name, tool.icon, configPath.string(), installed};
        if (installed) {
            detected.hasMCP = hasTessikMCP(configPath);
            detected.hasSkills = pathExists(skillFile(tool.id));
        }
        tools.push_back(std::move(detected));
    }
    return tools;
}

std::optional<std::string> ensureBinaryAtStablePath(BinarySigner& signer) {
    fs::path source = MCPService::tessikMCPPath();
    if (!SetupService::isExecutableFile(source)) return std::nullopt;
    std::lock_guard copying(copyMutex());
    fs::path stable = stablePath();
    // TessikMCP finds AXe and the probe in the Bundled/ folder beside it, so the copy gets
    // one too: without it the other tools' TessikMCP would list no device tools.
    for (auto bundled : {tessik::shipped::kAxe, tessik::shipped::kProbe}) {
        fs::path shipped = source.parent_path() / bundled;
        std::error_code error;
        if (fs::is_regular_file(shipped, error)) (void)placeCopy(shipped, stable.parent_path() / bundled);
    }
    if (!placeCopy(source, stable, &signer)) return std::nullopt;
    return stable.string();
}

void refreshStableCopy(BinarySigner& signer) {
    std::error_code error;
    if (fs::exists(stablePath(), error)) (void)ensureBinaryAtStablePath(signer);
}

Outcome installMCPToJSON(const fs::path& configPath, const std::string& toolName, const std::string& binaryPath) {
    Outcome added{true, "TessikMCP added to " + toolName + " (stdio) at " + configPath.string()};
    Json entry = {{"command", binaryPath}, {"args", Json::array()}};
    const std::vector<std::string> keys = {"mcpServers", MCPService::kServerName};
    auto original = readWholeFile(configPath, kMaxRewrittenConfigBytes);
    std::string text;
    if (!original && original.error().code == "missing") {
        text = Json{{keys[0], {{keys[1], entry}}}}.dump(2) + "\n";
    } else {
        auto config = original ? parseConfig(*original) : tessik::Result<Json>(original.error());
        if (!config) {
            std::error_code error;
            fs::copy_file(configPath, configPath.string() + ".bak", fs::copy_options::overwrite_existing, error);
            return {false, configPath.string() + " is not a plain JSON object (" + config.error().message +
                               "); left unchanged, copy kept at " + configPath.string() + ".bak"};
        }
        if (config->value(keys[0], Json::object()).value(keys[1], Json()) == entry) return added;
        // Only our entry changes: the rest of the user's file keeps its bytes.
        auto edited = setJsonMemberInText(*original, keys, entry);
        if (!edited) return {false, "Failed to serialize config"};
        text = std::move(*edited);
    }
    auto written = rewriteFileInPlace(configPath, text);
    if (!written) return {false, "Failed to write config: " + written.error().message};
    return added;
}

std::unique_lock<std::mutex> lockInstalls() {
    // Never destroyed: a detached install may still be running at exit.
    static auto* installs = new std::mutex;
    return std::unique_lock<std::mutex>(*installs);
}

Outcome installMCP(const std::string& toolId, BinarySigner& signer) {
    auto installing = lockInstalls();
    const ToolConfig* tool = findTool(toolId);
    if (tool == nullptr) return {false, "Unknown tool: " + toolId};
    if (toolId == "claude_code") {
        // Claude Code gets the application's own executable, as the heal keeps it.
        auto claude = SetupService::findClaudeBinary();
        std::string path = MCPService::tessikMCPPath();
        if (!SetupService::isExecutableFile(path)) return {false, "TessikMCP binary not found in bundle"};
        if (!claude) return {false, "Claude CLI not installed"};
        auto registered = MCPService::parseRegisteredTessikMCPPath(
            SetupService::shell(shq(*claude) + " mcp list 2>&1", 20).value_or(""));
        if (registered == path) return {true, "TessikMCP added to Claude Code (stdio)"};
        auto outcome = MCPService::registerWithClaude(*claude, MCPService::kServerName, path, registered);
        if (!outcome.healthy) return {false, outcome.message};
        return {true, "TessikMCP added to Claude Code (stdio)"};
    }
    auto stable = ensureBinaryAtStablePath(signer);
    if (!stable) return {false, "TessikMCP binary not found in bundle"};
    return installMCPToJSON(isToolInstalled(*tool).second, tool->name, *stable);
}

Outcome installSkill(const std::string& toolId) {
    auto installing = lockInstalls();
    auto folder = MCPService::skillFolder();
    if (!folder) return {false, "SKILL.md not found in bundle"};
    if (toolId == "claude_code") {
        return MCPService::installSkillIfNeeded() ? Outcome{true, "Varnel skill installed"}
                                                  : Outcome{false, "Failed to install skill"};
    }
    if (toolId != "codex" && toolId != "cursor") return {false, "Skills not supported for " + toolId + " yet"};
    fs::path target = skillFile(toolId);
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    fs::remove(target, error);
    if (!fs::copy_file(*folder / "SKILL.md", target, error) || error) return {false, "Failed to copy: " + error.message()};
    return toolId == "codex" ? Outcome{true, "Varnel instructions installed for Codex"}
                             : Outcome{true, "Varnel rules installed for Cursor"};
}

}  // namespace varnel::AIToolDetector
