#include "ClaudeRun.h"

#include "core/mcp/MCPService.h"

#include "common/Paths.h"

#include "testing/ShippedTree.h"
#include "testing/UnusedPort.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace varnel::testing {

namespace fs = std::filesystem;
namespace sim = tessik::simulator::testing;
using nlohmann::json;

void ClaudeRun::SetUp() {
    if (sim::probeLibrary().empty()) GTEST_SKIP() << "no probe in this build";
    port_ = tessik::testing::unusedLoopbackPort();
    // A user's environment: the folders are the test's own and the port is the settings',
    // nothing more. PATH is the user's, which Varnel completes with the simulator's tools
    // as it does at start; the core runs as the installed Varnel, so TessikMCP, AXe and the
    // probe are found in the shipped tree.
    auto variables = session_.environment();
    const char* path = std::getenv("PATH");
    variables["PATH"] = path ? path : "";
    variables["VARNEL_BUNDLE_DIR"] = tessik::testing::shippedTree().string();
    environment_ = std::make_unique<sim::ScopedEnvironment>(variables);
    tessik::addSimulatorToolsToSearchPath();

    fs::create_directories(home() / ".local" / "bin");
    fs::create_symlink(VARNEL_FAKE_AGENT, home() / ".local" / "bin" / "claude");

    auto udid = session_.firstDeviceUdid();
    ASSERT_TRUE(udid);
    udid_ = *udid;
    ASSERT_EQ(session_.boot(udid_).exitStatus, 0);
    ASSERT_EQ(session_.installSampleApp().exitStatus, 0);

    settings_ = std::make_unique<UserSettings>(
        UserSettings::Services{defaults_, secrets_, executor(), *worker_, [] { return std::optional<std::string>(); }});
    settings_->setClaudeCLIPath((home() / ".local" / "bin" / "claude").string());
    settings_->setTestingMode(TestingMode::simulatorOnly);
    settings_->setSelectedSimulatorUDID(udid_);
    settings_->setBundleIdentifier(sim::kSampleAppBundleId);
    settings_->setTessikMCPURL(url());
    settings_->setAnthropicAPIKey(kKey);
    settings_->setTestTimeoutMinutes(0);

    AppState::Services services{.executor = executor(),
                                .worker = *worker_,
                                .defaults = defaults_,
                                .testLibrary = library_,
                                .testHistory = history_,
                                .sounds = sounds_,
                                .runners = runners_,
                                .setupChecker = checker_,
                                .sessionLogger = SessionLogger::shared(),
                                .analytics = analytics_};
    AppState::useDefaultPlaces(services);
    state_ = std::make_unique<AppState>(services);
}

void ClaudeRun::TearDown() {
    MCPService::stopTessikMCPServer();
    // All of these post to the deriving test's executor, which goes before this class's members.
    state_.reset();
    settings_.reset();
    worker_.reset();
}

void ClaudeRun::transcript(std::vector<json> events, json extra) {
    fs::remove(home() / ".fake-claude" / "agent.pid");
    json t = {{"events", std::move(events)}, {"exitStatus", 0}};
    t.update(extra);
    fs::create_directories(home() / ".fake-claude");
    std::ofstream(home() / ".fake-claude" / "transcript.json") << t.dump();
}

std::vector<json> ClaudeRun::agentRuns() const {
    std::vector<json> runs;
    std::ifstream in(home() / ".fake-claude" / "runs.jsonl");
    std::string text;
    while (std::getline(in, text)) runs.push_back(json::parse(text));
    return runs;
}

bool ClaudeRun::startVarnelsTessikMCP() {
    MCPService::startTessikMCPServer(settings_->tessikMCPURL());
    for (int poll = 0; poll < 200; ++poll) {
        if (MCPService::probeStatus(port_) == MCPService::StatusProbe::ours) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

std::unique_ptr<McpServer> ClaudeRun::startAgentsTessikMCP() const {
    std::ifstream in(home() / ".fake-claude" / "registrations.json");
    auto registered = json::parse(in, nullptr, false);
    auto runs = agentRuns();
    if (!registered.is_array() || runs.empty()) return nullptr;
    std::vector<std::string> command;
    for (const auto& entry : registered)
        if (entry.value("name", "") == MCPService::kServerName) command = {entry.value("target", "")};
    std::vector<std::string> environment;
    for (const auto& [name, value] : runs.back()["environment"].items())
        environment.push_back(name + "=" + value.get<std::string>());
    if (command.empty()) return nullptr;
    return std::make_unique<McpServer>(command, std::nullopt, environment);
}

bool ClaudeRun::feedHas(const std::string& title) const {
    const auto& feed = state_->feedItems();
    return std::any_of(feed.begin(), feed.end(), [&](const FeedItem& item) { return item.title() == title; });
}

std::vector<const FeedItem*> ClaudeRun::items(FeedItemType type) const {
    std::vector<const FeedItem*> found;
    for (const auto& item : state_->feedItems())
        if (item.type() == type) found.push_back(&item);
    return found;
}

std::string ClaudeRun::feedText() const {
    std::ostringstream text;
    for (const auto& item : state_->feedItems())
        text << static_cast<int>(item.type()) << " " << item.title() << ": " << item.detail().value_or("") << "\n";
    return text.str();
}

}  // namespace varnel::testing
