#pragma once

// The real Varnel as a new user meets it with an app to test: a temporary HOME with the
// simulator stand-in's tools, its first simulator booted with sample-app installed, the real
// TessikMCP and probe side by side in the program's bundle folder, the fake agent as
// `claude`, and the settings past the onboarding with Claude Code and sample-app chosen.

#include "VarnelProgram.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <vector>

namespace varnel::testing {

class SampleAppEndToEnd : public ::testing::Test {
protected:
    SampleAppEndToEnd();
    void SetUp() override;
    void TearDown() override;

    // Starts the program with the bundle folder and the stand-in's AXe.
    ::testing::AssertionResult startVarnel();
    // Once the program is up: sample-app running with the probe, TessikMCP told of it.
    ::testing::AssertionResult waitForPreWarm();
    // A plan typed into the prompt and run on Return, to the debrief. Each further line of
    // the plan is typed after Shift+Return, as a user starts a new line.
    ::testing::AssertionResult runTypedPlan(const std::string& plan);
    // `text` typed into the focused field, each further line after Shift+Return.
    ::testing::AssertionResult typeLines(const std::string& text);

    std::string xcrun() const { return (tools.localBin() / "xcrun").string(); }
    // The first device the stand-in lists.
    const std::string& udid();
    ::testing::AssertionResult run(std::vector<std::string> arguments);
    // The canvas controller, as the views see it.
    nlohmann::json canvas(const std::string& path) { return varnel.property("settingsDrawer", "parent.canvas." + path); }
    int phase() { return canvas("phase").get<int>(); }
    // Every `claude -p` run so far, oldest first: its arguments, then the prompt it read and
    // its system prompt.
    std::vector<std::vector<std::string>> agentRuns() const;
    // How often the app was launched with the probe so far.
    int preWarms() const;

    // The app under test the settings name at the start: sample-app unless a test clears it.
    std::string initialBundleId;

    ToolHome tools;
    std::filesystem::path claude;
    std::filesystem::path launchTrace;
    std::filesystem::path readiness;
    VarnelProgram varnel{tools};

private:
    std::string udid_;
};

// An agent's line of plain text, as Claude Code streams it.
nlohmann::json assistantText(const std::string& text);
// Whether one of the arguments holds `text`.
bool mentions(const std::vector<std::string>& arguments, const std::string& text);

}  // namespace varnel::testing
