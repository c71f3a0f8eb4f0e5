/*
 * Rebuilds an iOS app with xcodebuild, installs it on the simulator and starts it again. Scheme,
 * device and bundle id come from the session defaults, with the scheme open to an override by
 * argument. The steps run strictly in order: check that xcodebuild runs, stop the app, build, find
 * the product, install, relaunch. A failure up to the install ends the run, and the answer lists
 * the steps reached so far.
 */
#include "ToolGroups.h"

#include "ToolText.h"
#include "bridges/SimulatorBridge.h"
#include "common/Paths.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace tessik::mcp::tools {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The time-out answer in rebuildApp spells out 120 seconds, so change both together.
constexpr auto kBuildTimeout = 120s;
constexpr auto kCommandTimeout = 30s;

// The last `count` lines of a command's output.
std::string lastLines(const std::string& output, std::size_t count) {
    // Line ends at the tail are dropped first so that they do not count as lines. For "a\nb\nc\n"
    // and a count of 2, the end becomes 5, the walk back meets its second line feed at index 1 and
    // stops with at = 2, which gives "b\nc". Output with fewer lines is returned from its start,
    // and blank output gives an empty string.
    std::size_t at = output.size();
    while (at > 0 && (output[at - 1] == '\n' || output[at - 1] == '\r')) --at;
    std::size_t end = at;
    for (std::size_t found = 0; at > 0 && found < count; --at) {
        if (output[at - 1] == '\n' && ++found == count) break;
    }
    return output.substr(at, end - at);
}

// The app built for the scheme under the build folder's products, newest first; else
// the newest app there.
std::optional<fs::path> builtApp(const fs::path& buildFolder, const std::string& scheme) {
    // The error-code overloads keep a missing or unreadable folder from throwing; it then just
    // adds no apps.
    std::error_code error;
    std::vector<fs::path> apps;
    // Products holds one folder per build configuration and the apps lie inside those, hence two
    // levels of iteration.
    for (fs::directory_iterator products(buildFolder / "Build" / "Products", error), end; !error && products != end;
         products.increment(error)) {
        std::error_code inner;
        for (fs::directory_iterator entry(products->path(), inner), none; !inner && entry != none; entry.increment(inner)) {
            if (entry->path().extension() == ".app" && entry->is_directory(inner)) apps.push_back(entry->path());
        }
    }
    // A file time that cannot be read comes back as the smallest value, so such an app sorts last.
    auto newest = [](const fs::path& a, const fs::path& b) {
        std::error_code ignored;
        return fs::last_write_time(a, ignored) > fs::last_write_time(b, ignored);
    };
    std::sort(apps.begin(), apps.end(), newest);
    // The list is already sorted, so the first match is also the newest one for the scheme. The
    // stem of "Shop.app" is "Shop", which must equal the scheme exactly.
    auto forScheme = std::find_if(apps.begin(), apps.end(), [&](const fs::path& app) { return app.stem() == scheme; });
    if (forScheme != apps.end()) return *forScheme;
    if (!apps.empty()) return apps.front();
    return std::nullopt;
}

}  // namespace

// The build folder is passed in, so the caller decides where products are kept. Without a bundle
// id the app is neither stopped nor relaunched, but it is still built and installed.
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
    // Adds the closing line to the steps gathered so far, so each early return below still reports
    // them.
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
    // "Shop.xcworkspace" is passed with -workspace and any other path with -project. With no path,
    // xcodebuild looks for a project in its working directory.
    if (!projectPath.empty()) build.insert(build.end(), {projectPath.ends_with(".xcworkspace") ? "-workspace" : "-project", projectPath});
    build.insert(build.end(), {"-scheme", scheme, "-destination", "platform=iOS Simulator,id=" + device,
                               "-derivedDataPath", buildFolder.string(), "build"});
    auto built = simulator.runCommand(build, kBuildTimeout);
    if (!built) return answer("Build failed: xcodebuild could not be started");
    if (built->timedOut) return answer("Build failed (timeout after 120 seconds)");
    if (!built->succeeded()) return answer("Build failed:\n" + lastLines(built->standardOutput, 5));
    lines.push_back("Build succeeded");

    auto app = builtApp(buildFolder, scheme);
    if (!app) return answer("Error: Could not find built .app");
    auto installed = simulator.runCommand({"xcrun", "simctl", "install", device, app->string()}, kCommandTimeout);
    if (!installed || !installed->succeeded())
        return answer("Error: install failed" + (installed ? ": " + lastLines(installed->standardOutput, 5) : std::string()));
    lines.push_back("Installed: " + app->filename().string());
    if (!bundleId.empty()) {
        // The simulator id goes on as the optional it is, not as the "booted" fallback used above.
        // A failed relaunch is reported as one more line, after the successful build and install.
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
    // Calls share one folder, so xcodebuild can reuse earlier results. Apps of other schemes may
    // remain there too, which is why builtApp looks for the scheme's name first.
    return rebuildApp(*call.simulator, call.args, tmpDir() / "tessik_build");
}

}  // namespace tessik::mcp::tools
