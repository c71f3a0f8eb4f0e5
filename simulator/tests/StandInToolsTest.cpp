/*
 * Runs the simulator's command-line tools end to end as child processes and checks their exit
 * statuses, their messages and the files they leave. The fixture gives each test a fresh session,
 * and its launchSampleApp() boots, installs and launches with a marker library that reports from
 * inside the app. Tests then act through `axe` and `xcrun simctl`. Launching and screen changes
 * take effect in another process, so their results are polled with waitFor() rather than read
 * once.
 */
#include "SimulatorSession.h"
#include "simkit/Renderer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using tessik::simulator::testing::kSampleAppBundleId;
constexpr const char* kBundleId = kSampleAppBundleId;

// Each test gets its own HOME (and so its own simulated device) and the stand-in tools first
// in PATH; every command runs as the system under test would run it.
class StandInToolsTest : public ::testing::Test {
protected:
    tessik::ProcessResult run(std::vector<std::string> arguments, std::map<std::string, std::optional<std::string>> extra = {})
    {
        return session_.run(std::move(arguments), extra);
    }

    std::string udid() { return session_.firstDeviceUdid().value_or(""); }

    // Boots the device, installs the sample app and launches it with the marker library.
    std::string launchSampleApp(std::map<std::string, std::optional<std::string>> childVariables = {})
    {
        std::string id = udid();
        EXPECT_EQ(session_.boot(id).exitStatus, 0);
        EXPECT_EQ(session_.installSampleApp().exitStatus, 0);
        // Set after the caller's variables, so these two entries win over the caller's. The
        // session lets child variables override its default, so the marker library is inserted
        // here instead of the probe.
        childVariables["SIMCTL_CHILD_DYLD_INSERT_LIBRARIES"] = PRELOAD_MARKER_LIBRARY;
        childVariables["SIMCTL_CHILD_SIMKIT_PRELOAD_MARKER"] = (home_ / "preloaded").string();
        auto launched = session_.launchSampleApp(childVariables);
        EXPECT_EQ(launched.exitStatus, 0) << launched.standardError;
        // Only the "<bundle id>: " prefix is checked, because what follows it differs from launch
        // to launch.
        EXPECT_TRUE(launched.standardOutput.starts_with(std::string(kBundleId) + ": ")) << launched.standardOutput;
        return id;
    }

    // Unlike the session's own axe(), this adds no --udid; callers pass it themselves.
    tessik::ProcessResult axe(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), "axe");
        return run(std::move(arguments));
    }

    // A tool that cannot be started yields an empty result, which a check for a nonzero status
    // might accept or a text search might misreport; the callback records the failure with its
    // cause.
    tessik::simulator::testing::SimulatorSession session_ { { .name = "simkit-e2e",
        .onRunFailure = [](const std::string& message) { ADD_FAILURE() << message; } } };
    // Refers into session_, so it must stay declared after it.
    const fs::path& home_ = session_.home();
};

// Polls about every 20 ms for up to 10 seconds. The deadline is tested only between calls, so a
// condition that itself runs a tool can stretch the wait.
bool waitFor(const std::function<bool()>& condition)
{
    for (auto deadline = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < deadline;) {
        if (condition())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    // One last check, for a condition that came true during the final sleep.
    return condition();
}

// A file that is missing or cannot be opened reads as an empty string, which lets waitFor()
// conditions poll for files that do not exist yet.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(StandInToolsTest, SignInThroughTheToolsReachesTheProductList)
{
    std::string id = launchSampleApp();

    // The preloaded library ran inside the app. Its file exists before its line is written,
    // so wait for the whole line.
    ASSERT_TRUE(waitFor([&] {
        auto marker = readFile(home_ / "preloaded");
        return !marker.empty() && marker.back() == '\n';
    }));
    // This launch does not ask for the embedded companion, so its class must be absent; the test
    // that sets SAMPLE_APP_EMBED_COMPANION expects companion=1.
    EXPECT_NE(readFile(home_ / "preloaded").find("companion=0"), std::string::npos);

    // Each field is tapped before typing because `axe type` needs a focused text input and
    // otherwise exits with status 1.
    EXPECT_EQ(axe({"tap", "--id", "login.email", "--udid", id}).exitStatus, 0);
    EXPECT_EQ(axe({"type", "shopper@example.com", "--udid", id}).exitStatus, 0);
    EXPECT_EQ(axe({"tap", "--id", "login.password", "--udid", id}).exitStatus, 0);
    EXPECT_EQ(axe({"type", "hunter22", "--udid", id}).exitStatus, 0);
    auto tapped = axe({"tap", "--label", "Sign In", "--udid", id});
    EXPECT_EQ(tapped.exitStatus, 0) << tapped.standardError;

    // Kept outside the lambda so that the last description is at hand for the failure message and
    // for the checks that follow.
    tessik::ProcessResult described;
    ASSERT_TRUE(waitFor([&] {
        described = axe({"describe-ui", "--udid", id});
        return described.standardOutput.find("Coffee Mug") != std::string::npos;
    })) << described.standardOutput << described.standardError;
    auto tree = nlohmann::json::parse(described.standardOutput);
    ASSERT_TRUE(tree.is_array());
    EXPECT_EQ(tree[0]["type"], "Application");
    // The sign-in button must be gone, which shows that the product list replaced the sign-in
    // screen and did not merely appear along with it.
    EXPECT_EQ(described.standardOutput.find("login.signIn"), std::string::npos);

    // A deep link opens a product inside the signed-in app.
    EXPECT_EQ(run({"xcrun", "simctl", "openurl", "booted", "sampleshop://product/mug"}).exitStatus, 0);
    ASSERT_TRUE(waitFor([&] { return axe({"describe-ui", "--udid", id}).standardOutput.find("Add to Cart") != std::string::npos; }));

    fs::path shot = home_ / "f.png";
    EXPECT_EQ(run({"xcrun", "simctl", "io", "booted", "screenshot", shot.string()}).exitStatus, 0);
    auto bytes = readFile(shot);
    auto decoded = simkit::decodePng({bytes.begin(), bytes.end()});
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    EXPECT_GT(decoded->width, 0);

    // The marker line starts with the process id and stoi stops at the first non-digit, so "1234
    // companion=0" gives 1234.
    int pid = std::stoi(readFile(home_ / "preloaded"));
    EXPECT_EQ(run({"xcrun", "simctl", "terminate", "booted", kBundleId}).exitStatus, 0);
    // Signal 0 delivers nothing and only asks whether the process exists. A process that has ended
    // but has not been reaped still exists, so the state Z after the name's closing parenthesis in
    // /proc also counts as ended.
    EXPECT_TRUE(waitFor([&] { return ::kill(pid, 0) != 0 || readFile("/proc/" + std::to_string(pid) + "/stat").find(") Z") != std::string::npos; }));
    // The app is no longer running, so a second terminate must report an error.
    EXPECT_NE(run({"xcrun", "simctl", "terminate", "booted", kBundleId}).exitStatus, 0);
}

TEST_F(StandInToolsTest, ToolsAnswerMistakesWithAStatusAndAMessage)
{
    std::string id = udid();
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string errorText;
    };
    // These cases need the device still shut down, so they run before launchSampleApp() boots it.
    // Reading the UDID above does not boot it.
    const std::vector<Case> beforeBoot = {
        {"launch on a shut-down device", {"xcrun", "simctl", "launch", "booted", kBundleId}, 1, "No devices are booted."},
        {"axe on a shut-down device", {"axe", "describe-ui", "--udid", id}, 1, "Error: Simulator " + id + " is not booted\n"},
        {"axe without udid", {"axe", "tap", "-x", "1", "-y", "2"}, 1, "Error: --udid is required\n"},
        {"unknown utility", {"xcrun", "clang"}, 72, "unable to find utility \"clang\""},
    };
    for (auto& c : beforeBoot) {
        SCOPED_TRACE(c.name);
        auto result = run(c.arguments);
        EXPECT_EQ(result.exitStatus, c.status);
        // The expected text may be just a part of the message, so wording around it can change
        // without failing the case.
        EXPECT_NE(result.standardError.find(c.errorText), std::string::npos) << result.standardError;
    }

    launchSampleApp();
    // These cases lean on the state the launch left: the device is booted, the app is in front and
    // no field has been tapped, which is why typing finds no focus.
    const std::vector<Case> afterLaunch = {
        {"another udid", {"axe", "describe-ui", "--udid", "0000"}, 1, "Error: Simulator with UDID 0000 not found\n"},
        {"no such label", {"axe", "tap", "--label", "Nope", "--udid", id}, 1, "Error: No element found with label \"Nope\"\n"},
        {"typing with no focus", {"axe", "type", "abc", "--udid", id}, 1, "Error: No text input has focus\n"},
        {"unknown button", {"axe", "button", "volume", "--udid", id}, 1, "Error: Unknown button: volume"},
        {"booting twice", {"xcrun", "simctl", "boot", id}, 149, "Unable to boot device in current state: Booted"},
        {"launching what is not installed", {"xcrun", "simctl", "launch", "booted", "com.example.none"}, 4, "is not installed"},
    };
    for (auto& c : afterLaunch) {
        SCOPED_TRACE(c.name);
        auto result = run(c.arguments);
        EXPECT_EQ(result.exitStatus, c.status);
        EXPECT_NE(result.standardError.find(c.errorText), std::string::npos) << result.standardError;
    }
}

TEST_F(StandInToolsTest, TheBootedListShowsTheDeviceOnlyOnceBooted)
{
    // Returns the device array by value, since the parsed JSON it comes from ends with the lambda.
    auto bootedDevices = [&] {
        auto listed = run({"xcrun", "simctl", "list", "devices", "booted", "-j"});
        EXPECT_EQ(listed.exitStatus, 0);
        auto json = nlohmann::json::parse(listed.standardOutput);
        EXPECT_TRUE(json["devices"].is_object());
        // The device group is listed even when nothing is booted; only its array is empty. This
        // also makes begin() below valid.
        EXPECT_EQ(json["devices"].size(), 1u);
        return json["devices"].begin().value();
    };
    EXPECT_TRUE(bootedDevices().empty());
    std::string id = udid();
    ASSERT_EQ(run({"xcrun", "simctl", "boot", id}).exitStatus, 0);
    auto devices = bootedDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0]["udid"], id);
    EXPECT_EQ(devices[0]["state"], "Booted");
    EXPECT_EQ(devices[0]["isAvailable"], true);
    // The same device on every call: the state lives under HOME.
    EXPECT_EQ(udid(), id);
}

// With nothing running a capture is the home screen's plain wallpaper, the same picture every
// time: drawn once, kept in the device's state folder and read back after. A kept file that is
// no picture is drawn over.
TEST_F(StandInToolsTest, TheHomeScreenIsDrawnOnceAndKept)
{
    ASSERT_EQ(run({"xcrun", "simctl", "boot", udid()}).exitStatus, 0);
    auto capture = [&](const char* name) {
        // The screen setting reaches this one command only. "100x50@2" is 100 by 50 points at
        // scale 2, so the picture measures 200 by 100 pixels.
        EXPECT_EQ(run({"xcrun", "simctl", "io", "booted", "screenshot", (home_ / name).string()}, {{"SIMKIT_SCREEN", "100x50@2"}}).exitStatus, 0);
        return readFile(home_ / name);
    };
    auto first = capture("first.png");
    auto decoded = simkit::decodePng({first.begin(), first.end()});
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    EXPECT_EQ(decoded->width, 200);
    EXPECT_EQ(decoded->height, 100);
    fs::path kept;
    for (auto const& entry : fs::directory_iterator(home_ / ".simkit"))
        if (entry.path().filename().string().starts_with("home-screen-"))
            kept = entry.path();
    // An empty path means the loop found no file with the prefix, so the capture kept nothing.
    ASSERT_FALSE(kept.empty());
    // The name ends in the size in pixels, 200x100, not in points.
    EXPECT_EQ(kept.filename(), "home-screen-1f294d-200x100.png");
    EXPECT_EQ(readFile(kept), first);
    EXPECT_EQ(capture("second.png"), first);

    // The temporary stream is closed at the end of this statement, so the bad contents are on disk
    // before the next capture reads them.
    std::ofstream(kept, std::ios::trunc) << "not a picture";
    EXPECT_EQ(capture("third.png"), first);
    // The capture must also have repaired the kept file, not just returned a good picture.
    EXPECT_EQ(readFile(kept), first);
}

TEST_F(StandInToolsTest, LaunchPassesChildVariablesWithoutTheirPrefix)
{
    launchSampleApp({{"SIMCTL_CHILD_SAMPLE_APP_EMBED_COMPANION", "1"}});
    auto log = home_ / ".simkit" / "logs" / (std::string(kBundleId) + ".log");
    // Waits until the app itself has logged its launch, so the files and the process read below
    // belong to an app that is up.
    ASSERT_TRUE(waitFor([&] { return readFile(log).find("[INFO] App: launched") != std::string::npos; }));
    auto running = nlohmann::json::parse(readFile(home_ / ".simkit" / "running" / (std::string(kBundleId) + ".json")));
    // /proc/<pid>/environ holds the environment the process was started with, its entries
    // separated by NUL bytes; std::string keeps those, so find() searches past them.
    std::string environ = readFile("/proc/" + std::to_string(running["pid"].get<int>()) + "/environ");
    // The inserted library arrives under the Linux loader's name:
    // SIMCTL_CHILD_DYLD_INSERT_LIBRARIES on the command becomes LD_PRELOAD in the app.
    EXPECT_NE(environ.find(std::string("LD_PRELOAD=") + PRELOAD_MARKER_LIBRARY), std::string::npos);
    EXPECT_NE(environ.find("SIMKIT_PRELOAD_MARKER="), std::string::npos);
    EXPECT_EQ(environ.find("SIMCTL_CHILD_"), std::string::npos);
    EXPECT_NE(environ.find("SIMKIT_DEVICE_NAME=iPhone 15"), std::string::npos);
    // The app's classes exist before a preloaded library's initialiser runs.
    EXPECT_NE(readFile(home_ / "preloaded").find("companion=1"), std::string::npos);
}

TEST_F(StandInToolsTest, LaunchctlListShowsTheRunningAppUnderItsLabel)
{
    std::string id = udid();
    EXPECT_NE(run({"xcrun", "simctl", "spawn", id, "launchctl", "list"}).exitStatus, 0);  // not booted yet
    launchSampleApp();
    auto listed = run({"xcrun", "simctl", "spawn", id, "launchctl", "list"});
    ASSERT_EQ(listed.exitStatus, 0) << listed.standardError;
    EXPECT_TRUE(listed.standardOutput.starts_with("PID\tStatus\tLabel\n")) << listed.standardOutput;
    // Matches the end of a row: status 0, then the label. The "[" right after the bundle id keeps
    // a longer id with the same beginning from matching, and what the brackets hold is left
    // unchecked.
    EXPECT_NE(listed.standardOutput.find("\t0\tUIKitApplication:" + std::string(kBundleId) + "["), std::string::npos)
        << listed.standardOutput;
    ASSERT_EQ(run({"xcrun", "simctl", "terminate", id, kBundleId}).exitStatus, 0);
    listed = run({"xcrun", "simctl", "spawn", id, "launchctl", "list"});
    EXPECT_EQ(listed.standardOutput.find(kBundleId), std::string::npos) << listed.standardOutput;
    // The device is still booted here, so this failure comes from the `print` subcommand and not
    // from the device's state.
    EXPECT_NE(run({"xcrun", "simctl", "spawn", id, "launchctl", "print"}).exitStatus, 0);
}

}  // namespace
