#include "core/agent/AppLaunch.h"

#include "varnel/testing/RecordingSeams.h"

#include "DeviceTestHome.h"

#include "testing/ProcessWatch.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::kTestBundle;
using testing::kTestIOSRuntime;
using testing::kTestSecondUdid;
using testing::kTestSerial;
using testing::kTestUdid;
using testing::StubRule;
using namespace AppLaunch;
using namespace std::chrono_literals;

json device(const std::string& name, const std::string& udid, const std::string& state = "Booted") {
    return {{"name", name}, {"udid", udid}, {"state", state}};
}

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> traceMessages(const fs::path& trace) {
    std::vector<std::string> messages;
    std::istringstream lines(readText(trace));
    for (std::string line; std::getline(lines, line);) {
        auto end = line.find("] ");
        messages.push_back(end == std::string::npos ? line : line.substr(end + 2));
    }
    return messages;
}

TEST(BootedSimulatorChoice, PreferredThenFirstInListOrder) {
    const std::string two = json{{"devices",
                                  {{kTestIOSRuntime, {device("iPhone 15", kTestUdid), device("iPhone 15 Pro", kTestSecondUdid)}},
                                   {"com.apple.CoreSimulator.SimRuntime.watchOS-10-0", json::array({device("Watch", "W")})},
                                   {"com.apple.CoreSimulator.SimRuntime.tvOS-17-0", json::array({device("TV", "T")})}}}}
                                .dump();
    const std::string odd = json{{"devices",
                                  {{kTestIOSRuntime,
                                    {device("Off", "O", "Shutdown"), json{{"state", "Booted"}, {"udid", "N"}},
                                     json{{"state", "Booted"}, {"name", 5}, {"udid", "X"}}, device("Last", "L")}}}}}
                                .dump();
    const std::string watchOnly =
        json{{"devices", {{"com.apple.CoreSimulator.SimRuntime.watchOS-10-0", json::array({device("Watch", "W")})}}}}.dump();
    struct Case {
        const char* name;
        std::string listing;
        std::optional<std::string> preferred;
        std::optional<SimInfo> expected;
    };
    const Case cases[] = {
        {"the preferred second", two, kTestSecondUdid, SimInfo{"iPhone 15 Pro", kTestSecondUdid}},
        {"no preference", two, std::nullopt, SimInfo{"iPhone 15", kTestUdid}},
        {"a preferred one not booted", two, "0A1B2C3D-0000-4000-8000-0000000000FF", SimInfo{"iPhone 15", kTestUdid}},
        {"watchOS and tvOS are never chosen", two, "W", SimInfo{"iPhone 15", kTestUdid}},
        {"only a watch", watchOnly, std::nullopt, std::nullopt},
        {"shut down or incomplete devices skipped", odd, std::nullopt, SimInfo{"Last", "L"}},
        {"not JSON", "Booted: none", std::nullopt, std::nullopt},
        {"no devices object", R"({"devices": []})", std::nullopt, std::nullopt},
        {"empty", "", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pickBootedSimulator(c.listing, c.preferred), c.expected);
    }
}

// The probe's answer to the device defaults, read by the bounded JSON reader: a very wide
// reply is read whole, one of millions of tiny values is refused before any tree is built.
TEST(DefaultsReply, AcceptedOnlyWithATextResult) {
    std::string wide = "{";
    for (int i = 0; i < 300'000; ++i) wide += "\"k" + std::to_string(i) + "\":0,";
    std::string tiny = R"({"result":"ok","a":[)";
    for (int i = 0; i < 5'000'000; ++i) tiny += "{},";
    const std::pair<std::string, bool> cases[] = {
        {R"({"result":"ok"})", true}, {R"({"result":5})", false}, {R"(["result"])", false},
        {"not JSON", false},          {wide + R"("result":"ok"})", true}, {tiny + "{}]}", false},
    };
    for (const auto& [reply, accepted] : cases) {
        SCOPED_TRACE(reply.substr(0, 40));
        EXPECT_EQ(defaultsAccepted(reply), accepted);
    }
}

TEST(LaunchctlListing, TheBundleMustBeAWholeToken) {
    const std::string listing = "PID\tStatus\tLabel\n-\t0\tcom.apple.backboardd\n"
                                "4242\t0\tUIKitApplication:com.example.shop[1a2b][rb-legacy]\n"
                                "77\t0\tUIKitApplication:org.example.shop.widget[9f][rb-legacy]\n";
    struct Case {
        const char* bundle;
        bool listed;
    };
    const Case cases[] = {
        {"com.example.shop", true}, {"com.example", false},         {"example.shop", false}, {"org.example.shop", false},
        {"com.apple.backboardd", true}, {"org.example.shop.widget", true}, {"shop", false},        {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bundle);
        EXPECT_EQ(launchctlListHas(listing, c.bundle), c.listed);
    }
}

// A stand-in for TessikMCP's HTTP API that keeps what it was sent.
class RecordingHttpClient final : public HttpClient {
public:
    tessik::Result<HttpResponse> send(const HttpRequest& request) override {
        requests.push_back(request);
        if (!reply) return tessik::Error{"transport", "Connection refused"};
        return *reply;
    }
    std::vector<HttpRequest> requests;
    std::optional<HttpResponse> reply = HttpResponse{200, {}, R"({"result":"Defaults updated: simulatorId"})"};
};

class AppLaunchTest : public ::testing::Test, protected testing::DeviceTestHome {
protected:
    fs::path trace() const { return tmp() / "varnel-launch.log"; }
    fs::path source(const std::string& name, const std::string& bytes) {
        auto path = tools.home() / name / "TessikProbe.dylib";
        fs::create_directories(path.parent_path());
        std::ofstream(path) << bytes;
        return path;
    }
    PrewarmOptions prewarmOptions() {
        PrewarmOptions options;
        options.tessikMCPURL = "http://127.0.0.1:18686/";
        options.http = http;
        options.sleeper = &sleeper;
        options.capture.fridaDownloadHost = "https://downloads.example";
        options.capture.consent = [](const Devices::ConsentRequest&) { return false; };
        options.capture.sleeper = &sleeper;
        return options;
    }

    RecordingSleeper sleeper;
    std::shared_ptr<RecordingHttpClient> http = std::make_shared<RecordingHttpClient>();
};

TEST_F(AppLaunchTest, ProbeCandidatesFollowTheServersFolder) {
    EXPECT_EQ(probeCandidates(), (std::vector<fs::path>{bundle() / "Resources/Bundled/TessikProbe.dylib",
                                                        tools.home() / ".varnel/bin/TessikProbe.dylib"}));
    // Found beside the bundle's TessikMCP: its folder, however often "TessikMCP" occurs in it.
    fs::create_directories(bundle());
    std::ofstream(bundle() / "TessikMCP") << "#!/bin/sh\n";
    fs::permissions(bundle() / "TessikMCP", fs::perms::owner_all);
    EXPECT_EQ(probeCandidates(),
              (std::vector<fs::path>{bundle() / "Resources/Bundled/TessikProbe.dylib", bundle() / "TessikProbe.dylib",
                                     bundle() / "Bundled/TessikProbe.dylib",
                                     bundle() / "../Resources/Bundled/TessikProbe.dylib",
                                     tools.home() / ".varnel/bin/TessikProbe.dylib"}));
}

TEST_F(AppLaunchTest, TheFirstLibraryFoundIsStagedAndSigned) {
    tools.installStub("codesign", {}, tools.curatedBin());
    auto second = source("second", "second");
    auto first = source("first", "first");
    auto found = findProbeDylib({tools.home() / "missing/TessikProbe.dylib", first, second});
    EXPECT_EQ(found, staged());
    EXPECT_EQ(readText(staged()), "first");
    EXPECT_EQ(tools.calls("codesign"), (std::vector<std::vector<std::string>>{{"--force", "--sign", "-", staged().string()}}));
    // A later search replaces the copy.
    std::ofstream(first) << "first, rebuilt";
    EXPECT_EQ(findProbeDylib({first}), staged());
    EXPECT_EQ(readText(staged()), "first, rebuilt");
    for (const auto& entry : fs::directory_iterator(tools.home() / "tmp")) {
        EXPECT_FALSE(entry.path().filename().string().starts_with("TessikProbe.dylib."));  // no staging leftovers
    }
}

TEST_F(AppLaunchTest, AnEarlierCopyIsUsedUnchangedOnlyWhenItIsOurOwnFile) {
    tools.installStub("codesign", {}, tools.curatedBin());
    EXPECT_FALSE(findProbeDylib({tools.home() / "missing"}));
    std::ofstream(staged()) << "earlier";
    EXPECT_EQ(findProbeDylib({tools.home() / "missing"}), staged());
    EXPECT_EQ(readText(staged()), "earlier");
    EXPECT_TRUE(tools.calls("codesign").empty());  // not signed again
    // A link planted at the staged name is no copy of ours.
    fs::remove(staged());
    std::ofstream(tools.home() / "elsewhere") << "someone else's";
    fs::create_symlink(tools.home() / "elsewhere", staged());
    EXPECT_FALSE(findProbeDylib({tools.home() / "missing"}));
}

// The copy goes to a fresh name and is renamed into place: a planted link is replaced,
// never written through.
TEST_F(AppLaunchTest, StagingNeverWritesThroughALink) {
    std::ofstream(tools.home() / "victim") << "keep me";
    fs::create_symlink(tools.home() / "victim", staged());
    auto found = findProbeDylib({source("first", "probe")});
    EXPECT_EQ(found, staged());
    EXPECT_FALSE(fs::is_symlink(staged()));
    EXPECT_EQ(readText(staged()), "probe");
    EXPECT_EQ(readText(tools.home() / "victim"), "keep me");
}

TEST_F(AppLaunchTest, TheTraceIsPrivateOneLinePerEventAndFollowsNoLink) {
    llog("first");
    llog("launch output\nwith a second line\r\n");
    EXPECT_EQ(traceMessages(trace()), (std::vector<std::string>{"first", "launch output with a second line  "}));
    struct stat info {};
    ASSERT_EQ(::stat(trace().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_TRUE(readText(trace()).starts_with("[20"));

    fs::remove(trace());
    std::ofstream(tools.home() / "victim") << "keep me";
    fs::create_symlink(tools.home() / "victim", trace());
    llog("through the link?");
    EXPECT_EQ(readText(tools.home() / "victim"), "keep me");
}

TEST_F(AppLaunchTest, APreWarmWithoutADeviceOrAppWritesOneLineAndRunsNothing) {
    tools.installStub("xcrun", {});
    launchAppWithProbe("", false, kTestBundle, prewarmOptions());
    launchAppWithProbe(kTestUdid, false, "", prewarmOptions());
    EXPECT_EQ(traceMessages(trace()),
              (std::vector<std::string>{std::string("launchAppWithProbe early return — deviceId= bundleId=") + kTestBundle,
                                        std::string("launchAppWithProbe early return — deviceId=") + kTestUdid + " bundleId="}));
    EXPECT_TRUE(tools.calls("xcrun").empty());
    EXPECT_TRUE(http->requests.empty());
}

TEST_F(AppLaunchTest, TheSimulatorPreWarmBootsRelaunchesAndPostsTheDefaults) {
    tools.installStub("xcrun", {{{"simctl", "list", "devices", "booted", "-j"}, false, R"({"devices":{}})"},
                                {{"simctl", "launch"}, true, std::string(kTestBundle) + ": 4242 " + std::string(300, 'x')}});
    tools.recordVariables("xcrun", {"SIMCTL_CHILD_DYLD_INSERT_LIBRARIES"});
    prewarm(kTestUdid, false, kTestBundle, prewarmOptions());
    EXPECT_EQ(tools.calls("xcrun"), (std::vector<std::vector<std::string>>{{"simctl", "list", "devices", "booted", "-j"},
                                                                          {"simctl", "boot", kTestUdid},
                                                                          {"simctl", "terminate", kTestUdid, kTestBundle},
                                                                          {"simctl", "launch", kTestUdid, kTestBundle}}));
    EXPECT_FALSE(tools.variables("xcrun").back().at("SIMCTL_CHILD_DYLD_INSERT_LIBRARIES"));
    EXPECT_EQ(sleeper.requested, (std::vector<std::chrono::milliseconds>{3s, 500ms, 2s}));
    const std::string launched = std::string(kTestBundle) + ": 4242 " + std::string(300, 'x');
    EXPECT_EQ(traceMessages(trace()),
              (std::vector<std::string>{std::string("Sim ") + kTestUdid + " not booted — booting",
                                        "WARN: findProbeDylib returned nil — launching without probe",
                                        "simctl launch result: " + launched.substr(0, 200)}));
    ASSERT_EQ(http->requests.size(), 1u);
    const auto& posted = http->requests[0];
    EXPECT_EQ(posted.method, "POST");
    EXPECT_EQ(posted.url, "http://127.0.0.1:18686/devices/defaults");  // the configured address, not a fixed port
    EXPECT_EQ(posted.body, std::string(R"({"simulatorId":")") + kTestUdid + R"(","bundleId":")" + kTestBundle + R"("})");
    EXPECT_EQ(posted.timeout, 3s);
}

TEST_F(AppLaunchTest, ABootedSimulatorIsNotBootedAgainAndTheProbeIsInserted) {
    tools.installStub("xcrun", {{{"simctl", "list", "devices", "booted", "-j"}, false, std::string("...") + kTestUdid + "..."},
                                {{"simctl", "launch"}, true, "", "", 1}});
    tools.recordVariables("xcrun", {"SIMCTL_CHILD_DYLD_INSERT_LIBRARIES"});
    fs::create_directories(tools.home() / ".varnel/bin");
    std::ofstream(tools.home() / ".varnel/bin/TessikProbe.dylib") << "probe";
    prewarm(kTestUdid, false, kTestBundle, prewarmOptions());
    EXPECT_EQ(tools.calls("xcrun").at(1), (std::vector<std::string>{"simctl", "terminate", kTestUdid, kTestBundle}));
    EXPECT_EQ(tools.variables("xcrun").back().at("SIMCTL_CHILD_DYLD_INSERT_LIBRARIES"), staged().string());
    EXPECT_EQ(sleeper.requested, (std::vector<std::chrono::milliseconds>{500ms, 2s}));
    EXPECT_EQ(traceMessages(trace()), (std::vector<std::string>{"Probe path: " + staged().string(),
                                                                "simctl launch result: (no output)"}));
}

// A post that fails, or that TessikMCP does not accept, leaves a trace line.
TEST_F(AppLaunchTest, AFailedPostOfTheDefaultsIsTraced) {
    tools.installStub("xcrun", {});
    http->reply.reset();
    prewarm(kTestUdid, false, kTestBundle, prewarmOptions());
    EXPECT_EQ(traceMessages(trace()).back(),
              "Device defaults not posted to http://127.0.0.1:18686/devices/defaults: Connection refused");
    http->reply = HttpResponse{200, {}, R"({"error":"Not found"})"};
    prewarm(kTestUdid, false, kTestBundle, prewarmOptions());
    EXPECT_EQ(traceMessages(trace()).back(), "Device defaults not accepted by http://127.0.0.1:18686/devices/defaults (HTTP 200)");
}

TEST_F(AppLaunchTest, TheAndroidPreWarmStartsTheAppPostsTheDefaultsAndTriesTheBridge) {
    const auto adbFolder = tools.home() / "Library/Android/sdk/platform-tools";
    tools.installStub("adb", {}, adbFolder);
    prewarm(kTestSerial, true, kTestBundle, prewarmOptions());
    auto calls = tools.calls("adb");
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"-s", kTestSerial, "shell", "'am' 'start' '-n' 'com.example.shop/.MainActivity'"}));
    EXPECT_EQ(calls[1], (std::vector<std::string>{"-s", kTestSerial, "shell",
                                                  "'monkey' '-p' 'com.example.shop' '-c' "
                                                  "'android.intent.category.LAUNCHER' '1'"}));
    ASSERT_EQ(http->requests.size(), 1u);
    EXPECT_EQ(http->requests[0].body, std::string(R"({"androidSerial":")") + kTestSerial + R"(","bundleId":")" + kTestBundle + R"("})");
    auto messages = traceMessages(trace());
    ASSERT_GE(messages.size(), 4u);
    EXPECT_EQ(messages[0], "launchAppWithProbe Android launch dispatched");
    EXPECT_EQ(messages[1], std::string("Posted androidSerial=") + kTestSerial + " bundleId=" + kTestBundle + " to TessikMCP");
    EXPECT_EQ(messages[2], std::string("Ensuring frida-server on ") + kTestSerial);
    EXPECT_EQ(messages.back(),
              "Frida unavailable on this emulator (adb root blocked, likely Google Play image). Agent will use CLI + adb "
              "directly.");
    for (std::size_t i = 3; i + 1 < messages.size(); ++i) EXPECT_TRUE(messages[i].starts_with("[frida-server] ")) << messages[i];
}

// We know our bridge by the process we keep, not by a pattern over every process.
TEST_F(AppLaunchTest, OurBridgeForThePackageIsKeptAndAnotherPackagesIsEnded) {
    tools.installStub("adb", {}, tools.home() / "Library/Android/sdk/platform-tools");
    tessik::ChildProcessRequest request;
    request.arguments = {"sleep", "30"};
    auto started = tessik::ChildProcess::start(std::move(request));
    ASSERT_TRUE(started);
    auto* bridge = started->get();
    const int bridgePid = bridge->pid();
    keepBridge(kTestSerial, kTestBundle, std::move(*started));

    ensureFridaBridge(kTestSerial, kTestBundle, prewarmOptions().capture);
    EXPECT_EQ(traceMessages(trace()), std::vector<std::string>{std::string("Frida bridge already running for ") + kTestBundle});
    EXPECT_TRUE(tools.calls("adb").empty());
    EXPECT_TRUE(bridge->isRunning());

    ensureFridaBridge(kTestSerial, "com.example.other", prewarmOptions().capture);
    auto messages = traceMessages(trace());
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[1], std::string("Ensuring frida-server on ") + kTestSerial);
    EXPECT_TRUE(tessik::testing::processEnds(bridgePid));
    EXPECT_FALSE(tools.calls("adb").empty());
}

TEST_F(AppLaunchTest, HostileIdentifiersReachNoCommand) {
    tools.installStub("xcrun", {});
    tools.installStub("adb", {}, tools.home() / "Library/Android/sdk/platform-tools");
    for (const std::string value : {"x; touch $HOME/pwned", "x' ; touch \"$HOME/pwned\" ; '", "$(touch $HOME/pwned)",
                                    "com.shop app", "a\"b", "a)b(", "com.shop\nforged line"}) {
        SCOPED_TRACE(value);
        launchAppWithProbe(value, false, kTestBundle, prewarmOptions());
        launchAppWithProbe(kTestUdid, false, value, prewarmOptions());
        launchAppWithProbe(value, true, kTestBundle, prewarmOptions());
        launchAppWithProbe(kTestSerial, true, value, prewarmOptions());
        prewarm(kTestUdid, false, value, prewarmOptions());
        ensureFridaBridge(kTestSerial, value, prewarmOptions().capture);
        EXPECT_FALSE(isAppRunning(kTestUdid, value));
    }
    EXPECT_TRUE(tools.calls("xcrun").empty());
    EXPECT_TRUE(tools.calls("adb").empty());
    EXPECT_TRUE(http->requests.empty());
    EXPECT_FALSE(fs::exists(tools.home() / "pwned"));
    for (const auto& message : traceMessages(trace())) {
        EXPECT_EQ(message, "launchAppWithProbe refused — the device or app identifier has characters that are not allowed");
    }
}

}  // namespace
}  // namespace varnel
