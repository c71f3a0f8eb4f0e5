#pragma once

// The prompts of the Claude-driven setup fixes, byte for byte. The Linear address is the
// service setting the MCP configuration registers as "linear-server".

#include <string>
#include <vector>

namespace varnel::FixPrompts {

// Asks for a JSON array of {"command", "description"} objects fixing `issue`.
std::string planning(const std::string& issue, const std::string& linearMCPURL);
// Asks Claude Code to fix every issue itself, numbered from 1.
std::string fixAll(const std::vector<std::string>& issues, const std::string& linearMCPURL);
// Asks Claude Code to fix one issue itself.
std::string fixOne(const std::string& issue);

}  // namespace varnel::FixPrompts
