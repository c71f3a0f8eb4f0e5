// Launching and stopping the app as an agent does: one TessikMCP over standard I/O, from the
// shipped tree, and the sample app on the simulator stand-in.

#include "StdioAgent.h"

#include "testing/AnotherAccount.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

namespace tessik::mcp {
namespace {

using namespace std::chrono_literals;
using simulator::testing::SimulatorSession;
using namespace e2e;

std::regex launchedWithProbe(const std::string& bundleId) {
    return std::regex(std::regex_replace(bundleId, std::regex("\\."), "\\.") + R"(: (\d+)\nTessikProbe connected)");
}

// The text answers among the lines TessikMCP printed, by request id.
std::map<int, std::string> answersById(const std::string& output) {
    std::map<int, std::string> answers;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        auto reply = Json::parse(line, nullptr, false);
        if (reply.is_object() && reply.contains("result") && reply["result"].contains("content"))
            answers[reply.value("id", 0)] = reply["result"]["content"][0].value("text", "");
    }
    return answers;
}

// Mended: simctl only brings a running app forward, so an app started without the probe (a
// pre-warmed one) stayed without it; the launch answered its pid after 15 s, and the next
// probe call failed. Now the app is started afresh with the probe, and the answer says so.
TEST(LaunchEndToEnd, AnAppRunningWithoutTheProbeIsRelaunchedWithIt) {
    SimulatorSession session({.name = "tessik-launch-e2e",
                              .discoveryFolder = "discovery",
                              .onRunFailure = [](const std::string& m) { ADD_FAILURE() << m; }});
    auto udid = session.bootWithSampleApp();
    ASSERT_TRUE(udid.has_value());
    const std::string bundleId = simulator::testing::kSampleAppBundleId;
    auto prewarmed = session.run({"xcrun", "simctl", "launch", *udid, bundleId});
    ASSERT_EQ(prewarmed.exitStatus, 0) << prewarmed.standardError;

    auto server = startServer(session, session.environment());
    auto launched = tool(*server, 2, "launch_app_sim", {{"bundleId", bundleId}, {"simulatorId", *udid}});
    std::smatch pid;
    ASSERT_TRUE(std::regex_match(launched, pid, launchedWithProbe(bundleId))) << launched;
    EXPECT_NE(pid[1].str() + "\n", prewarmed.standardOutput.substr(prewarmed.standardOutput.find(": ") + 2))
        << "started afresh";
    auto screen = tool(*server, 3, "tessik_screen_text", Json::object());
    EXPECT_TRUE(screen.starts_with("Screen: Sample App.Login\n")) << screen;

    EXPECT_EQ(tool(*server, 4, "stop_app_sim", {{"bundleId", bundleId}}), "Stopped " + bundleId);
}

// Mended fault: with TESSIK_TMP_DIR naming a folder not made yet, the launch said
// "TessikProbe.dylib not found" (it is in Bundled/) and the screenshot "Screenshot failed":
// nothing could be written there. The folder is now made, 0700, as the default one is.
TEST(LaunchEndToEnd, APrivateFolderNotMadeYetIsMadeAndTheLaunchAndScreenshotWork) {
    SimulatorSession session({.name = "tessik-launch-e2e",
                              .onRunFailure = [](const std::string& m) { ADD_FAILURE() << m; }});
    auto udid = session.bootWithSampleApp();
    ASSERT_TRUE(udid.has_value());
    const std::string bundleId = simulator::testing::kSampleAppBundleId;
    auto folder = session.home() / "not-made-yet" / "tessik";

    auto environment = session.environment();
    environment["TESSIK_TMP_DIR"] = folder.string();
    auto server = startServer(session, environment);
    ASSERT_TRUE(tool(*server, 2, "session_set_defaults", {{"simulatorId", *udid}, {"bundleId", bundleId}})
                    .starts_with("Defaults updated"));
    auto launched = tool(*server, 3, "launch_app_sim", Json::object());
    EXPECT_TRUE(std::regex_match(launched, launchedWithProbe(bundleId))) << launched;
    auto shot = toolResult(*server, 4, "screenshot", Json::object());
    auto images = std::count_if(shot["content"].begin(), shot["content"].end(),
                                [](const Json& item) { return item.value("type", "") == "image"; });
    EXPECT_EQ(images, 1) << shot.dump();
    struct stat info {};
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(tool(*server, 5, "stop_app_sim", Json::object()), "Stopped " + bundleId);
}

// Mended fault: another account that made /tmp/tessik-discovery-<uid> first (the service
// registry's folder without XDG_RUNTIME_DIR) kept the probe from advertising itself, and every
// probe tool waited in vain. The user's programs now all fall back to ~/.tessik/discovery.
TEST(LaunchEndToEnd, WithTheRegistryFolderPlantedByAnotherAccountTheLaunchedAppIsFound) {
    if (!tessik::testing::canPlayAnotherAccount()) GTEST_SKIP() << "only root can play two other accounts";
    constexpr uid_t user = 4381;
    tessik::testing::PlantedPrivateFolder folder(user, 4382, "tessik-discovery");
    // The user's environment: a home, no XDG_RUNTIME_DIR; TessikMCP finds the stand-in xcrun itself.
    const std::vector<std::string> environment = {"HOME=" + folder.home().string(), "PATH=/usr/bin:/bin"};
    const std::string xcrun = simulator::testing::toolsBinDirectory() + "/xcrun";
    auto asUser = [&](std::vector<std::string> arguments) {
        return tessik::testing::runAsAccount(user, arguments, environment);
    };
    auto listed = Json::parse(asUser({xcrun, "simctl", "list", "devices", "-j"}), nullptr, false);
    ASSERT_TRUE(listed.is_object() && listed["devices"].is_object() && !listed["devices"].empty()) << listed.dump();
    std::string udid = listed["devices"].begin().value()[0].value("udid", "");
    ASSERT_FALSE(udid.empty()) << listed.dump();
    asUser({xcrun, "simctl", "boot", udid});
    asUser({xcrun, "simctl", "install", udid, simulator::testing::sampleAppBundle()});

    const std::string bundleId = simulator::testing::kSampleAppBundleId;
    auto requests = folder.home() / "requests.jsonl";
    std::ofstream(requests) << initialize().dump() << "\n"
                            << toolCall(2, "launch_app_sim", {{"bundleId", bundleId}, {"simulatorId", udid}}).dump() << "\n"
                            << toolCall(3, "tessik_screen_text", Json::object()).dump() << "\n"
                            << toolCall(4, "stop_app_sim", {{"bundleId", bundleId}}).dump() << "\n";
    auto output = tessik::testing::runAsAccount(
        user, {"/bin/sh", "-c", "exec \"$0\" < \"$1\"", TESSIK_MCP_BINARY, requests.string()},
        environment, 120);
    asUser({xcrun, "simctl", "shutdown", "all"});

    auto answers = answersById(output);
    EXPECT_TRUE(std::regex_match(answers[2], launchedWithProbe(bundleId))) << answers[2];
    EXPECT_TRUE(answers[3].starts_with("Screen: Sample App.Login\n")) << answers[3];
    EXPECT_EQ(answers[4], "Stopped " + bundleId);
    struct stat info {};
    ASSERT_EQ(::lstat((folder.home() / ".tessik" / "discovery").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, user);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(std::filesystem::is_empty(folder.planted())) << "nothing of the user's goes into the planted folder";
}

// Mended fault: with the registry's folder planted by another account and ~/.tessik not to be
// made either (a home the user may not write in), the registry was looked for in a folder
// that does not exist, and the probe tools said after their whole wait that the app may not
// be running. They now say at once that discovery failed, and why, as for a refused
// TESSIK_DISCOVERY_DIR.
TEST(LaunchEndToEnd, WithNoRegistryFolderToBeHadTheProbeToolsSayDiscoveryFailed) {
    if (!tessik::testing::canPlayAnotherAccount()) GTEST_SKIP() << "only root can play two other accounts";
    constexpr uid_t user = 4383;
    constexpr uid_t planter = 4384;
    tessik::testing::PlantedPrivateFolder folder(user, planter, "tessik-discovery");
    ASSERT_EQ(::chown(folder.home().c_str(), planter, planter), 0);
    ASSERT_EQ(::chmod(folder.home().c_str(), 0755), 0);

    auto requests = folder.home() / "requests.jsonl";
    std::ofstream(requests) << initialize().dump() << "\n"
                            << toolCall(2, "tessik_status", Json::object()).dump() << "\n"
                            << toolCall(3, "tessik_screen_text", Json::object()).dump() << "\n";
    auto output = tessik::testing::runAsAccount(
        user, {"/bin/sh", "-c", "exec \"$0\" < \"$1\"", TESSIK_MCP_BINARY, requests.string()},
        {"HOME=" + folder.home().string(), "PATH=/usr/bin:/bin"}, 120);

    auto answers = answersById(output);
    auto failed = "\nDiscovery failed: refusing the folder " + folder.planted().string() + ": owned by user " +
                  std::to_string(planter) + ", not by this user";
    EXPECT_EQ(answers[2], "Tessik: NOT CONNECTED" + failed);
    EXPECT_EQ(answers[3], "Tessik not connected" + failed);
}

}  // namespace
}  // namespace tessik::mcp
