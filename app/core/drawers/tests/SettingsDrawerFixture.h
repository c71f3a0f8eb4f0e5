#pragma once

// The settings drawer on fakes: detected tools, health checks and installs that record their
// calls, a worker whose jobs run when the test says, and the real settings in memory.

#include "core/drawers/SettingsDrawerModel.h"

#include "core/library/RunSounds.h"
#include "core/platform/SecretStore.h"

#include "varnel/testing/ManualExecutor.h"
#include "varnel/testing/ManualWorker.h"
#include "varnel/testing/RecordingSeams.h"
#include "varnel/testing/RecordingSoundPlayer.h"

#include <gtest/gtest.h>

#include <deque>

namespace varnel::drawers_testing {

using Tool = AIToolDetector::DetectedTool;
using State = StepStatus::State;

// Jobs run when the test says, oldest or newest first, so answers can arrive out of order.
class OrderedWorker final : public Worker {
public:
    void run(Task job) override { jobs.push_back(std::move(job)); }
    void runOldest() {
        Task job = std::move(jobs.front());
        jobs.pop_front();
        job();
    }
    void runNewest() {
        Task job = std::move(jobs.back());
        jobs.pop_back();
        job();
    }
    std::deque<Task> jobs;
};

inline std::vector<Tool> twoDetectedTools() {
    return {{"claude_code", "Claude Code", "terminal", "/home/u/.claude.json", true, false, true},
            {"cursor", "Cursor", "cursorarrow.rays", "/home/u/.cursor/mcp.json", true, false, false},
            {"windsurf", "Windsurf", "wind", "/home/u/.codeium/windsurf/mcp_config.json"},
            {"codex", "Codex", "chevron.left.forwardslash.chevron.right", "/home/u/.codex/config.toml"},
            {"vscode", "VS Code", "chevron.left.forwardslash.chevron.right", "/home/u/.vscode/mcp.json"}};
}

inline HealthResults health(State figma, std::string message = "") {
    return {{State::ready, "Available (build/mcp-server/TessikMCP)", {}}, {figma, std::move(message), {}}, {State::error, "Not installed", {}}};
}

class SettingsDrawerTest : public ::testing::Test {
protected:
    SettingsDrawerModel::Services services() {
        return {
            .executor = executor,
            .worker = worker,
            .settings = settings,
            .events = events,
            .detectTools =
                [this] {
                    ++detections;
                    return tools;
                },
            .installMCP =
                [this](const std::string& id) {
                    calls.push_back("installMCP:" + id);
                    if (mcpInstallWorks) {
                        for (auto& tool : tools)
                            if (tool.id == id) tool.hasMCP = true;
                    }
                    return AIToolDetector::Outcome{mcpInstallWorks,
                                                   mcpInstallWorks ? "" : "Could not write ~/.cursor/mcp.json"};
                },
            .installSkill =
                [this](const std::string& id) {
                    calls.push_back("installSkill:" + id);
                    return AIToolDetector::Outcome{false, "Skills not supported for " + id + " yet"};
                },
            .checkHealth =
                [this](const SettingsSnapshot& snapshot) {
                    calls.push_back(std::string("check:figma=") + (snapshot.enableFigmaMCP ? "on" : "off"));
                    return nextHealth;
                },
            .findClaude = [this] { return foundClaude; },
            .stableTessikPath = [] { return std::optional<std::string>("/home/u/.varnel/bin/TessikMCP"); },
            .runCommand =
                [this](const std::string& command) {
                    calls.push_back("run:" + command);
                    if (onCommand) onCommand();
                },
            .chooseFolder =
                [this](std::function<void(std::optional<std::string>)> done) { folderDone = std::move(done); },
            .clipboard = clipboard,
            .urlOpener = urls,
            .sounds = &sounds,
            .home = "/home/u",
            .linearMCPURL = "https://mcp.linear.app/mcp",
            .websiteURL = "https://varnel.app",
            .version = version,
            .feedbackUnavailableReason = feedbackReason,
        };
    }
    SettingsDrawerModel& model() {
        if (!model_) model_ = std::make_unique<SettingsDrawerModel>(services());
        return *model_;
    }
    void settle() {
        while (!worker.jobs.empty() || executor.runPending() > 0) {
            while (!worker.jobs.empty()) worker.runOldest();
        }
    }
    void appearAndSettle(std::optional<std::string> section = std::nullopt) {
        model().appear(std::move(section));
        settle();
    }

    ManualExecutor executor;
    OrderedWorker worker;
    ManualWorker settingsWorker;
    MemoryDefaultsStore defaults;
    MemorySecretStore secrets;
    UserSettings settings{{defaults, secrets, executor, settingsWorker, [] { return std::optional<std::string>(); }}};
    AppEvents events;
    RecordingSoundPlayer player;
    RunSounds sounds{defaults, player};
    std::shared_ptr<RecordingClipboard> clipboard = std::make_shared<RecordingClipboard>();
    std::shared_ptr<RecordingUrlOpener> urls = std::make_shared<RecordingUrlOpener>();

    std::vector<Tool> tools = twoDetectedTools();
    int detections = 0;
    bool mcpInstallWorks = true;
    HealthResults nextHealth = health(State::ready, "Connected");
    std::optional<std::string> foundClaude;
    std::vector<std::string> calls;
    std::function<void()> onCommand;
    std::function<void(std::optional<std::string>)> folderDone;
    std::optional<std::string> version = "2.3.1";
    std::string feedbackReason;
    std::unique_ptr<SettingsDrawerModel> model_;
};

}  // namespace varnel::drawers_testing
