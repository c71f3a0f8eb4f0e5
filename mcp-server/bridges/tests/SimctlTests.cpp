/*
 * Exercises the simctl side of the bridge without a simulator: a fake runner answers each command
 * from a reply registered beforehand and records the request for the checks. The tests go from
 * finding the booted simulator, through launch, stop, boot and screenshots, to the staging,
 * signing and insertion of the probe library. How long a found simulator is trusted depends on
 * time, so the clock moves only when a test advances it. Where cases share a runner and look at
 * its requests, the record is cleared before each call.
 */
#include "support/BridgeFixture.h"

#include "common/Base64.h"
#include "testing/HostileJson.h"

#include <sys/stat.h>

namespace tessik::bridges::testing {
namespace {

using namespace std::chrono_literals;
using SimctlTest = BridgeTest;

// Made of hex digits and dashes in the UDID layout, so it passes the identifier check and can
// stand as a second simulator beside kUdid.
constexpr const char* kOtherUdid = "AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE";

// Builds the JSON simctl prints for booted devices, with one runtime per UDID. For {kUdid,
// kOtherUdid} the runtimes end in 17-0 and 17-1, so the order of the arguments is also the sorted
// order of the keys, and "first" means the same either way.
std::string bootedList(std::initializer_list<const char*> udids) {
    json::Json devices = json::Json::object();
    // The number keeps the runtime keys distinct; under one shared key each device would replace
    // the one before it.
    int runtime = 0;
    for (const char* udid : udids)
        devices["com.apple.CoreSimulator.SimRuntime.iOS-17-" + std::to_string(runtime++)] =
            json::Json::array({{{"udid", udid}, {"state", "Booted"}}});
    return json::Json{{"devices", devices}}.dump();
}

// The clock runs through 0, 1, 6, 11 and 16 seconds. The answer from 0 is reused at 1, and each
// later step asks simctl again.
TEST_F(SimctlTest, ResolveUdidFindsTheFirstBootedSimulatorAndRechecksIt) {
    runner.on("xcrun simctl list devices booted -j", {.output = bootedList({kUdid, kOtherUdid})});
    EXPECT_EQ(bridge.resolveUDID(), kUdid);
    // A simulator the bridge found by itself is stored as the default, so it is listed although
    // setDefaults was not called.
    EXPECT_EQ(bridge.showDefaults(), std::string("Session defaults:\n  simulatorId: ") + kUdid);
    clock.advance(1s);
    EXPECT_EQ(bridge.resolveUDID(), kUdid);
    EXPECT_EQ(runner.requests.size(), 1u) << "trusted for a while";

    clock.advance(5s);
    // The two have changed places: a bridge that simply took the first entry again would switch to
    // kOtherUdid in the middle of a session.
    runner.on("xcrun simctl list devices booted -j", {.output = bootedList({kOtherUdid, kUdid})});
    EXPECT_EQ(bridge.resolveUDID(), kUdid) << "still booted, so kept";

    clock.advance(5s);
    runner.on("xcrun simctl list devices booted -j", {.output = bootedList({kOtherUdid})});
    EXPECT_EQ(bridge.resolveUDID(), kOtherUdid) << "the first one has shut down";

    clock.advance(5s);
    runner.on("xcrun simctl list devices booted -j", {.output = R"({"devices":{}})"});
    EXPECT_EQ(bridge.resolveUDID(), std::nullopt);
    // When nothing is booted any more, the remembered UDID is dropped as well, so later commands
    // cannot go to a simulator that has shut down.
    EXPECT_EQ(bridge.showDefaults(), "Session defaults:\n  (none set)");
}

TEST_F(SimctlTest, ResolveUdidAnswersNothingForUnexpectedListings) {
    struct Case {
        const char* name;
        Reply reply;
    };
    // Two replies do contain kUdid in a sound listing: one follows a line of warning, the other
    // has a 600-level array inserted just after its opening brace. Both must be refused whole
    // instead of being searched for the usable part.
    const Case kCases[] = {
        {"no simulator booted", {.output = R"({"devices":{"iOS-17":[]}})"}},
        {"a warning mixed into the JSON", {.output = "warning: stale runtime\n" + bootedList({kUdid})}},
        {"devices is not an object", {.output = R"({"devices":[]})"}},
        {"nested too deep", {.output = bootedList({kUdid}).insert(1, R"("x":)" + tessik::testing::nestedArrays(600) + ",")}},
        {"first device without a text udid", {.output = R"({"devices":{"iOS-17":[{"udid":7},{"udid":"x"}]}})"}},
        {"a udid that is no UDID", {.output = R"j({"devices":{"iOS-17":[{"udid":"$(reboot)"}]}})j"}},
        {"simctl timed out", {.timedOut = true}},
        {"xcrun missing", {.failsToStart = true}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        runner.requests.clear();
        runner.on("xcrun simctl list", c.reply);
        EXPECT_EQ(bridge.resolveUDID(), std::nullopt);
        // The second call comes with no advance of the clock. A found UDID would be reused here,
        // but a failure must not be remembered, or a simulator booted right afterwards would be
        // missed.
        EXPECT_EQ(bridge.resolveUDID(), std::nullopt);
        EXPECT_EQ(runner.requests.size(), 2u) << "asks again next time";
    }
}

// A UDID set as a default is taken as it is, without the recheck that applies to one the bridge
// found itself.
TEST_F(SimctlTest, AStoredSimulatorIsUsedWithoutAsking) {
    useSimulator();
    EXPECT_EQ(bridge.resolveUDID(), kUdid);
    EXPECT_TRUE(runner.requests.empty());
}

TEST_F(SimctlTest, LaunchStopAndBootRunTheirCommands) {
    struct Case {
        const char* name;
        const char* defaults;
        // Takes the bridge as a parameter because each case gets its own, built only after the
        // table.
        std::function<std::string(SimulatorBridge&)> call;
        std::string command;  // empty: nothing may run
        Reply reply;
        std::string answer;
    };
    // Text printed by simctl becomes the answer with its final line break removed, also when the
    // exit status is not 0. A timeout leaves no text, so launch and boot answer with a fixed
    // sentence. When no simulator is given or stored, the word "booted" goes to simctl in place of
    // a UDID.
    const Case kCases[] = {
        {"launch without any bundle", "{}", [](auto& b) { return b.launchApp({}, {}, ProbeInjection::Without).text; }, "", {},
         "Error: no bundleId set. Call session_set_defaults first."},
        {"launch the stored bundle on the booted simulator", R"({"bundleId":"com.example.shop"})",
         [](auto& b) { return b.launchApp({}, {}, ProbeInjection::Without).text; }, "xcrun simctl launch booted com.example.shop",
         {.output = "com.example.shop: 4242\n"}, "com.example.shop: 4242"},
        {"launch: arguments win over the defaults",
         R"({"bundleId":"com.example.shop","simulatorId":"11111111-2222-3333-4444-555555555555"})",
         [](auto& b) { return b.launchApp("com.example.other", kOtherUdid, ProbeInjection::Without).text; },
         std::string("xcrun simctl launch ") + kOtherUdid + " com.example.other", {.output = "com.example.other: 7"},
         "com.example.other: 7"},
        {"launch: simctl's error is the answer", R"({"bundleId":"com.example.shop"})",
         [](auto& b) { return b.launchApp({}, {}, ProbeInjection::Without).text; }, "xcrun simctl launch booted com.example.shop",
         {.exitStatus = 149, .error = "An error was encountered processing the command (code=149)"},
         "An error was encountered processing the command (code=149)"},
        {"launch timed out", R"({"bundleId":"com.example.shop"})",
         [](auto& b) { return b.launchApp({}, {}, ProbeInjection::Without).text; }, "xcrun simctl launch booted com.example.shop",
         {.timedOut = true}, "Failed to launch app"},
        {"launch with a malformed UDID", R"({"bundleId":"com.example.shop"})",
         [](auto& b) { return b.launchApp({}, "not-a-udid", ProbeInjection::Without).text; }, "", {}, "Error: invalid simulatorId"},
        {"launch with a malformed bundle", "{}",
         [](auto& b) { return b.launchApp("com.example.shop;reboot", {}, ProbeInjection::Without).text; }, "", {},
         "Error: invalid bundleId"},
        {"stop without any bundle", "{}", [](auto& b) { return b.stopApp({}, {}); }, "", {}, "Error: no bundleId"},
        // Mended: a stop that succeeded answered the empty text.
        {"stop says what it stopped", R"({"bundleId":"com.example.shop","simulatorId":"11111111-2222-3333-4444-555555555555"})",
         [](auto& b) { return b.stopApp({}, {}); }, std::string("xcrun simctl terminate ") + kUdid + " com.example.shop", {},
         "Stopped com.example.shop"},
        {"stop of an app that does not run", R"({"bundleId":"com.example.shop"})", [](auto& b) { return b.stopApp({}, {}); },
         "xcrun simctl terminate booted com.example.shop",
         {.exitStatus = 3, .error = "found nothing to terminate\n"}, "found nothing to terminate"},
        {"boot an already booted simulator", "{}", [](auto& b) { return b.bootSimulator(kUdid); },
         std::string("xcrun simctl boot ") + kUdid,
         {.exitStatus = 149, .error = "Unable to boot device in current state: Booted\n"},
         "Unable to boot device in current state: Booted"},
        {"boot timed out", "{}", [](auto& b) { return b.bootSimulator({}); }, "xcrun simctl boot booted", {.timedOut = true},
         "Failed to boot simulator"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // A new runner and bridge for each case keep the defaults, replies and request counts of
        // one case out of the next.
        FakeRunner fresh;
        if (!c.command.empty()) fresh.on(c.command, c.reply);
        SimulatorBridge sim(fresh, android, clock, settingsIn(dir));
        sim.setDefaults(json::Json::parse(c.defaults));
        EXPECT_EQ(c.call(sim), c.answer);
        if (c.command.empty()) {
            // Missing or malformed identifiers must be caught before a process starts, so an error
            // text alone is not enough.
            EXPECT_TRUE(fresh.requests.empty());
        } else {
            // Exactly one request also shows that using "booted" does not cause a device listing
            // first. The check is an ASSERT because the next lines read element 0.
            ASSERT_EQ(fresh.requests.size(), 1u);
            EXPECT_EQ(fresh.commands()[0], c.command);
            // simctl hands variables that start with SIMCTL_CHILD_ to the launched app without
            // that prefix, so this name must be missing when no probe is wanted.
            EXPECT_FALSE(fresh.requests[0].environment.contains("SIMCTL_CHILD_DYLD_INSERT_LIBRARIES"));
        }
    }
}

// The content of the file decides, along with how the run ended: an empty or non-PNG file fails
// although the command succeeded, and a complete PNG fails if the command timed out.
TEST_F(SimctlTest, ScreenshotAnswersOnlyARealPng) {
    struct Case {
        const char* name;
        std::optional<std::string> fileContent;  // none: no file written
        Reply reply;
        std::string answer;
    };
    // The answer counts the raw bytes of the image, 300 here, not the 400 characters of its base64
    // form.
    const auto png = pngBytes(300);
    const Case kCases[] = {
        {"a PNG", png, {}, "Screenshot captured (300 bytes)"},
        {"an empty file", std::string(), {}, "Screenshot failed"},
        {"not a PNG", std::string("Error: device not booted"), {}, "Screenshot failed"},
        {"no file", std::nullopt, {.exitStatus = 1, .output = "error"}, "Screenshot failed"},
        {"timed out", png, {.timedOut = true}, "Screenshot failed"},
    };
    useSimulator();
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        runner.requests.clear();
        Reply reply = c.reply;
        // Plays simctl's part by writing to the path in the last argument while the command
        // "runs", so the bridge finds the file when the call returns.
        reply.effect = [&c](const ProcessRequest& request) {
            if (c.fileContent) writeFile(request.arguments.back(), *c.fileContent);
        };
        runner.on("xcrun simctl io", reply);
        auto shot = bridge.screenshot();
        EXPECT_EQ(shot.text, c.answer);
        EXPECT_EQ(shot.pngBase64.has_value(), c.answer != "Screenshot failed");
        if (shot.pngBase64) {
            EXPECT_EQ(shot.pngBase64, base64Encode(png));
        }

        ASSERT_EQ(runner.requests.size(), 1u);
        const auto& arguments = runner.requests[0].arguments;
        std::filesystem::path file = arguments.back();
        // The path is left out of the comparison because the bridge picks a new one for each shot;
        // its folder and prefix are checked separately below.
        EXPECT_EQ(std::vector<std::string>(arguments.begin(), arguments.end() - 1),
                  (std::vector<std::string>{"xcrun", "simctl", "io", kUdid, "screenshot"}));
        EXPECT_EQ(file.parent_path(), tmp());
        EXPECT_TRUE(file.filename().string().starts_with("tessik_screenshot_"));
        // This holds for the failed and timed-out cases too, so cleaning up must not depend on a
        // good image.
        EXPECT_FALSE(std::filesystem::exists(file)) << "the file is removed";
    }
}

// The clock is not advanced between the two calls, so a file name made from its time alone would
// repeat.
TEST_F(SimctlTest, ScreenshotsUseAFileEach) {
    useSimulator();
    bridge.screenshot();
    bridge.screenshot();
    ASSERT_EQ(runner.requests.size(), 2u);
    EXPECT_NE(runner.requests[0].arguments.back(), runner.requests[1].arguments.back());
}

class ProbeStagingTest : public BridgeTest {
protected:
    std::filesystem::path staged() const { return tmp() / "TessikProbe.dylib"; }
    std::string launch() { return bridge.launchApp("com.example.shop", {}, ProbeInjection::With).text; }
    // Reads the last recorded request, which is the launch because signing comes before it. Call
    // it only after launch(), since back() needs at least one request.
    std::optional<std::string> injected() const {
        auto& environment = runner.requests.back().environment;
        auto it = environment.find("SIMCTL_CHILD_DYLD_INSERT_LIBRARIES");
        // The environment's values are themselves optional, so a name without a value and a name
        // that is absent both come out as nullopt.
        return it == environment.end() ? std::nullopt : it->second;
    }
};

// Files from earlier cases stay in place, so in the last case all four sources exist and the one
// beside the resources must win. A copy is already staged from the second case on, and it must be
// replaced, not reused.
TEST_F(ProbeStagingTest, TheBundledProbeIsCopiedFreshSignedAndInserted) {
    struct Case {
        const char* name;
        std::filesystem::path source;
    };
    const Case kCases[] = {
        // From the last place looked at to the first, so each new one takes precedence.
        {"installed under the home folder", "home/.varnel/bin/TessikProbe.dylib"},
        {"bundled one folder up", "Bundled/TessikProbe.dylib"},
        {"bundled beside the server", "bin/Bundled/TessikProbe.dylib"},
        {"beside the app's resources", "bin/../Resources/Bundled/TessikProbe.dylib"},
    };
    runner.on("xcrun simctl launch", {.output = "com.example.shop: 99\n"});
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        runner.requests.clear();
        // The text names its case, so the staged copy shows which source it came from.
        std::string content = std::string("probe from ") + c.name;
        writeFile(dir.path() / c.source, content);

        EXPECT_EQ(launch(), "com.example.shop: 99");
        EXPECT_EQ(readFile(staged()), content);
        // The order matters: the copy has to be signed before the app starts and loads it. "--sign
        // -" makes an ad-hoc signature, which needs no certificate.
        EXPECT_EQ(runner.commands(), (std::vector<std::string>{"codesign --force --sign - " + staged().string(),
                                                               "xcrun simctl launch booted com.example.shop"}));
        EXPECT_EQ(injected(), staged().string());
    }
}

TEST_F(ProbeStagingTest, StagingNeverWritesThroughALink) {
    writeFile(dir.path() / "bin/Bundled/TessikProbe.dylib", "probe");
    writeFile(dir.path() / "victim", "precious");
    // Opening the staged path for writing would follow this link and put "probe" over "precious".
    // The link itself has to be replaced by a regular file.
    std::filesystem::create_symlink(dir.path() / "victim", staged());

    launch();
    EXPECT_EQ(readFile(dir.path() / "victim"), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(staged()));
    EXPECT_EQ(readFile(staged()), "probe");
    EXPECT_EQ(injected(), staged().string());
}

// With no bundled source, a file already at the staged path may serve, but only a regular one that
// belongs to this user and that others cannot write. Otherwise the launch still goes ahead without
// the probe, and the reason follows on a second line.
TEST_F(ProbeStagingTest, WithoutABundledProbeOnlyASafeEarlierCopyIsUsed) {
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> prepare;
        bool used;
        // May hold %s for the staged path, which is filled in inside the loop.
        std::string answer;
    };
    const Case kCases[] = {
        {"nothing staged", [](auto&) {}, false, "com.example.shop: 99\nLaunched without TessikProbe: TessikProbe.dylib not found"},
        {"an earlier copy of ours", [](auto& path) { writeFile(path, "earlier"); }, true, "com.example.shop: 99"},
        {"a link in its place",
         [](auto& path) { std::filesystem::create_symlink("/bin/sh", path); }, false,
         "com.example.shop: 99\nLaunched without TessikProbe: %s is not a regular file of this user"},
        {"a copy anybody may write",
         [](auto& path) {
             // The mode is set after writing because the umask applies at creation: with 022, a
             // file asked for as 0666 would end up as 0644 and not be writable by others.
             writeFile(path, "earlier");
             ::chmod(path.c_str(), 0666);
         },
         false, "com.example.shop: 99\nLaunched without TessikProbe: %s is not a regular file of this user"},
        {"a folder in its place", [](auto& path) { std::filesystem::create_directory(path); }, false,
         "com.example.shop: 99\nLaunched without TessikProbe: %s is not a regular file of this user"},
    };
    runner.on("xcrun simctl launch", {.output = "com.example.shop: 99\n"});
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Whatever the last case left would count as an earlier copy. For a link, remove_all
        // deletes the link and not its target, so /bin/sh is not touched.
        std::filesystem::remove_all(staged());
        c.prepare(staged());
        auto expected = c.answer;
        if (auto at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, staged().string());
        EXPECT_EQ(launch(), expected);
        EXPECT_EQ(injected(), c.used ? std::optional(staged().string()) : std::nullopt);
    }
}

// Mended fault: a bundled probe that could not be copied into the private folder (here one
// not made) was reported as "TessikProbe.dylib not found"; the answer now names the cause.
TEST_F(ProbeStagingTest, ABundledProbeThatCannotBeStagedSaysWhy) {
    writeFile(dir.path() / "bin/Bundled/TessikProbe.dylib", "probe");
    // The source exists but its destination folder does not, so the copy fails with the system's
    // "No such file or directory". staged() only joins names, so it can still be used afterwards.
    std::filesystem::remove_all(tmp());
    runner.on("xcrun simctl launch", {.output = "com.example.shop: 99\n"});
    // A failed staging does not fail the launch: simctl's own line comes first and the cause
    // follows it.
    EXPECT_EQ(launch(), "com.example.shop: 99\nLaunched without TessikProbe: TessikProbe.dylib could not be staged: "
                        "cannot create " + staged().string() + ": No such file or directory");
    EXPECT_EQ(injected(), std::nullopt);
}

TEST_F(ProbeStagingTest, ALaunchWithoutTheProbeStagesNothing) {
    writeFile(dir.path() / "bin/Bundled/TessikProbe.dylib", "probe");
    bridge.launchApp("com.example.shop", {}, ProbeInjection::Without);
    EXPECT_FALSE(std::filesystem::exists(staged()));
    // The exact list also shows that codesign was not run, even though a bundled probe was there
    // to stage.
    EXPECT_EQ(runner.commands(), std::vector<std::string>{"xcrun simctl launch booted com.example.shop"});
}

}  // namespace
}  // namespace tessik::bridges::testing
