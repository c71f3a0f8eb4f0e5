#pragma once

// The Claude Code runner: prepares the device, starts the Claude Code tool in stream-JSON
// mode in a process group of its own, turns its output lines into feed items as they come,
// and closes with the final report or the classified failure. It also answers follow-up
// questions by resuming the run's session. One object per run or follow-up; `cancel` may
// come from any thread at any time, also before the run has begun.

#include "core/agent/AgentRunner.h"
#include "core/agent/StopEscalation.h"
#include "core/agent/prompts/UserPromptBuilder.h"
#include "core/mcp/MCPService.h"
#include "core/platform/SessionLogger.h"

#include "common/Process.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace varnel {

class AgentService final : public AgentRunner, public FollowUpService {
public:
    // Makes the device preparation of a run; `cancelled` tells it the run was stopped.
    using PreparationMaker =
        std::function<std::unique_ptr<DevicePreparation>(const TestConfig& config, std::function<bool()> cancelled)>;

    struct Services {
        PreparationMaker makePreparation;
        SessionLogger& sessionLogger;
        std::function<MCPService::HealOutcome()> healRegistration;
        UserPromptBuilder::Locators locators;
        // The working folder's fallback ("varnel" inside) and the follow-up trace's folder.
        std::filesystem::path tmpDir;
        StopDelays stopDelays;
        // The long-run warning counts in these.
        std::chrono::milliseconds minute{60'000};
        // How long, after the tool has exited, its standard error may still be read before
        // the exit is classified (something it started may hold the stream open).
        std::chrono::milliseconds streamGrace{2000};
    };

    explicit AgentService(Services services);
    ~AgentService() override;

    void run(const TestConfig& config, const ItemCallback& onItem) override;
    void runFollowUp(const Request& request, const ItemCallback& onItem) override;
    // Stops the tool's whole group: SIGINT, SIGTERM after a second, SIGKILL after three. A
    // stop during the preparation, or before the run has begun, means the tool never starts.
    void cancel() override;
    std::optional<SessionSetup> sessionSetup() const override;

    // The tool's process, once started; kept after the run.
    std::shared_ptr<tessik::ChildProcess> process() const;
    bool isCancelled() const { return cancelled_; }

private:
    std::shared_ptr<tessik::ChildProcess> spawn(tessik::ChildProcessRequest request);
    void followUpTrace(const std::string& message) const;

    Services services_;
    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;
    std::shared_ptr<tessik::ChildProcess> process_;
    bool stopSent_ = false;
    std::optional<SessionSetup> sessionSetup_;
};

// The ten entries a run writes into the session log's header; the key is masked there.
SessionConfig sessionConfigOf(const TestConfig& config, bool androidCLI);

// The "Launching claude CLI" item's detail: "Mode: <mode title> | Model: <model name>".
std::string launchDetail(const TestConfig& config);

// "Test has been running for <n> minutes. You can stop it with the Stop button if it seems stuck."
std::string longRunWarning(int minutes);

}  // namespace varnel
