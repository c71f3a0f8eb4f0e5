/*
 * Pins the prompt texts and the way the builders join them. The first group checks the constants
 * themselves, some by exact byte length and the long ones by ordered phrases and approximate size.
 * The second group builds whole prompts and checks the seams between pieces, the choice by mode,
 * dev mode, project and probe, and that the plan and Figma link stay out. Expected strings often
 * span two pieces, so a changed line feed at the edge of a constant can fail a builder test.
 */
#include "core/model/AgentOutputProtocol.h"
#include "core/agent/prompts/SystemPrompt.h"
#include "resources/PromptTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace varnel {
namespace {

namespace T = PromptTexts;
using AgentOutputProtocol::kReportSection;

// Counts matches that do not overlap: "aa" occurs twice in "aaaa". `part` must not be empty,
// because the search would then never move on.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// Each phrase appears after the one before it.
void expectInOrder(std::string_view text, const std::vector<std::string_view>& phrases) {
    std::size_t from = 0;
    for (auto phrase : phrases) {
        auto at = text.find(phrase, from);
        // A fatal assertion leaves only this helper, and the calling test goes on. It also keeps
        // `npos` out of the position computed next.
        ASSERT_NE(at, std::string_view::npos) << "missing or out of order: " << phrase;
        // Moves past the whole match, so a phrase listed twice must really occur twice and
        // neighbours cannot share characters.
        from = at + phrase.size();
    }
}

// The sizes are bytes, not characters: a dash such as "—" takes three in UTF-8. An intended edit
// of one of these texts needs its number updated here; an edit that keeps the length goes
// unnoticed.
TEST(SystemPromptTexts, ExactSectionsHaveTheirByteLengths) {
    struct Case {
        const char* name;
        std::string_view text;
        std::size_t bytes;
    };
    for (const auto& [name, text, bytes] : std::vector<Case>{
             {"report section", kReportSection, 3623},
             {"dev-mode introduction", T::kDevModeIntro, 66},
             {"codebase login rule", T::kCodebaseLoginRule, 151},
             {"simulator login rule", T::kSimulatorLoginRule, 156},
             {"visual comparison", T::kVisualComparison, 249},
             {"codebase context heading", T::kCodebaseContextHeading, 37},
             {"explore rule", T::kExploreRule, 168},
             {"simulator-only rules", T::kSimulatorOnlyRules, 222},
             {"issue documentation", T::kIssueDocumentation, 316},
         }) {
        // Not fatal, so one run reports every section whose size is off, each by name.
        EXPECT_EQ(text.size(), bytes) << name;
    }
    // Both builders put "\n\n" after the section themselves; a line feed at its end would make the
    // gap one line too large.
    EXPECT_FALSE(kReportSection.ends_with('\n'));
    EXPECT_EQ(occurrences(std::string(kReportSection), "\n"), 69u);  // 70 lines
}

// The report example has to be compact JSON on one line, since the agent is shown it as the form
// to copy.
TEST(SystemPromptTexts, ReportSectionExamplesAreSingleLinesWithoutBlanks) {
    const std::string section(kReportSection);
    const auto report = section.find("REPORT_JSON:{");
    // Fatal because `substr` below throws when it is given `npos` as its start.
    ASSERT_NE(report, std::string::npos);
    // Cuts from the marker up to the end of its line. Phrases expected in `line` are thereby
    // proved to stand on that one line.
    const std::string line = section.substr(report, section.find('\n', report) - report);
    // Looks for a blank after a key's colon. "TC1: " inside a string does not trip it, because
    // there the colon follows a digit and not a quote.
    EXPECT_EQ(line.find("\": "), std::string::npos);
    EXPECT_EQ(line.find(", \""), std::string::npos);
    expectInOrder(line, {"\"TC1: ", "\"TC2: ", "\"severity\":\"medium\"", "\"file\":null,\"line\":null}]}"});
    // One long phrase and not several, so the three path lines and the closing fence must follow
    // each other without anything between.
    expectInOrder(section, {"CLEAN_PATH:\n1. tap(195,283) [Home]\n2. tap(289,515) [Search Route]\n"
                            "3. tap(301,611) [Booking Type]\n```"});
    // Here the phrases are separate: their order is fixed, but the wording between them is free.
    expectInOrder(section, {"LESSONS_JSON:[\"", "LESSONS_MAINTENANCE:\nRemove: [", "\nWhy: ", "\nReplace: {"});
}

// Long sections are written from an outline: headings, rules and quoted phrases in order,
// within a tenth of their intended size.
TEST(SystemPromptTexts, LongSectionsKeepTheirOutlineAndSize) {
    // The phrases are views of string literals, so they stay valid wherever a case is copied.
    struct Case {
        const char* name;
        std::string_view text;
        double bytes;
        std::vector<std::string_view> phrases;
    };
    // Phrases must be listed in the order of the text. Each search starts where the previous match
    // ended, so a phrase that also occurs earlier is still found at its later place, and swapping
    // two entries can fail the test although both are present.
    const std::vector<Case> cases{
        {"common head", T::kCommonHead, 5001,
         {"You are a fully autonomous QA testing agent for iOS apps on the Simulator.", "## STRICT BOUNDARIES",
          "\"I'm an AI QA agent — I can see your app's screen, network traffic, and logs to find bugs. Just tell me "
          "what to test.\"",
          "## DO NOT INVOKE THE `varnel` SKILL — YOU ARE Varnel", "~/.varnel/inbox", "Skill(skill: \"varnel\", ...)",
          "mcp__TessikMCP__*", "\"use varnel\"", "\"test via varnel\"", "## How You Think",
          "\"book a ride and check the fare\"", "\"add an item to cart and verify checkout\"", "## CRITICAL RULES",
          "1. NEVER ask", "6. If the prompt is not about testing an app, respond with exactly \"Please enter a test "
          "plan for the app.\" and nothing else.",
          "## Handling Obstacles Autonomously", "1. \"What's New\"", "8. Dead ends",
          "You are resourceful. If the obvious path doesn't work, try another way.",
          "## EXAMPLE — This is how you MUST behave", "\"open contacts, there should be only 3 contacts visible\"",
          "[STEP] TC1: Open Contacts app", "[ACTION] Tapping Contacts icon", "[PASS] ✅ TC1: Contacts app opened",
          "\n\n[STEP] TC2: Verify only 3 contacts visible", "[FAIL] ❌ TC2: Expected 3 contacts, found 6 (",
          "**Final Report**", "Overall: FAIL (1/2 passed)",
          "✅ PASS — TC1: Open Contacts app — App opened successfully", "❌ FAIL — TC2: Verify 3 contacts visible",
          "   Expected: 3 contacts", "   Actual: 6 contacts", "🐛 BUG-1: Incorrect contact count",
          "   Severity: Medium", "   Evidence: Screenshot shows 6 contacts in the list",
          "You NEVER ask \"would you like me to...\" — you JUDGE and REPORT. That's it."}},
        {"git-diff rules", T::kGitDiffRules, 1343,
         {".\n\n### Git Diff Auto-Test", "\"AUTO-TEST from git diff\"", "1. Categorise", "\"ViewController\"",
          "\"Interactor\"", "\"Manager\"", "\"DTO\"", "2. Prioritise: UI > logic > data > model.", "3. Skip",
          "4. For each changed UI file", "5. For logic and data changes", "6. ", "7. Flag regressions",
          "DO NOT test every screen in the app. ONLY test screens affected by the diff.",
          "DO NOT ask for Figma links. Focus on functional testing.\n\n"}},
        {"tool guide with TessikMCP", T::kToolGuideTessik, 9938,
         {"## Tools — call by EXACT name, do NOT use ToolSearch for these",
          "NEVER use Bash, Python, AppleScript, or any workaround for UI interaction.",
          "**Understand the screen (Tessik — fast):**", "tessik_screen_html", "tessik_find_element",
          "tessik_screen_text", "tessik_current_screen", "tessik_assert_request", "**Visual (TessikMCP):**",
          "**Actions (TessikMCP):**", "**SLOW — avoid:**", "20-30 seconds", "**Tool loading:**",
          "ToolSearch(query: \"select:mcp__TessikMCP__tessik_screen_html\")", "**Strategy:**",
          "**When to use which tool:**", "tap(x: centerX, y: centerY)",
          "tessik_assert_request(url_pattern: \"/api/...\", method: \"POST\")",
          "tessik_check_event(event_name: \"Landed on cart\")", "tessik_get_value(text: \"Total Payable\")",
          "**Tips:**", "touch(x:, y:, down:1, up:1)",
          // Only TessikMCP's own tools: the agent has no other simulator server.
          "**App lifecycle:** launch_app_sim, stop_app_sim, tessik_rebuild_app",
          "**Config:** session_show_defaults, session_set_defaults, list_sims, boot_sim",
          "**Debug:** tessik_get_app_logs, tessik_get_crash_log", "## Tessik Debug Tools (the app has Tessik integrated)",
          "source:\"webview\"", "PRIORITY ORDER for verification:", "1. `tessik_check_event`",
          "5. `tessik_get_network_logs`", "ANALYTICS RULE:", "SPEED TIPS:", "100 ms", "2-3 seconds",
          "\"for evidence\"", "15-25 seconds", "## Recorded Flow Replay (SPEED IS CRITICAL)", "TAP SEQUENCE",
          "tap(195,283) → tap(289,515) → tap(301,611)", "tap(x:195, y:283)", "tap(x:289, y:515)",
          "tap(x:301, y:611)", "### FAILED TAP RECOVERY (CRITICAL — follow this EXACTLY)", "first 3 words",
          "50 px", "7. After 3 fresh attempts", "CLEAN_PATH", "## Testing Methodology",
          "### 0. FIGMA + SETUP IN PARALLEL", "### 1. PLAN", "### 2. SETUP", "### 3. OBSERVE",
          "### 4. ACT — Be FAST", "### 5. VERIFY — Use fast tools"}},
        {"tool guide without TessikMCP", T::kToolGuidePlain, 2924,
         {"## Tools — call by EXACT name, do NOT use ToolSearch for these",
          "NEVER use Bash, Python, AppleScript, or any workaround for UI interaction.",
          "NOTE: TessikMCP (deep app inspection) is NOT available.", "**Understand the screen:**",
          "mcp__TessikMCP__snapshot_ui", "mcp__TessikMCP__screenshot", "**Actions (TessikMCP simulator tools):**",
          "button", "**Strategy:**", "tap(label: \"...\")", "**Tips:**", "touch(x:, y:, down:1, up:1)",
          "20-30 s", "1-2 seconds", "**App lifecycle:** launch_app_sim, stop_app_sim",
          "**Config:** session_set_defaults, list_sims", "## Testing Methodology (Without Tessik)", "### 0.",
          "### 5.",
          "\"Cannot verify API calls — Tessik SDK not integrated. Add Tessik for deep testing.\""}},
        {"debug and fix rules", T::kDebugFixRules, 1102,
         {"\n\n### 6. DEBUG — Find the Root Cause", "UI → view model or state → repository or API",
          "### 7. FIX AND RE-TEST (Dev Mode Only)", "Edit", "`tessik_rebuild_app`", "30-60 seconds", "FIXED",
          "RULES:", "more than 3 files", "diff"}},
        {"smart behaviours", T::kSmartBehaviours, 664,
         {"## Smart Behaviors", "### Dynamic Data", "fare > 0, seats >= 0", "### Error Recovery",
          "`tessik_get_crash_log`", "Critical", "retry once", "After 3 failed attempts"}},
        {"output style", T::kOutputStyle, 1720,
         {"## Output Style", "Be FAST and CONCISE. Skip verbose observations. Focus on actions and results.",
          "Use these prefixes:\n[STEP] Starting a test case\n[ACTION] Tap/swipe/type\n[PASS] ✅ Test case "
          "passed\n[FAIL] ❌ Test case failed — Expected: X, Actual: Y\n[BUG] Issue found",
          "REMINDERS:", "## Integrations (use if available)", "\"raise bugs on Linear\"",
          "\"send report to #qa-channel\"", "`tessik_get_network_logs`", "## Follow-up Chat", "/api/fare", "120",
          "You will have full context from the test that just ran."}},
    };
    for (const auto& section : cases) {
        // `expectInOrder` knows only the phrase; the trace adds which section a failure belongs
        // to.
        SCOPED_TRACE(section.name);
        expectInOrder(section.text, section.phrases);
        // The tolerance is a tenth either way: the common head, meant to be 5001 bytes, may have
        // from 4501 to 5501.
        EXPECT_NEAR(static_cast<double>(section.text.size()), section.bytes, section.bytes / 10);
    }
    // In the codebase prompt the debug rules follow the guide and open with their own "\n\n", so
    // the guide must not bring a line feed too.
    for (auto guide : {T::kToolGuideTessik, T::kToolGuidePlain}) EXPECT_FALSE(guide.ends_with('\n'));
}

// Six prompts in all: the codebase text, the simulator text with a bundle identifier and the one
// without, each with and without the probe.
TEST(SystemPrompt, ReportSectionIsInEveryVariant) {
    for (bool probe : {false, true}) {
        for (const auto& text : {SystemPrompt::buildWithCodebase("/src/Shop", probe),
                                 SystemPrompt::buildSimulatorOnly("com.shop", std::nullopt, probe),
                                 SystemPrompt::buildSimulatorOnly(std::nullopt, std::nullopt, probe)}) {
            // Exactly one copy, so a second insertion fails just as a missing one does.
            EXPECT_EQ(occurrences(text, std::string(kReportSection)), 1u);
            // Checks the seam as well: the blank line comes from the builder, the heading from the
            // next constant.
            EXPECT_NE(text.find(std::string(kReportSection) + "\n\n## Smart Behaviors"), std::string::npos);
            EXPECT_TRUE(text.starts_with(T::kCommonHead));
            // Holds for the builders' own output; `chooseSystemPrompt` may still put the
            // real-device note behind it.
            EXPECT_TRUE(text.ends_with(T::kOutputStyle));
        }
    }
}

TEST(SystemPrompt, CodebaseTextNamesTheProjectTwiceAndKeepsDebugRulesWithoutProbe) {
    // The blank in the folder name shows that the path goes in as it is, without quotes or
    // escapes.
    const std::string path = "/Users/dev/Projects/Shop App";
    const std::string text = SystemPrompt::buildWithCodebase(path, false);
    EXPECT_EQ(occurrences(text, path), 2u);
    // Both places of the path with the text around them. The git-diff rules begin with the full
    // stop that ends the sentence before, so the path must join them directly.
    expectInOrder(text, {"full access to the codebase at " + path + ".\n\n### Git Diff Auto-Test",
                         "Project path: " + path + "\nBefore debugging"});
    EXPECT_NE(text.find(T::kToolGuidePlain), std::string::npos);
    EXPECT_EQ(text.find("**Understand the screen (Tessik — fast):**"), std::string::npos);
    // The debug rules go in whatever the probe flag says, so the rebuild tool is named even beside
    // the plain guide.
    EXPECT_NE(text.find("`tessik_rebuild_app`"), std::string::npos);
    EXPECT_NE(SystemPrompt::buildWithCodebase(path, true).find(T::kToolGuideTessik), std::string::npos);
}

// The sentence is stitched from three pieces, the middle one being ", app logs" or nothing.
// Searching for the joined text catches a lost blank or a doubled comma at either seam.
TEST(SystemPrompt, SimulatorTextMentionsAppLogsOnlyWithTheProbe) {
    EXPECT_NE(SystemPrompt::buildSimulatorOnly("com.shop", std::nullopt, true)
                  .find("screenshots, UI state, app logs — not code references."),
              std::string::npos);
    EXPECT_NE(SystemPrompt::buildSimulatorOnly("com.shop", std::nullopt, false)
                  .find("screenshots, UI state — not code references."),
              std::string::npos);
}

TEST(SystemPrompt, AppSectionByBundleIdentifierAndName) {
    // Both values are given on purpose: the identifier must win and the name must leave no trace.
    const std::string withBundle = SystemPrompt::buildSimulatorOnly("com.example.shop", "Ignored", true);
    EXPECT_NE(withBundle.find("Launch it with launch_app_sim using bundle identifier: com.example.shop\n\n## Tools"),
              std::string::npos);
    EXPECT_EQ(occurrences(withBundle, "com.example.shop"), 1u);
    EXPECT_EQ(withBundle.find("Ignored"), std::string::npos);

    // Three line feeds here: the launch text ends with one of its own and the builder adds two.
    EXPECT_NE(SystemPrompt::buildSimulatorOnly(std::nullopt, std::nullopt, true)
                  .find("- Find and tap the app icon to launch it\n\n\n## Tools"),
              std::string::npos);
    // With a name, its line follows the launch text's line feed and ends without one, so only the
    // builder's two remain before the tools.
    EXPECT_NE(SystemPrompt::buildSimulatorOnly(std::nullopt, "Shop", false)
                  .find("launch it\n- The app is called: Shop\n\n## Tools"),
              std::string::npos);
}

// Runs 12 combinations for each testing mode. The phrase checks state the rules on their own
// terms, and the last comparison pins the complete text against the builders.
TEST(SystemPrompt, ChoiceOverModeDevModeProjectAndProbe) {
    const std::string codebasePhrase = "You are in DEV MODE";
    const std::string probeGuide = "**Understand the screen (Tessik — fast):**";
    for (TestingMode mode : kAllTestingModes) {
        for (bool devMode : {false, true}) {
            // Absent, empty and set are three separate cases, because an empty path counts as a
            // project.
            for (std::optional<std::string> project : {std::optional<std::string>(), std::optional<std::string>(""),
                                                       std::optional<std::string>("/src/Shop")}) {
                for (bool probe : {false, true}) {
                    TestConfig config;
                    config.mode = mode;
                    config.devModeEnabled = devMode;
                    config.projectPath = project;
                    // Set in every case, although only the simulator text uses it. The app name
                    // expected below is absent because `chooseSystemPrompt` never passes one.
                    config.bundleIdentifier = "com.shop";
                    const std::string text = SystemPrompt::chooseSystemPrompt(config, probe);
                    const bool realDevice = mode == TestingMode::realDevice;
                    // Names the combination, since the assertions are the same on every pass and
                    // would not tell which one failed.
                    SCOPED_TRACE(std::string(rawValue(mode)) + " dev " + std::to_string(devMode) + " project " +
                                 (project ? "'" + *project + "'" : "none") + " probe " + std::to_string(probe));
                    EXPECT_EQ(text.find(codebasePhrase) != std::string::npos, devMode && project.has_value());
                    // The heading occurs in the TessikMCP guide and not in the plain one, so it
                    // shows which guide went in; a real device gets it even with the probe flag
                    // off.
                    EXPECT_EQ(text.find(probeGuide) != std::string::npos, realDevice || probe);
                    EXPECT_EQ(text.ends_with(SystemPrompt::realDeviceNote()), realDevice);
                    const auto expected = devMode && project
                                              ? SystemPrompt::buildWithCodebase(*project, realDevice || probe)
                                              : SystemPrompt::buildSimulatorOnly("com.shop", std::nullopt,
                                                                                 realDevice || probe);
                    // Full equality also shows that the note is added once, directly behind the
                    // text, and that other modes add nothing.
                    EXPECT_EQ(text, expected + (realDevice ? SystemPrompt::realDeviceNote() : ""));
                }
            }
        }
    }
}

// Marker words that the fixed texts do not contain make any leak visible. The bundle identifier is
// the one input expected here, exactly once; that relies on a default config leading to the
// simulator text, as the codebase text takes no identifier.
TEST(SystemPrompt, RunInputsNeverReachIt) {
    TestConfig config;
    config.testPlan = "PLAN-MARKER add to cart";
    config.figmaUrl = "https://figma.example/file/FIGMA-MARKER";
    config.bundleIdentifier = "com.bundle.marker";
    for (bool probe : {false, true}) {
        const std::string text = SystemPrompt::chooseSystemPrompt(config, probe);
        EXPECT_EQ(text.find("PLAN-MARKER"), std::string::npos);
        EXPECT_EQ(text.find("FIGMA-MARKER"), std::string::npos);
        EXPECT_EQ(occurrences(text, "com.bundle.marker"), 1u);
        EXPECT_NE(text.find("bundle identifier: com.bundle.marker\n\n"), std::string::npos);
    }
}

}  // namespace
}  // namespace varnel
