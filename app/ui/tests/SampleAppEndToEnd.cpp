/*
 * Prepares a private HOME with a booted simulator device and the sample app, then drives the
 * program through its window and reads back what it and the agent did. SetUp has to finish before
 * startVarnel, because the settings it stores carry the agent's path and the port. After the
 * start, waitForPreWarm and runTypedPlan poll the canvas until a state is reached, while preWarms
 * and agentRuns read files left by the launches and runs. A failing step returns its own message
 * for the test to print.
 */
#include "SampleAppEndToEnd.h"

#include "core/agent/AppLaunch.h"
#include "core/canvas/CanvasModel.h"

#include "SimulatorSession.h"

#include "testing/Files.h"

#include <algorithm>
#include <sstream>

namespace varnel::testing {

namespace fs = std::filesystem;
using nlohmann::json;
namespace sim = tessik::simulator::testing;

json assistantText(const std::string& text)
{
    // json::array keeps the content a list even with its single block; bare braces become an
    // object when each entry is a pair that starts with a string.
    return {{"type", "assistant"}, {"message", {{"content", json::array({{{"type", "text"}, {"text", text}}})}}}};
}

bool mentions(const std::vector<std::string>& arguments, const std::string& text)
{
    return std::any_of(arguments.begin(), arguments.end(),
                       [&](const std::string& argument) { return argument.find(text) != std::string::npos; });
}

// Set before SetUp runs, so a derived fixture's constructor can still change it before it is
// stored in the settings.
SampleAppEndToEnd::SampleAppEndToEnd() : initialBundleId(sim::kSampleAppBundleId) {}

int SampleAppEndToEnd::preWarms() const
{
    auto trace = tessik::testing::readFile(launchTrace);
    int count = 0;
    // Searching on from at + 1 steps past the match just counted; from at, the same one would be
    // found forever.
    for (auto at = trace.find("Probe path: "); at != std::string::npos; at = trace.find("Probe path: ", at + 1)) ++count;
    return count;
}

void SampleAppEndToEnd::SetUp()
{
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through with-display.sh";
    // A skip leaves SetUp here with udid_ still empty, so TearDown has no device to shut down.
    if (sim::probeLibrary().empty()) GTEST_SKIP() << "no probe in this build";
    fs::create_directories(tools.localBin());
    for (const char* tool : {"xcrun", "plutil"})
        fs::create_symlink(fs::path(sim::toolsBinDirectory()) / tool, tools.localBin() / tool);
    claude = tools.installFakeAgent();

    ASSERT_FALSE(udid().empty());
    ASSERT_TRUE(run({xcrun(), "simctl", "boot", udid()}));
    ASSERT_TRUE(run({xcrun(), "simctl", "install", udid(), sim::sampleAppBundle()}));
    ASSERT_TRUE(storeSettings(tools, {
        {"hasCompletedOnboarding", {{"bool", true}}},
        {"claudeCLIPath", {{"text", claude.string()}}},
        {"selectedAIProvider", {{"text", "claudeCLI"}}},
        {"selectedToolName", {{"text", "Claude Code"}}},
        {"bundleIdentifier", {{"text", initialBundleId}}},
        {"tessikMCPURL", {{"text", "http://127.0.0.1:" + std::to_string(varnel.port())}}},
    }));
    // Both paths are worked out under the test's environment, so that they name the files of the
    // program started with it, not those of the user running the tests.
    ScopedEnvironment here(tools.environment());
    launchTrace = AppLaunch::launchTracePath();
    readiness = AppLaunch::readinessMarker();
}

void SampleAppEndToEnd::TearDown()
{
    if (!udid_.empty()) (void)run({xcrun(), "simctl", "shutdown", "all"});
}

::testing::AssertionResult SampleAppEndToEnd::startVarnel()
{
    // The shipped tree's Varnel, which finds TessikMCP, AXe and the probe by itself. Probes
    // advertise in a folder of this HOME's own: never another test's sample-app.
    return varnel.start({{"TESSIK_DISCOVERY_DIR", (tools.home() / "discovery").string()},
                         {"SIMKIT_SCREEN", "393x852@3"}});
}

::testing::AssertionResult SampleAppEndToEnd::waitForPreWarm()
{
    if (eventually([&] { return canvas("isPreWarmed") == true && fs::exists(readiness); }))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "no pre-warm:\n"
                                         << tessik::testing::readFile(launchTrace) << varnel.output();
}

::testing::AssertionResult SampleAppEndToEnd::runTypedPlan(const std::string& plan)
{
    // Typing waits for the device, so that Return does not start a run before one is selected.
    if (!eventually([&] { return canvas("selectedDeviceId") == udid(); }))
        return ::testing::AssertionFailure() << "no device selected:\n" << varnel.output();
    if (auto clicked = varnel.click("promptField"); !clicked) return clicked;
    if (auto typed = typeLines(plan); !typed) return typed;
    if (auto pressed = varnel.keys({"Return"}); !pressed) return pressed;
    if (!eventually([&] { return phase() == static_cast<int>(AppPhase::debrief); }))
        return ::testing::AssertionFailure() << "no debrief:\n" << varnel.output();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult SampleAppEndToEnd::typeLines(const std::string& text)
{
    std::istringstream lines(text);
    bool first = true;
    // The loop's own step clears first, so it happens on continue too: "a", an empty line and "b"
    // give a, Shift+Return, Shift+Return, b.
    for (std::string line; std::getline(lines, line); first = false) {
        if (!first)
            if (auto pressed = varnel.keys({"shift+Return"}); !pressed) return pressed;
        if (line.empty()) continue;
        if (auto typed = varnel.type(line); !typed) return typed;
    }
    return ::testing::AssertionSuccess();
}

const std::string& SampleAppEndToEnd::udid()
{
    // Asked once and then kept. A failed or unreadable listing leaves it empty, so the next call
    // asks again.
    if (udid_.empty()) {
        tessik::ProcessRequest request{{xcrun(), "simctl", "list", "devices", "-j"}, tools.environment()};
        request.timeout = 30s;
        auto listed = tessik::runProcess(request);
        auto devices = json::parse(listed ? listed->standardOutput : "", nullptr, false);
        if (devices.is_object())
            for (const auto& [runtime, list] : devices["devices"].items())
                if (!list.empty()) udid_ = udid_.empty() ? list[0].value("udid", "") : udid_;
    }
    return udid_;
}

::testing::AssertionResult SampleAppEndToEnd::run(std::vector<std::string> arguments)
{
    tessik::ProcessRequest request{std::move(arguments), tools.environment()};
    request.timeout = 30s;
    auto result = tessik::runProcess(request);
    if (result && result->succeeded()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << (result ? result->standardOutput + result->standardError
                                                    : result.error().message);
}

std::vector<std::vector<std::string>> SampleAppEndToEnd::agentRuns() const
{
    std::vector<std::vector<std::string>> runs;
    std::istringstream lines(tessik::testing::readFile(tools.home() / ".fake-claude" / "runs.jsonl"));
    for (std::string line; std::getline(lines, line);) {
        auto run = json::parse(line, nullptr, false);
        // Skips a line that does not parse as a JSON object, such as one only partly written.
        if (!run.is_object()) continue;
        auto texts = run.value("arguments", std::vector<std::string>{});
        // Both are added even when empty, so the prompt is always last but one and the system
        // prompt last.
        texts.push_back(run.value("prompt", ""));
        texts.push_back(run.value("systemPrompt", ""));
        runs.push_back(std::move(texts));
    }
    return runs;
}

}  // namespace varnel::testing
