#pragma once

// A runner that plays a script instead of running an agent: for tests and for
// varnel-headless, which replays a transcript. It honours `cancel` between steps and
// while waiting, can throw at the end, and can be held back after a cancel so a test can
// return it late.

#include "common/Result.h"
#include "core/agent/AgentRunner.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

struct RunScript {
    struct Step {
        std::chrono::milliseconds delay{0};  // waited before the item
        FeedItem item;
    };
    std::vector<Step> steps;
    // Thrown once the steps are done (not after a cancel).
    std::exception_ptr error;
    // The run does not return until `release()`, cancelled or not.
    bool holdUntilReleased = false;
    // What the runner reports as its session's setup.
    std::optional<SessionSetup> sessionSetup;
    // Given after a cancel, as the observer's "Observation ended", and known as closing.
    std::optional<FeedItem> closingItem;
};

// A transcript: one JSON object per line, {"type": "agentText", "title": ..., "detail": ...,
// "image": ..., "delay_ms": ...}; {"error": "text"} as the last line makes the run throw an
// AgentRunnerError carrying that text. Blank lines are skipped. A bad line gives an error
// naming its number. Bounded: 50,000,000 bytes, nesting 512.
tessik::Result<RunScript> parseTranscript(std::string_view text);

class FakeRunner final : public AgentRunner, public FollowUpService {
public:
    explicit FakeRunner(RunScript script = {});

    void run(const TestConfig& config, const ItemCallback& onItem) override;
    void runFollowUp(const Request& request, const ItemCallback& onItem) override;
    void cancel() override;
    std::optional<SessionSetup> sessionSetup() const override { return script_.sessionSetup; }
    bool isClosingItem(const FeedItem& item) const override {
        return script_.closingItem && script_.closingItem->type() == item.type() &&
               script_.closingItem->title() == item.title();
    }

    // Lets a held run return.
    void release();
    // Blocks until the run has started (or `timeout` passed); true when it has.
    bool waitUntilStarted(std::chrono::milliseconds timeout);

    std::size_t cancelCount() const;
    bool hasReturned() const;
    // What the runner was given.
    std::vector<TestConfig> configs() const;
    std::vector<Request> followUpRequests() const;

private:
    void play(const ItemCallback& onItem);

    RunScript script_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::size_t cancels_ = 0;
    bool started_ = false;
    bool released_ = false;
    bool returned_ = false;
    std::vector<TestConfig> configs_;
    std::vector<Request> followUps_;
};

// Hands out FakeRunners playing `runScript` (runs) and `followUpScript` (follow-ups), and
// keeps what it made, in order: "claudeCode", "directAPI <key> <url>", "codex",
// "httpObserver <url>", "followUp".
class FakeRunnerFactory final : public RunnerFactory {
public:
    std::shared_ptr<AgentRunner> claudeCodeRunner() override { return make("claudeCode", runScript); }
    std::shared_ptr<AgentRunner> directAPIRunner(const std::string& apiKey, const std::string& tessikURL) override {
        return make("directAPI " + apiKey + " " + tessikURL, runScript);
    }
    std::shared_ptr<AgentRunner> codexRunner() override { return make("codex", runScript); }
    std::shared_ptr<AgentRunner> httpObserverRunner(const std::string& baseURL) override {
        return make("httpObserver " + baseURL, runScript);
    }
    std::shared_ptr<FollowUpService> followUpService() override { return make("followUp", followUpScript); }

    RunScript runScript;
    RunScript followUpScript;
    std::vector<std::string> made;
    std::vector<std::shared_ptr<FakeRunner>> runners;

private:
    std::shared_ptr<FakeRunner> make(std::string what, const RunScript& script) {
        made.push_back(std::move(what));
        runners.push_back(std::make_shared<FakeRunner>(script));
        return runners.back();
    }
};

}  // namespace varnel
