/*
 * Checks the usage signals at both of their ends: what reaches a recording client and what is
 * written to the mirror file, one JSON object a line. The fixture gives each test its own
 * temporary directory, client and Analytics with fixed device, app and system texts, so the
 * expected values can be written out. Starting sends a launch signal first, which is why a test's
 * own signals begin at index 1. The duration buckets and the reading of the system name are
 * checked as well.
 */
#include "core/backend/Analytics.h"

#include "core/platform/AtomicWriter.h"

#include "varnel/testing/RecordingAnalyticsClient.h"

#include "testing/Files.h"
#include "testing/TemporaryDirectory.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <sstream>

namespace varnel {
namespace {

class AnalyticsTest : public ::testing::Test {
protected:
    // Each line is parsed on its own, so a record spread over two lines would make the parse throw
    // and fail the test.
    std::vector<nlohmann::json> mirror() const {
        std::vector<nlohmann::json> lines;
        std::istringstream in(tessik::testing::readFile(file()));
        for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
        return lines;
    }
    std::filesystem::path file() const { return dir.path() / ".varnel" / "analytics.jsonl"; }

    // The order of these members matters: analytics is built last, from client and from file(),
    // which reads dir.
    tessik::testing::TemporaryDirectory dir{"varnel-analytics"};
    RecordingAnalyticsClient client;
    Analytics analytics{client, {file(), "0A1B2C3D-0000-4000-8000-000000000000", "2.1", "Debian GNU/Linux 12"}};
};

// The first start decides: start(true) after start(false) changes nothing, and the mirror file is
// not even created.
TEST_F(AnalyticsTest, OffAtStartSendsAndWritesNothingAllProcessLong) {
    analytics.start(false);
    analytics.start(true);
    analytics.track("test.stopped");
    analytics.trackTestCompleted(1, 1, 5);
    EXPECT_TRUE(client.sent.empty());
    EXPECT_EQ(client.starts, 0);
    EXPECT_FALSE(std::filesystem::exists(file()));
}

TEST_F(AnalyticsTest, StartedSignalsAreSentAndMirroredLineByLine) {
    analytics.start(true);
    analytics.track("test.stopped", {{"app_version", "mine"}, {"path", "/a/b"}});
    analytics.trackTestStarted("simulatorOnly", "opus", true);
    EXPECT_EQ(client.configuredWith, std::vector<std::string>{"0A1B2C3D-0000-4000-8000-000000000000"});
    ASSERT_EQ(client.sent.size(), 3u);
    EXPECT_EQ(client.sent[0].first, "app.launched");
    EXPECT_EQ(client.sent[0].second, (SignalProperties{{"app_version", "2.1"}, {"os_version", "Debian GNU/Linux 12"}}));
    // The caller passed "mine" under the same key, and the configured version wins.
    EXPECT_EQ(client.sent[1].second.at("app_version"), "2.1");
    EXPECT_EQ(client.sent[2].second.at("tessik_available"), "true");

    auto lines = mirror();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1]["event"], "test.stopped");
    EXPECT_EQ(lines[1]["properties"]["path"], "/a/b");
    EXPECT_EQ(lines[2]["properties"]["model"], "opus");
    EXPECT_TRUE(lines[0]["timestamp"].get<std::string>().ends_with("Z"));
    // The raw text is searched because parsing would hide that slashes are written escaped, as \/.
    EXPECT_NE(tessik::testing::readFile(file()).find("\"\\/a\\/b\""), std::string::npos);
}

TEST_F(AnalyticsTest, CompletedSignalBucketsAndResult) {
    // Both sides of each limit: 59 is still under a minute and 60 starts the next bucket. A
    // negative duration falls in the lowest one.
    const std::pair<std::int64_t, const char*> buckets[] = {
        {-5, "under_1min"}, {59, "under_1min"}, {60, "1_3min"},  {179, "1_3min"},    {180, "3_5min"},
        {299, "3_5min"},    {300, "5_10min"},   {599, "5_10min"}, {600, "over_10min"},
    };
    for (auto [seconds, bucket] : buckets) EXPECT_EQ(Analytics::durationBucket(seconds), bucket) << seconds;
    analytics.start(true);
    analytics.trackTestCompleted(3, 3, 61);
    analytics.trackTestCompleted(2, 3, 61);
    // 3 passed of 3 is a full pass, while 2 of 3 has failures.
    EXPECT_EQ(client.sent[1].second.at("result"), "all_pass");
    EXPECT_EQ(client.sent[1].second.at("duration_bucket"), "1_3min");
    EXPECT_EQ(client.sent[2].second.at("result"), "has_failures");
    EXPECT_EQ(client.sent[2].second.at("passed"), "2");
}

TEST(AnalyticsOsVersion, ReadsThePrettyName) {
    tessik::testing::TemporaryDirectory dir("varnel-os");
    ASSERT_TRUE(writeFileAtomically(dir.path() / "os-release", "NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"));
    EXPECT_EQ(osVersionText(dir.path() / "os-release"), "Debian GNU/Linux 12 (bookworm)");
    // A file that does not exist gives the plain "Linux".
    EXPECT_EQ(osVersionText(dir.path() / "missing"), "Linux");
}

}  // namespace
}  // namespace varnel
