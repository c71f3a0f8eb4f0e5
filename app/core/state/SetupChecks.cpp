/*
 * Examines the command-line tools, simulators and MCP servers that testing needs and gives each a
 * row with a state, a message and hints. The check functions run a command and pass its output to
 * the matching row function, which only interprets text and can be tried with made-up output.
 * check() gathers everything into one status, running slow commands side by side, and takes the
 * three MCP rows from MCPService.
 */
#include "core/state/SetupChecks.h"

#include "common/JsonCoding.h"
#include "core/mcp/MCPService.h"
#include "core/platform/ShellQuote.h"
#include "common/Text.h"
#include "core/setup/SetupService.h"

#include <future>

namespace varnel::SetupChecks {
namespace {

using State = StepStatus::State;

// A device listing is a few hundred kilobytes at most.
constexpr std::size_t kMaxListingBytes = 16 * 1024 * 1024;

StepStatus row(State state, std::string message, std::vector<std::string> instructions = {}) {
    return StepStatus{state, std::move(message), std::move(instructions)};
}

}  // namespace

StepStatus checkClaude(const SettingsSnapshot& settings) {
    const auto& path = settings.resolvedClaudePath;
    // A missing or non-executable path ends here, so no command is built from it.
    if (!path || !SetupService::isExecutableFile(*path)) {
        return row(State::error, "Not installed",
                   {"Install: npm install -g @anthropic-ai/claude-code", "Or: brew install claude-code",
                    "Then: claude login"});
    }
    // Quoted for the shell, so a path with spaces stays one word.
    return claudeVersionRow(SetupService::shell(shq(*path) + " --version"));
}

StepStatus claudeVersionRow(const std::optional<std::string>& output) {
    // A failed command and blank output both count as no version.
    std::string version = tessik::trimmed(output.value_or(""));
    if (version.empty()) return row(State::warning, "Found but cannot get version", {"May need: claude login"});
    return row(State::ready, version);
}

StepStatus checkXcode() {
    auto developerFolder = SetupService::shell("xcode-select -p 2>/dev/null");
    // xcodeRow() reports a missing folder before it looks at the version, so running xcodebuild
    // would only cost time.
    if (tessik::trimmed(developerFolder.value_or("")).empty()) return xcodeRow(developerFolder, std::nullopt);
    return xcodeRow(developerFolder, SetupService::shell("xcodebuild -version 2>/dev/null"));
}

StepStatus xcodeRow(const std::optional<std::string>& folderOutput, const std::optional<std::string>& version) {
    std::string developerFolder = tessik::trimmed(folderOutput.value_or(""));
    if (developerFolder.empty()) {
        return row(State::error, "CLI tools not configured",
                   {"Xcode must be installed (for simulator access)", "Xcode does NOT need to be running",
                    "CLI tools install: xcode-select --install"});
    }
    if (!version) {
        return row(State::error, "Xcode not responding",
                   {"xcode-select: " + developerFolder, "May need: sudo xcodebuild -license accept"});
    }
    // Only the first line is shown: "Xcode X" followed by "Build version Y" gives "Xcode X".
    // Without a line break, find() returns npos and the whole text is kept.
    return row(State::ready, tessik::trimmed(version->substr(0, version->find('\n'))));
}

StepStatus checkSimulator() { return simulatorRow(SetupService::shell("xcrun simctl list devices available -j")); }

StepStatus simulatorRow(const std::optional<std::string>& output) {
    bool readable = output && output->size() <= kMaxListingBytes;
    // No output or an oversized one becomes an error result without being parsed, and ends in the
    // same row as broken JSON.
    auto json = readable ? tessik::json::parse(*output) : tessik::Result<tessik::json::Json>(tessik::Error{"none", ""});
    // Each test guards the next one, since indexing a JSON value that is not an object by key
    // would throw.
    bool usable = json && json->is_object() && json->contains("devices") && (*json)["devices"].is_object();
    if (usable) {
        // A single runtime whose value is not an array makes the whole listing unusable, so the
        // loops below can rely on arrays.
        for (const auto& [runtime, devices] : (*json)["devices"].items()) usable = usable && devices.is_array();
    }
    if (!usable) return row(State::error, "Cannot access simulators", {"Xcode CLI tools may be missing"});

    std::vector<tessik::json::Json> iosDevices;
    for (const auto& [runtime, devices] : (*json)["devices"].items()) {
        // The match is case-sensitive, so a key containing "watchOS" does not pass as iOS.
        if (runtime.find("iOS") == std::string::npos) continue;
        for (const auto& device : devices) iosDevices.push_back(device);
    }
    if (iosDevices.empty()) {
        return row(State::error, "No iOS simulator runtimes", {"Open Xcode → Settings → Platforms → download iOS runtime"});
    }
    for (const auto& device : iosDevices) {
        // is_object() comes first because value() throws on other types. A device without a state
        // compares as null and is passed over.
        if (!device.is_object() || device.value("state", tessik::json::Json()) != "Booted") continue;
        // Only the first booted device counts; without a name it falls to the count row.
        auto name = device.find("name");
        if (name != device.end() && name->is_string()) return row(State::ready, name->get<std::string>() + " (booted)");
        break;
    }
    // The count spans all iOS runtimes: three devices under one and four under another, none
    // booted, give "7 available — none booted".
    return row(State::warning, std::to_string(iosDevices.size()) + " available — none booted",
               {"A simulator will auto-boot when testing starts", "Or click the wand to boot one now"});
}

SetupStatus check(const SettingsSnapshot& settings, const std::string& linearMCPURL) {
    // The lambda refers to the caller's settings. That holds because the future is waited for, by
    // get() or by its destructor, before this function returns.
    auto claude = std::async(std::launch::async, [&] { return checkClaude(settings); });
    // Runs on the calling thread while the Claude check is under way; the Xcode and simulator
    // checks start only after it returns.
    auto mcp = MCPService::ensureAndCheck(settings, linearMCPURL);
    SetupStatus status;
    // Real-device mode runs neither the Xcode nor the simulator command and marks both rows ready.
    if (settings.testingMode == TestingMode::realDevice) {
        status.claudeCLI = claude.get();
        status.xcode = row(State::ready, "Not needed for real device testing");
        status.simulator = row(State::ready, "Not needed — testing on real device");
    } else {
        auto xcode = std::async(std::launch::async, checkXcode);
        auto simulator = std::async(std::launch::async, checkSimulator);
        status.claudeCLI = claude.get();
        status.xcode = xcode.get();
        status.simulator = simulator.get();
    }
    status.tessikMCP = std::move(mcp.xcodeBuild);
    status.figmaMCP = std::move(mcp.figma);
    status.linearMCP = std::move(mcp.linear);
    return status;
}

}  // namespace varnel::SetupChecks
