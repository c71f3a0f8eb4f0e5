#include "ToolGroups.h"

#include "ToolText.h"
#include "bridges/SimulatorBridge.h"
#include "common/Paths.h"
#include "common/PrivateFolder.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace tessik::mcp::tools {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr auto kBuildTimeout = 120s;
constexpr auto kCommandTimeout = 30s;

// The last `count` lines of a command's output.
std::string lastLines(const std::string& output, std::size_t count) {
    std::size_t at = output.size();
    while (at > 0 && (output[at - 1] == '\n' || output[at - 1] == '\r')) --at;
    std::size_t end = at;
    for (std::size_t found = 0; at > 0 && found < count; --at) {
        if (output[at - 1] == '\n' && ++found == count) break;
    }
    return output.substr(at, end - at);
}

// The value of `NAME = value` in xcodebuild's settings listing (the first target's).
std::optional<std::string> buildSetting(const std::string& listing, std::string_view name) {
    std::size_t at = 0;
    while (at < listing.size()) {
        auto end = listing.find('\n', at);
        std::string_view line(listing.data() + at, (end == std::string::npos ? listing.size() : end) - at);
        at = end == std::string::npos ? listing.size() : end + 1;
        auto start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos) continue;
        line.remove_prefix(start);
        if (!line.starts_with(name) || !line.substr(name.size()).starts_with(" = ")) continue;
        auto value = line.substr(name.size() + 3);
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) value.remove_suffix(1);
        return std::string(value);
    }
    return std::nullopt;
}

// The app this build produced, as the build's own settings name it, when it lies in the
// build folder. Nothing else there is ever installed: not an older build, and not an app
// someone else put there (the newest app under a shared folder once was).
std::optional<fs::path> builtApp(bridges::SimulatorBridge& simulator, std::vector<std::string> build,
                                 const fs::path& buildFolder) {
    build.pop_back();  // "build"
    build.insert(build.begin() + 1, "-showBuildSettings");
    auto listed = simulator.runCommand(build, kCommandTimeout);
    if (!listed || !listed->succeeded()) return std::nullopt;
    auto folder = buildSetting(listed->standardOutput, "TARGET_BUILD_DIR");
    auto product = buildSetting(listed->standardOutput, "FULL_PRODUCT_NAME");
    if (!folder || !product || !product->ends_with(".app") || product->find('/') != std::string::npos) return std::nullopt;
    std::error_code error;
    fs::path app = fs::weakly_canonical(fs::path(*folder) / *product, error);
    fs::path base = fs::weakly_canonical(buildFolder, error);
    if (error) return std::nullopt;
    auto [baseEnd, appAt] = std::mismatch(base.begin(), base.end(), app.begin(), app.end());
    if (baseEnd != base.end() || !fs::is_directory(fs::symlink_status(app, error))) return std::nullopt;
    return app;
}

}  // namespace

std::string rebuildApp(bridges::SimulatorBridge& simulator, const Arguments& args, const fs::path& buildFolder) {
    auto defaults = simulator.defaults();
    auto scheme = args.text("scheme").value_or(defaults.scheme.value_or(""));
    auto projectPath = args.text("project_path").value_or("");
    auto device = defaults.simulatorId.value_or("booted");
    auto bundleId = defaults.bundleId.value_or("");
    if (scheme.empty()) return "Error: scheme is required. Set it with session_set_defaults or pass it as an argument.";

    // The app is stopped only once a build can run: without xcodebuild the agent keeps its app.
    auto usable = simulator.runCommand({"xcodebuild", "-version"}, kCommandTimeout);
    if (!usable || usable->timedOut || !usable->succeeded()) {
        std::string why = !usable            ? "xcodebuild could not be started"
                          : usable->timedOut ? "xcodebuild -version timed out"
                                             : "xcodebuild -version failed: " + lastLines(usable->standardOutput, 5);
        return "Rebuild not started: " + why + (bundleId.empty() ? "" : "\n" + bundleId + " was not stopped");
    }

    // Every step that happened is in the answer, also when a later one fails.
    std::vector<std::string> lines{"Rebuilding..."};
    auto answer = [&lines](std::string last) {
        lines.push_back(std::move(last));
        return joinLines(lines);
    };
    if (!bundleId.empty()) {
        simulator.stopApp(bundleId, std::nullopt);
        lines.push_back("Stopped " + bundleId);
    }
    // Safe form: the arguments go to xcodebuild as they are, through no shell.
    std::vector<std::string> build{"xcodebuild"};
    if (!projectPath.empty()) build.insert(build.end(), {projectPath.ends_with(".xcworkspace") ? "-workspace" : "-project", projectPath});
    build.insert(build.end(), {"-scheme", scheme, "-destination", "platform=iOS Simulator,id=" + device,
                               "-derivedDataPath", buildFolder.string(), "build"});
    auto built = simulator.runCommand(build, kBuildTimeout);
    if (!built) return answer("Build failed: xcodebuild could not be started");
    if (built->timedOut) return answer("Build failed (timeout after 120 seconds)");
    if (!built->succeeded()) return answer("Build failed:\n" + lastLines(built->standardOutput, 5));
    lines.push_back("Build succeeded");

    auto app = builtApp(simulator, build, buildFolder);
    if (!app) return answer("Error: Could not find built .app");
    auto installed = simulator.runCommand({"xcrun", "simctl", "install", device, app->string()}, kCommandTimeout);
    if (!installed || !installed->succeeded())
        return answer("Error: install failed" + (installed ? ": " + lastLines(installed->standardOutput, 5) : std::string()));
    lines.push_back("Installed: " + app->filename().string());
    if (!bundleId.empty()) {
        auto launch = simulator.launchApp(bundleId, defaults.simulatorId, bridges::ProbeInjection::With);
        if (!launch.launched)
            lines.push_back("Error: relaunch failed: " + launch.text);
        else if (!launch.withProbe)
            lines.push_back("Relaunched " + bundleId + " without TessikProbe: " + launch.probeProblem);
        else
            lines.push_back("Relaunched " + bundleId);
    }
    return joinLines(lines);
}

std::string rebuild(const ToolCall& call) {
    if (call.simulator == nullptr) return "Error: Simulator bridge not available";
    // In the user's private folder: another account must not plant what gets installed.
    return rebuildApp(*call.simulator, call.args, privateFolderOrFresh(tmpDir() / "tessik_build"));
}

}  // namespace tessik::mcp::tools
