#pragma once

// The Claude Code runner against the fake agent as a real child in a test home: the
// transcript the agent plays, the runs it recorded, the items given, and a scripted device
// preparation.

#include "core/agent/AgentService.h"

#include "varnel/testing/ToolHome.h"

#include "common/JsonCoding.h"
#include "testing/Files.h"
#include "testing/ProcessWatch.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>

namespace varnel::agent_testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;

struct Item {
    FeedItemType type;
    std::string title;
    std::optional<std::string> detail;
    bool operator==(const Item&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Item& item) {
    return out << static_cast<int>(item.type) << " " << item.title << " / " << item.detail.value_or("<none>");
}

class Items {
public:
    ItemCallback callback() {
        return [this](FeedItem item) {
            std::lock_guard lock(mutex_);
            items_.push_back({item.type(), item.title(), item.detail()});
        };
    }
    std::vector<Item> taken() const {
        std::lock_guard lock(mutex_);
        return items_;
    }
    // The items after the "Launching claude CLI" one.
    std::vector<Item> afterLaunch() const {
        auto all = taken();
        auto launch = std::find_if(all.begin(), all.end(), [](const Item& i) { return i.title == "Launching claude CLI"; });
        if (launch == all.end()) return all;
        return {launch + 1, all.end()};
    }

private:
    mutable std::mutex mutex_;
    std::vector<Item> items_;
};

// Appends a section and raises the probe flag, or does what the test asks.
class ScriptedPreparation final : public DevicePreparation {
public:
    using Body = std::function<void(const TestConfig&, PreparedRun&, const ItemCallback&)>;
    explicit ScriptedPreparation(Body body) : body_(std::move(body)) {}
    void prepare(const TestConfig& config, PreparedRun& run, const ItemCallback& onItem) override {
        body_(config, run, onItem);
    }

private:
    Body body_;
};

inline json line(const json& event) { return {{"line", event}}; }

class AgentServiceTest : public ::testing::Test {
protected:
    AgentServiceTest() { agent = tools.installFakeAgent(); }

    AgentService::Services services() {
        return {[this](const TestConfig&, std::function<bool()> cancelled) {
                    preparationCancelled = std::move(cancelled);
                    return std::make_unique<ScriptedPreparation>(prepare);
                },
                logger,
                [this] {
                    ++heals;
                    return heal;
                },
                {[] { return std::optional<std::string>(); }, [] { return std::optional<std::string>(); }},
                tmp.path(),
                {100ms, 300ms},
                minute};
    }

    TestConfig config() const {
        TestConfig c;
        c.testPlan = "Check sign in";
        c.claudePath = agent.string();
        c.maxTurns = 7;
        c.testTimeoutMinutes = 0;
        return c;
    }

    void transcript(json events, int exitStatus = 0, json extra = json::object()) {
        fs::remove(tools.home() / ".fake-claude" / "agent.pid");
        json t = {{"events", std::move(events)}, {"exitStatus", exitStatus}};
        t.update(extra);
        tools.setAgentTranscript(t.dump());
    }

    std::vector<json> runs() const {
        std::vector<json> result;
        std::ifstream in(tools.home() / ".fake-claude" / "runs.jsonl");
        std::string text;
        while (std::getline(in, text)) result.push_back(json::parse(text));
        return result;
    }

    pid_t agentPid() const { return tessik::testing::readPid(tools.home() / ".fake-claude" / "agent.pid", 10s); }

    std::string sessionLog() const { return tessik::testing::readFile(logs.path() / "varnel-session-latest.log"); }

    testing::ToolHome tools;
    testing::ScopedEnvironment environment{tools.environment()};
    tessik::testing::TemporaryDirectory tmp{"agent-service-tmp"};
    tessik::testing::TemporaryDirectory logs{"agent-service-logs"};
    std::ostringstream console;
    SessionLogger logger{logs.path(), console};
    fs::path agent;
    ScriptedPreparation::Body prepare = [](const TestConfig&, PreparedRun& run, const ItemCallback& onItem) {
        onItem(FeedItem(FeedItemType::setup, "Pre-warming", "App ready"));
        run.userPrompt += "\n\nPRE-CONFIGURED.";
    };
    std::function<bool()> preparationCancelled;
    MCPService::HealOutcome heal{true, "Healthy"};
    int heals = 0;
    std::chrono::milliseconds minute{60'000};
    Items items;
    AgentService* preparingService = nullptr;
    std::atomic<AgentService*> runningService{nullptr};
};

}  // namespace varnel::agent_testing
