// The onboarding's texts and rules that need no state (declared in OnboardingModel.h): the
// API key's form, the install progress line, the console link, the Android CLI's manual
// install command and where the probe library is looked for.

#include "core/onboarding/OnboardingModel.h"

#include "common/ShippedLayout.h"
#include "core/devices/AndroidCLI.h"
#include "core/platform/ShellQuote.h"

namespace varnel {

namespace fs = std::filesystem;
using InstallKind = ClaudeInstaller::InstallState::Kind;

bool isValidAPIKey(const std::string& key) { return key.rfind(kAPIKeyPrefix, 0) == 0; }

std::string installStateMessage(const ClaudeInstaller::InstallState& state) {
    switch (state.kind) {
        case InstallKind::idle: return "";
        case InstallKind::checking: return "Checking for existing installation...";
        case InstallKind::installingNode: return "Installing Node.js via Homebrew...";
        case InstallKind::installingClaude: return "Installing Claude Code CLI via npm...";
        case InstallKind::authenticating: return "Authenticating...";
        case InstallKind::done: return "Installed!";
        case InstallKind::failed: return state.text;
    }
    return "";
}

std::string apiKeyConsoleURL(const std::string& consoleAddress) {
    std::string base = consoleAddress;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + kAPIKeyConsolePath;
}

std::string hostName(const std::string& address) {
    auto start = address.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    auto end = address.find_first_of("/:?#", start);
    return address.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string androidCLIInstallCommand(const std::string& installerHost, const std::string& machine) {
    if (installerHost.empty()) return "";
    std::string url = Devices::androidCLIInstallerURL(installerHost, Devices::androidCLIPlatformName(machine));
    // Downloaded to a private file first, so a broken download never runs half a script.
    return "f=\"$(mktemp)\" && curl -fsSL -o \"$f\" -- " + shq(url) + " && bash \"$f\"";
}

std::vector<fs::path> probeCandidates(const std::string& tessikMCPPath, const fs::path& home) {
    std::vector<fs::path> candidates;
    std::string beside = tessikMCPPath;
    for (auto at = beside.find("/TessikMCP"); at != std::string::npos;
         at = beside.find("/TessikMCP", at + sizeof("/TessikProbe.dylib") - 1)) {
        beside.replace(at, sizeof("/TessikMCP") - 1, "/TessikProbe.dylib");
    }
    if (fs::path(beside).is_absolute()) {
        candidates.emplace_back(beside);
        // Where the shipped tree keeps it, and TessikMCP itself looks: its Bundled/ folder.
        candidates.push_back(fs::path(tessikMCPPath).parent_path() / tessik::shipped::kProbe);
    }
    if (home.is_absolute()) candidates.push_back(home / ".varnel" / "bin" / "TessikProbe.dylib");
    return candidates;
}

}  // namespace varnel
