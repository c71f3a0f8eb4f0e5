/*
 * Rebuilds an app against scripted xcodebuild and simctl replies, then checks the answer's text
 * and the commands that were run. A test scripts replies by the first words of a command, lays out
 * app folders below a temporary build folder, calls the tool and reads the recorded requests. The
 * order expected is a version check, a stop of the app, the build, a query of its settings, the
 * install and the relaunch. Stop and relaunch need a bundle id. A build or install that fails ends
 * the run, and the lines of the steps already done stay in the answer.
 */
#include "ToolTesting.h"
#include "bridges/SimulatorBridge.h"
#include "tools/ToolGroups.h"

namespace tessik::mcp::testing {
namespace {

using bridges::testing::Reply;

// The rebuild against a recording stand-in of xcodebuild and simctl.
class Rebuild : public ToolTest {
protected:
    // The arguments come as JSON text, "{}" leaving everything to the defaults. The last parameter
    // makes build_ the derived data folder, so the products the tool looks for lie below it.
    std::string rebuild(const std::string& arguments = "{}") {
        return tools::rebuildApp(bridge_, Arguments(json::Json::parse(arguments)), build_.path());
    }
    void setDefaults(const std::string& defaults) { bridge_.setDefaults(json::Json::parse(defaults)); }
    // The commands run, without their folders.
    std::vector<std::string> commands() const {
        std::vector<std::string> list;
        for (const auto& request : runner_.requests) {
            // Reduces the program to its file name, so "/usr/bin/xcrun" is listed as "xcrun". The
            // other arguments are joined with single spaces, so one argument with a space in it
            // looks the same here as two. Each request needs at least the program, since front()
            // on an empty list is undefined.
            std::string line = std::filesystem::path(request.arguments.front()).filename().string();
            for (std::size_t i = 1; i < request.arguments.size(); ++i) line += " " + request.arguments[i];
            list.push_back(line);
        }
        return list;
    }
    // The app in the products folder, and the build's settings naming it.
    void buildApp(const std::string& name) {
        // A second call leaves the first app's folder in place but replaces the settings reply, so
        // the app named last is the one the build claims as its own.
        std::filesystem::create_directories(products() / name);
        nameInSettings(products().string(), name);
    }
    void nameInSettings(const std::string& folder, const std::string& product) {
        // TARGET_BUILD_DIR and FULL_PRODUCT_NAME together make the path of the app to install.
        // Nothing here creates that path, which lets a test name an app that does not exist.
        runner_.on("xcodebuild -showBuildSettings",
                   {.output = "Build settings for action build and target " + product + ":\n    ACTION = build\n"
                              "    FULL_PRODUCT_NAME = " + product + "\n    TARGET_BUILD_DIR = " + folder + "\n"});
    }
    std::filesystem::path products() const { return build_.path() / "Build/Products/Debug-iphonesimulator"; }

    TemporaryDirectory build_{"tessik_build"};
    bridges::SimulatorBridge bridge_{runner_, android_, clock_, {.homeDirectory = home_.path(), .temporaryDirectory = home_.path()}};
};

TEST_F(Rebuild, ASchemeIsRequired) {
    EXPECT_EQ(rebuild(), "Error: scheme is required. Set it with session_set_defaults or pass it as an argument.");
    // Not even "xcodebuild -version" has run, so the scheme is checked ahead of every command.
    EXPECT_TRUE(runner_.requests.empty());
}

TEST_F(Rebuild, BuildsInstallsTheSchemesAppAndRelaunches) {
    setDefaults(R"({"simulatorId":"0A1B2C3D-0000-4000-8000-000000000001","bundleId":"com.example.shop","scheme":"Shop"})");
    // Both apps end up on disk, and only the settings reply tells which one belongs to the scheme.
    buildApp("Other.app");
    buildApp("Shop.app");
    // Where an installed Varnel keeps the probe.
    bridges::testing::writeFile(home_.path() / ".varnel/bin/TessikProbe.dylib", "probe");
    auto answer = rebuild(R"({"project_path":"/src/My Shop.xcworkspace"})");
    EXPECT_EQ(answer, "Rebuilding...\nStopped com.example.shop\nBuild succeeded\nInstalled: Shop.app\nRelaunched com.example.shop");
    auto run = commands();
    // An ASSERT, because the lines below index into the list. The six are version, terminate,
    // build, settings, install and launch.
    ASSERT_GE(run.size(), 6u);
    EXPECT_EQ(run[0], "xcodebuild -version") << "the build can start before anything is stopped";
    EXPECT_EQ(run[1], "xcrun simctl terminate 0A1B2C3D-0000-4000-8000-000000000001 com.example.shop");
    // Safe form: each value is one argument, spaces and quotes included; no shell.
    EXPECT_EQ(run[2], "xcodebuild -workspace /src/My Shop.xcworkspace -scheme Shop -destination platform=iOS Simulator,id="
                      "0A1B2C3D-0000-4000-8000-000000000001 -derivedDataPath " + build_.path().string() + " build");
    // The query repeats the build's workspace, scheme, destination and derived data folder. With
    // one of them left out, xcodebuild could report the folder of a different build.
    EXPECT_EQ(run[3], "xcodebuild -showBuildSettings -workspace /src/My Shop.xcworkspace -scheme Shop -destination "
                      "platform=iOS Simulator,id=0A1B2C3D-0000-4000-8000-000000000001 -derivedDataPath " +
                          build_.path().string());
    EXPECT_EQ(run[4], "xcrun simctl install 0A1B2C3D-0000-4000-8000-000000000001 " + (products() / "Shop.app").string());
    EXPECT_TRUE(run.back().starts_with("xcrun simctl launch")) << run.back();
}

// Safe form: only the app this build produced, as its own settings name it, is installed
// (the newest app under the build folder was: another account planted one under the shared
// folder and it ran as the user). An app named outside the build folder is refused.
TEST_F(Rebuild, SafeFormInstallsOnlyTheAppTheBuildNamed) {
    setDefaults(R"({"scheme":"Shop"})");
    std::filesystem::create_directories(products() / "Shop.app");
    std::filesystem::create_directories(products() / "Planted.app");  // newer
    nameInSettings(products().string(), "Shop.app");
    EXPECT_EQ(rebuild(), "Rebuilding...\nBuild succeeded\nInstalled: Shop.app");
    // Without a simulatorId the device is "booted", and without a bundleId nothing is stopped or
    // relaunched, so the install is the last command.
    EXPECT_EQ(commands().back(), "xcrun simctl install booted " + (products() / "Shop.app").string());

    TemporaryDirectory elsewhere{"elsewhere"};
    std::filesystem::create_directories(elsewhere.path() / "Shop.app");
    // Each row is a TARGET_BUILD_DIR and a FULL_PRODUCT_NAME. In the second, three steps up from
    // Build/Products/Debug-iphonesimulator reach the build folder itself and the fourth leaves it.
    const std::pair<std::string, std::string> kRefused[] = {
        {elsewhere.path().string(), "Shop.app"},               // outside the build folder
        {products().string() + "/../../../..", "Shop.app"},   // out through ".."
        {products().string(), "Missing.app"},                  // not built
        {products().string(), "Shop.txt"},                     // not an app
    };
    for (const auto& [folder, product] : kRefused) {
        SCOPED_TRACE(folder + " " + product);
        // Without this, the last command could be one from the case before.
        runner_.requests.clear();
        nameInSettings(folder, product);
        EXPECT_EQ(rebuild(), "Rebuilding...\nBuild succeeded\nError: Could not find built .app");
        EXPECT_FALSE(commands().back().starts_with("xcrun simctl install"));
    }
}

// The relaunch is judged by simctl's exit status, not by the words of its answer.
TEST_F(Rebuild, ARelaunchThatSimctlRefusesIsReported) {
    setDefaults(R"({"bundleId":"com.example.shop","scheme":"Shop"})");
    buildApp("Shop.app");
    // With the library in place the launch takes its ordinary course; without it the answer would
    // speak of a missing TessikProbe.dylib.
    bridges::testing::writeFile(home_.path() / ".varnel/bin/TessikProbe.dylib", "probe");
    runner_.on("xcrun simctl launch", {.exitStatus = 4, .output = "The application could not be launched"});
    EXPECT_EQ(rebuild(), "Rebuilding...\nStopped com.example.shop\nBuild succeeded\nInstalled: Shop.app\n"
                         "Error: relaunch failed: The application could not be launched");
}

// Mended: the app was stopped before anything knew a build could run, and a failed build
// answered only "Build failed..." without the "Stopped" line.
TEST_F(Rebuild, WithoutAUsableXcodebuildTheAppIsNotStopped) {
    setDefaults(R"({"bundleId":"com.example.shop","scheme":"Shop"})");
    // The check can fail in two ways: the program does not start, or it runs and exits with an
    // error. Only the second has output to quote, and its final line break is dropped.
    const struct {
        const char* name;
        Reply version;
        std::string answer;
    } kCases[] = {
        {"missing", {.failsToStart = true},
         "Rebuild not started: xcodebuild could not be started\ncom.example.shop was not stopped"},
        {"refusing", {.exitStatus = 1, .output = "xcode-select: error: tool 'xcodebuild' requires Xcode\n"},
         "Rebuild not started: xcodebuild -version failed: xcode-select: error: tool 'xcodebuild' requires Xcode\n"
         "com.example.shop was not stopped"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        runner_.requests.clear();
        runner_.on("xcodebuild -version", c.version);
        EXPECT_EQ(rebuild(), c.answer);
        // A list of exactly this one command rules out both the terminate and the build.
        EXPECT_EQ(commands(), std::vector<std::string>{"xcodebuild -version"});
    }
}

TEST_F(Rebuild, EveryStepThatHappenedIsReported) {
    setDefaults(R"({"bundleId":"com.example.shop","scheme":"Shop"})");
    // No project path is given, so the build's command line goes straight from "xcodebuild" to
    // "-scheme". The settings query begins with "-showBuildSettings" and does not take this reply.
    runner_.on("xcodebuild -scheme", {.exitStatus = 65, .output = "error: no such module\n"});
    EXPECT_EQ(rebuild(), "Rebuilding...\nStopped com.example.shop\nBuild failed:\nerror: no such module");

    // A relaunch that could not insert the probe says so.
    runner_.on("xcodebuild -scheme", {});
    buildApp("Shop.app");
    // No library was written to the home folder in this test, so the app is relaunched without it
    // and the answer adds the reason.
    EXPECT_EQ(rebuild(), "Rebuilding...\nStopped com.example.shop\nBuild succeeded\nInstalled: Shop.app\n"
                         "Relaunched com.example.shop without TessikProbe: TessikProbe.dylib not found");
}

TEST_F(Rebuild, FailuresComeFromTheExitStatus) {
    struct Case {
        const char* name;
        Reply xcodebuild;
        bool appBuilt;
        Reply install;
        std::string answer;
    };
    // No row has a bundle id, so neither "Stopped" nor "Relaunched" appears. The first row has
    // seven lines of output and the answer keeps the last five, "c" to the error.
    const Case kCases[] = {
        {"build fails without saying so", {.exitStatus = 65, .output = "a\nb\nc\nd\ne\nf\nerror: no such module\n"}, false, {},
         "Rebuilding...\nBuild failed:\nc\nd\ne\nf\nerror: no such module"},
        {"build times out", {.timedOut = true}, false, {}, "Rebuilding...\nBuild failed (timeout after 120 seconds)"},
        {"xcodebuild vanishes after its check", {.failsToStart = true}, false, {},
         "Rebuilding...\nBuild failed: xcodebuild could not be started"},
        {"no app", {}, false, {}, "Rebuilding...\nBuild succeeded\nError: Could not find built .app"},
        {"install fails", {}, true, {.exitStatus = 1, .output = "Invalid device"},
         "Rebuilding...\nBuild succeeded\nError: install failed: Invalid device"},
        {"no bundle: built and installed only", {}, true, {}, "Rebuilding...\nBuild succeeded\nInstalled: Shop.app"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        runner_.on("xcodebuild -scheme", c.xcodebuild);
        runner_.on("xcrun simctl install", c.install);
        // Clears the products of the row before, so the result of a row does not depend on its
        // place in the table.
        std::filesystem::remove_all(build_.path() / "Build");
        // The settings name Shop.app in either case. The "no app" row therefore fails on the
        // missing folder, not on a missing name.
        if (c.appBuilt) buildApp("Shop.app");
        else nameInSettings(products().string(), "Shop.app");
        EXPECT_EQ(rebuild(R"({"scheme":"Shop"})"), c.answer);
    }
}

}  // namespace
}  // namespace tessik::mcp::testing
