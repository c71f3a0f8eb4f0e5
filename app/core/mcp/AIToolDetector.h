#pragma once

// Which AI coding tools are on this machine, and connecting them to TessikMCP: Claude Code
// through its command line (the same canonical registration the heal keeps), the others
// by adding one entry to their JSON MCP configuration, pointing at a stable copy of the
// executable in ~/.varnel/bin. Blocking; runs on a worker.

#include "core/platform/Seams.h"

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace varnel {
// Claude Code is chosen with a model and registered through its command line.
inline constexpr char kClaudeCodeToolId[] = "claude_code";
}  // namespace varnel

namespace varnel::AIToolDetector {

struct DetectedTool {
    std::string id;
    std::string name;
    std::string icon;
    std::string configPath;
    bool isDetected = false;
    bool hasMCP = false;
    bool hasSkills = false;
    bool operator==(const DetectedTool&) const = default;
};

struct Outcome {
    bool success = false;
    std::string message;
    bool operator==(const Outcome&) const = default;
};

// The five known tools in their fixed order.
std::vector<DetectedTool> detectAll();

// ~/.varnel/bin/TessikMCP as a copy of MCPService::tessikMCPPath(), refreshed (written
// aside, signed, renamed into place) whenever it is not a copy of the shipped file as it is
// now (a copy carries its source's modification time), with the Bundled/ AXe and probe
// beside it copied alike; nothing when there is no executable to copy or the copy fails.
std::optional<std::string> ensureBinaryAtStablePath(BinarySigner& signer);
// The same for a copy made earlier, so an update reaches the other AI tools (and the flows
// fetch) as the application starts; nothing when there is none. Cheap when it is current.
void refreshStableCopy(BinarySigner& signer);

// Installs take turns: installMCP and installSkill hold this lock while they work, so the
// onboarding's background job and a user's install never write one file at once.
std::unique_lock<std::mutex> lockInstalls();
Outcome installMCP(const std::string& toolId, BinarySigner& signer);
Outcome installSkill(const std::string& toolId);

// Sets mcpServers.TessikMCP in the JSON file at `configPath`, keeping everything else. A
// file that exists but is not a JSON object with an object "mcpServers", or is larger than
// 1 MiB, is copied to "<configPath>.bak" and left unchanged.
Outcome installMCPToJSON(const std::filesystem::path& configPath, const std::string& toolName,
                         const std::string& binaryPath);

}  // namespace varnel::AIToolDetector
