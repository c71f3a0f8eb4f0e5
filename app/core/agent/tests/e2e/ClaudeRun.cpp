#include "ClaudeRun.h"

#include "core/mcp/MCPService.h"

#include "testing/UnusedPort.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace varnel::testing {

namespace fs = std::filesystem;
namespace sim = tessik::simulator::testing;
using nlohmann::json;

void ClaudeRun::SetUp() {
    if (sim::probeLibrary().empty()) GTEST_SKIP() << "no probe in this build";
    port_ = tessik::testing::unusedLoopbackPort();
    auto variables = session_.environment();
    variables["TESSIK_PORT"] = std::to_string(port_);
    variables["VARNEL_BUNDLE_DIR"] = bundle().string();
    variables["TESSIK_AXE_PATH"] = (fs::path(sim::toolsBinDirectory()) / "axe").string();
    environment_ = std::make_unique<sim::ScopedEnvironment>(variables);

    fs::create_directories(bundle());
    fs::create_symlink(VARNEL_TESSIKMCP, bundle() / "TessikMCP");
    fs::create_directories(home() / ".varnel" / "bin");
    fs::copy_file(sim::probeLibrary(), home() / ".varnel" / "bin" / "TessikProbe.dylib");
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

    AppState::Services services{executor(), *worker_, defaults_, library_, history_, sounds_, runners_,
                                checker_,   SessionLogger::shared(), analytics_};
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
