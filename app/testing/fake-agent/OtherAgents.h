#pragma once

// The fake agent's other roles, chosen before its Claude Code role: the Codex command-line
// tool (when started under the name "codex"), and the Claude Code CLI asked by the Figma
// comparison to save a design frame.

#include <optional>
#include <string>
#include <vector>

namespace varnel::testing {

// The exit status when this call was one of those roles; none otherwise.
//
// Codex: state in ~/.fake-codex: calls.log (as the fake claude's), runs.jsonl (each exec's
// {"arguments", "prompt"}, the prompt taken as `codex exec` takes it), env.json (the working
// folder and PATH of each exec), transcript.json: {"events": [{"delayMs": n, "line": <object
// or text>} or {"mcpCall": {"tool": <TessikMCP tool>, "arguments": {...}}}], "mcpServer":
// [program, arguments...] (the MCP server of Codex's own configuration, started on standard
// I/O at the first call), "stderrBytes": n (written to standard error first), "exitStatus": n}.
// An mcpCall prints the mcp_tool_call and mcp_tool_result items of a real call.
//
// Figma: a -p prompt naming "Save the screenshot to <path>" copies ~/.fake-claude/figma-frame.png
// there (nothing when that file is missing).
std::optional<int> runOtherAgent(const std::string& programName, const std::vector<std::string>& arguments);

}  // namespace varnel::testing
