/*
 * Assembles the instruction texts for Claude Code: one asks for a JSON array of commands to
 * review, the other two ask it to carry out the repair itself. The functions share no state and
 * insert their arguments as they stand, so quotes or line breaks in an issue reach the prompt
 * unescaped.
 */
#include "core/fix/FixPrompts.h"

namespace varnel::FixPrompts {

// The field names "command" and "description" are the keys FixRunner::parseProposedCommands looks
// up, so they have to change in both places.
std::string planning(const std::string& issue, const std::string& linearMCPURL) {
    return "I need to fix this issue on my Mac: " + issue +
           "\n\n"
           "Return ONLY a JSON array of objects with \"command\" and \"description\" fields.\n"
           "Each object is one shell command to run. Example:\n"
           "[{\"command\": \"brew install node\", \"description\": \"Install Node.js via Homebrew\"}]\n"
           "\n"
           "Rules:\n"
           "- Check what package managers exist first (brew, npm, etc.)\n"
           "- Use the most appropriate method for macOS\n"
           "- For MCP installs use: claude mcp add -s user ...\n"
           "- For TessikMCP: claude mcp add TessikMCP -s user -- /path/to/TessikMCP\n"
           "- For Figma MCP: claude mcp add -s user -t http figma-desktop http://127.0.0.1:3845/mcp\n"
           "- For Linear MCP: claude mcp add -s user -t http linear-server " +
           linearMCPURL +
           "\n"
           "- For simulator boot: xcrun simctl boot <udid> (pick latest iPhone)\n"
           "- Return ONLY the JSON array, no markdown, no explanation";
}

std::string fixAll(const std::vector<std::string>& issues, const std::string& linearMCPURL) {
    std::string prompt = "Fix these issues on this Mac. Run appropriate commands for each:\n";
    for (std::size_t i = 0; i < issues.size(); ++i) {
        // The break goes before each entry but the first, so the list ends without one and the
        // "\n\n" below leaves exactly one blank line.
        if (i > 0) prompt += "\n";
        prompt += std::to_string(i + 1) + ". " + issues[i];
    }
    return prompt +
           "\n\n"
           "For MCP installs: claude mcp add -s user ...\n"
           "For TessikMCP: claude mcp add TessikMCP -s user -- /path/to/TessikMCP\n"
           "For Figma MCP: claude mcp add -s user -t http figma-desktop http://127.0.0.1:3845/mcp\n"
           "For Linear MCP: claude mcp add -s user -t http linear-server " +
           linearMCPURL;
}

std::string fixOne(const std::string& issue) {
    return "Fix this on macOS: " + issue + "\n\nFor MCPs use: claude mcp add -s user ...";
}

}  // namespace varnel::FixPrompts
