// Preparing an Android run: the package, the hook with and without the command-line tool,
// the capture chain's check, and the project metadata in dev mode.

#include "DevicePreparationFixture.h"

#include "core/devices/TessikDiagnostics.h"
#include "core/library/NavPathStore.h"

namespace varnel::agent_testing {
namespace {

// Adds an adb that lists one running emulator, so a test reaches the Android steps unless it
// replaces that stub or leaves out the package.
class AndroidPreparationTest : public DevicePreparationTest {
protected:
    void SetUp() override {
        tools.installStub("adb", {{{"devices"}, false, "List of devices attached\nemulator-5554\tdevice\n"}},
                          tools.home() / "Library/Android/sdk/platform-tools");
    }
    // Passing nullopt or an empty string gives the two forms of a missing package; the default is
    // the bundle the other expectations name.
    static TestConfig androidConfig(std::optional<std::string> package = std::string(kTestBundle)) {
        TestConfig config;
        config.mode = TestingMode::android;
        config.bundleIdentifier = std::move(package);
        return config;
    }
};

// An absent package and an empty one must be refused alike, with both a feed item and an
// exception.
TEST_F(AndroidPreparationTest, WithoutAPackageTheRunEndsBeforeAnyCommand) {
    for (std::optional<std::string> package : {std::optional<std::string>(), std::optional<std::string>("")}) {
        // Items pile up across calls to prepare, so the second case would otherwise be compared
        // with the first one's items as well.
        items.clear();
        try {
            prepare(androidConfig(package));
            // Records the failure without leaving the test, so the other case still runs.
            ADD_FAILURE() << "no error";
        } catch (const AgentError& e) {
            EXPECT_EQ(e.kind(), AgentError::Kind::noPackageName);
        }
        EXPECT_EQ(items, (std::vector<Shown>{error("No package name", "Set the Android package name in Settings")}));
    }
    // The stub records its calls, so an empty list proves that the package is checked before any
    // device is looked for.
    EXPECT_TRUE(tools.calls("adb").empty());
}

// The path in androidCLI selects the section written for that tool, and the health value selects
// the closing item. The two are independent, so the next test can turn both the other way.
TEST_F(AndroidPreparationTest, HookedWithTheCommandLineTool) {
    androidCLI = "/opt/android/bin/android";
    health.tessikFullyHooked = true;
    auto run = prepare(androidConfig());
    // The capture chain is checked exactly once, for the serial that the adb stub listed.
    EXPECT_EQ(checkedSerials, std::vector<std::string>{kTestSerial});
    EXPECT_EQ(items.front(), setup("Android", "Looking for Android emulator..."));
    EXPECT_EQ(items.back(), setup("✅ Tessik SDK active", "Network logs, analytics events, API mocks available"));
    EXPECT_TRUE(run.tessikAvailable);
    // Drops the four characters of "PLAN" that prepare puts in the prompt, leaving what the
    // preparation appended.
    const std::string section = run.userPrompt.substr(4);
    EXPECT_TRUE(section.starts_with("\n*** ANDROID TESTING MODE (Android CLI) ***\nDevice: emulator-5554  |  Package: "
                                    "com.example.shop\nThe app is ALREADY RUNNING. Do NOT build/install/launch it.\n\n"
                                    "YOUR ONLY FIRST ACTION — no exceptions, no session_set_defaults, no screenshots:\n"
                                    "```bash\n/opt/android/bin/android layout --pretty\n```\n"))
        << section;
    // Samples from the middle of the section, chosen where the tool path, serial or package is
    // filled in, plus one fixed sentence.
    for (const char* expected :
         {"adb -s emulator-5554 shell input tap <centerX> <centerY>", "/opt/android/bin/android layout --diff --pretty",
          "adb -s emulator-5554 shell run-as com.example.shop ls shared_prefs/",
          "adb -s emulator-5554 logcat -d -t 500 com.example.shop", "/opt/android/bin/android docs search \"<query>\"",
          "CLI/adb is the workhorse; TessikMCP is the scalpel."}) {
        EXPECT_NE(section.find(expected), std::string::npos) << expected;
    }
    // A leftover opening mark would mean that a placeholder in the template was never replaced.
    EXPECT_EQ(section.find("${"), std::string::npos);
    EXPECT_TRUE(section.ends_with(
        "\n=== NAVIGATION PATH (output after test completes) ===\nAfter completing your test, output:\n```\n"
        "NAVIGATION_PATH:\nscreen: [ScreenA] → [ScreenB]: tap(x:NNN, y:NNN)\n```\nUse actual coordinates from `android "
        "layout`, not guesses.\n\n=== BANNED ===\n- mcp__xcodebuildmcp__* (iOS only)\n- Bash commands referencing xcrun, "
        "simctl, xcodebuild\n- ToolSearch, Skill, Read, Write, Edit, Grep, Glob\n- Building / compiling / installing "
        "APKs\n\nDo NOT output test case plans first — run `/opt/android/bin/android layout --pretty` IMMEDIATELY."));
}

TEST_F(AndroidPreparationTest, UnhookedWithoutTheToolGetsTheFallbackSection) {
    // The health value is not hooked by default, and androidCLI stays empty, so this one run
    // covers both the warning and the fallback text. The suggested fix becomes the first paragraph
    // of the warning's detail.
    health.suggestedFix = "Install Frida: pipx install frida-tools";
    auto run = prepare(androidConfig());
    EXPECT_EQ(items.back(), setup("⚠️ UI testing only — Tessik not injected",
                                  "Install Frida: pipx install frida-tools\n\nTests will still run — assertions on "
                                  "network/logs unavailable."));
    EXPECT_FALSE(run.tessikAvailable);
    const std::string fallback =
        "\n*** ANDROID TESTING MODE (TessikMCP fallback) ***\nDevice: emulator-5554  |  Package: com.example.shop\nThe "
        "app is ALREADY RUNNING. Do NOT build/install/launch it.\n\nAndroid CLI is NOT installed — using TessikMCP + adb "
        "as fallback (slower, more tokens).\n\nFIRST: Call `mcp__TessikMCP__session_set_defaults` with "
        "androidSerial=\"emulator-5554\" and bundleId=\"com.example.shop\"\nThen read the screen.";
    // Has to be fatal, because the next line cuts at a fixed offset and would throw or compare the
    // wrong text if the prompt began differently.
    ASSERT_TRUE(run.userPrompt.starts_with("PLAN" + fallback));
    const std::string rules = run.userPrompt.substr(4 + fallback.size());
    // The size is in bytes, so each long dash counts as three. With the beginning and end checked
    // below, it catches a change anywhere in between; a deliberate edit of the rules has to update
    // this number.
    EXPECT_EQ(rules.size(), 1252u);
    EXPECT_TRUE(rules.starts_with("\n=== TOOL RULES (ABSOLUTE — NO EXCEPTIONS) ===\nALLOWED for UI interaction:"));
    EXPECT_TRUE(rules.ends_with("Your FIRST action: mcp__TessikMCP__session_set_defaults + "
                                "tessik_find_element(text:\"Home\") in parallel.\nDo NOT output test plans first — read "
                                "the screen IMMEDIATELY."));

    items.clear();
    // With no fix to suggest, the detail begins with a general hint instead.
    health.suggestedFix.reset();
    prepare(androidConfig());
    EXPECT_EQ(items.back().detail,
              "Check onboarding diagnostics\n\nTests will still run — assertions on network/logs unavailable.");
}

// Without a check of its own the run asks the diagnostics, at the configured address.
TEST_F(AndroidPreparationTest, TheDiagnosticsJudgeTheCaptureChainByDefault) {
    // The local variable hides the member function, hence the explicit this. The prepare helper
    // builds its own options, so this test has to make the call itself to leave checkAndroid
    // empty.
    auto options = this->options();
    options.checkAndroid = nullptr;
    options.tessikMCPURL = "http://127.0.0.1:1";
    PreparedRun run;
    ModeDevicePreparation(options).prepare(androidConfig(), run, [this](FeedItem item) {
        items.push_back({item.type(), item.title(), item.detail().value_or("")});
    });
    // The expected text comes from the same check at the same address, so the comparison does not
    // depend on which tools the machine has.
    auto expected = TessikDiagnostics::checkAndroid(kTestSerial, "http://127.0.0.1:1").suggestedFix();
    ASSERT_TRUE(expected);
    EXPECT_EQ(items.back(), setup("⚠️ UI testing only — Tessik not injected",
                                  *expected + "\n\nTests will still run — assertions on network/logs unavailable."));
}

TEST_F(AndroidPreparationTest, DevModeAddsTheProjectMetadataCutTo1500Characters) {
    // The stub prints 1803 characters. The cut keeps 1400 + 3 + 97 = 1500 of them, which is 1503
    // bytes, so a cut by bytes would keep three fewer of the last letter.
    androidCLI = tools.installStub("android", {{{"describe"}, true, std::string(1400, 'a') + "ééé" + std::string(400, 'b')}})
                     .string();
    auto config = androidConfig();
    config.devModeEnabled = true;
    // The space in the folder name shows that the path arrives as a single argument.
    config.projectPath = (tools.home() / "my project").string();
    // Saved under the folder, bundle and platform that the preparation reads, so the stored path
    // must turn up at the end of the prompt.
    NavPathStore(tools.home() / "nav-paths").extractAndSaveFromText("NAVIGATION_PATH:\nHome → Cart", kTestBundle, "android");
    auto run = prepare(config);
    EXPECT_EQ(tools.calls("android"),
              (std::vector<std::vector<std::string>>{{"describe", "--project_dir", config.projectPath.value()}}));
    const std::string metadata = "\n\n=== PROJECT METADATA (from `android describe`) ===\n" + std::string(1400, 'a') +
                                 "ééé" + std::string(97, 'b') +
                                 "\n\nUse the APK paths above for `android run --apks <path>` if you need to reinstall.";
    // The metadata belongs directly before the navigation section, not after the whole Android
    // text.
    EXPECT_NE(run.userPrompt.find(metadata + "\n=== NAVIGATION PATH"), std::string::npos);
    EXPECT_TRUE(run.userPrompt.ends_with("\n\n" + *NavPathStore(tools.home() / "nav-paths").loadPaths(kTestBundle, "android")));
}

TEST_F(AndroidPreparationTest, AFailedPreparationAddsNoSection) {
    // Replaces the stub from SetUp with a listing that has only its header, so no device is found.
    tools.installStub("adb", {{{"devices"}, false, "List of devices attached\n"}},
                      tools.home() / "Library/Android/sdk/platform-tools");
    auto run = prepare(androidConfig());
    // Unlike a missing package, a missing emulator does not throw: prepare returns and the prompt
    // keeps only its plan.
    EXPECT_EQ(items.at(items.size() - 2), setup("Android", "No emulator found"));
    EXPECT_EQ(run.userPrompt, "PLAN");
}

}  // namespace
}  // namespace varnel::agent_testing
