#pragma once

// The shipped tree: where each file the programs look up lies, relative to the folder the
// product is installed in (the folder of Varnel and TessikMCP). The install step lays out
// exactly these; README.md ("The shipped tree") shows the same table to users.

#include <string_view>
#include <vector>

namespace tessik::shipped {

inline constexpr std::string_view kVarnel = "Varnel";
inline constexpr std::string_view kHeadless = "varnel-headless";
inline constexpr std::string_view kPromptPrinter = "varnel-prompts";
inline constexpr std::string_view kTessikMCP = "TessikMCP";
// TessikMCP's own folder of bundled tools, beside it: AXe and the probe.
inline constexpr std::string_view kAxe = "Bundled/axe";
inline constexpr std::string_view kProbe = "Bundled/TessikProbe.dylib";
inline constexpr std::string_view kProbeFileName = "TessikProbe.dylib";
inline constexpr std::string_view kBridgeScript = "tessik-bridge.py";
inline constexpr std::string_view kSkillFolder = "Skill";
inline constexpr std::string_view kSkill = "Skill/SKILL.md";
inline constexpr std::string_view kIcon = "Resources/Varnel.png";

// Every file above that the install must lay out.
inline std::vector<std::string_view> files() {
    return {kVarnel, kHeadless, kPromptPrinter, kTessikMCP, kAxe, kProbe, kBridgeScript, kSkill, kIcon};
}

}  // namespace tessik::shipped
