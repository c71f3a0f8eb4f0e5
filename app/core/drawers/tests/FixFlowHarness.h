#pragma once

// A fix flow on a manual executor and worker with a scripted runner, settings whose Claude
// tool is found (or not) and a scripted alert presenter.

#include "ScriptedFixEngine.h"

#include "core/drawers/FixFlow.h"
#include "core/platform/SecretStore.h"

#include "varnel/testing/FakeShellPorts.h"
#include "varnel/testing/ManualExecutor.h"
#include "varnel/testing/ManualWorker.h"

#include <optional>
#include <string>

namespace varnel::testing {

struct FixFlowHarness {
    explicit FixFlowHarness(std::optional<std::string> claude = "/found/claude") : foundClaude(std::move(claude)) {
        settings.setClaudeCLIPath("");
        settle();
    }
    // Runs the runner's jobs and what they posted back until nothing is left.
    void settle() {
        while (worker.runPending() + executor.runPending() > 0) {
        }
    }

    std::optional<std::string> foundClaude;
    ManualExecutor executor;
    ManualWorker worker;
    MemoryDefaultsStore defaults;
    MemorySecretStore secrets;
    UserSettings settings{{defaults, secrets, executor, worker, [this] { return foundClaude; }}};
    ScriptedAlertPresenter alerts{0};
    FixScript script;
    FixFlow flow{{executor, worker, settings, alerts, scriptedEngines(script), "https://mcp.linear.app/mcp"}};
};

}  // namespace varnel::testing
