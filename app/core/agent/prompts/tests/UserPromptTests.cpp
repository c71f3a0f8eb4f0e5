/*
 * Checks how a TestConfig and its recorded flow turn into the prompt text and the tool lists of a
 * run. The navigation and section tests compare rendered text from UserPromptBuilder directly. The
 * PrepareRun tests drive prepareRun with a fake device preparation and fixed lookups, which shows
 * the order of its stages: find the claude path, build the common text, let the preparation add to
 * the run, then append the shortcuts. The ToolLists tests compare whole vectors, so the order of
 * tool names counts as well as their presence.
 */
#include "core/agent/prompts/ToolLists.h"
#include "core/agent/prompts/UserPromptBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace varnel {
namespace {

using Step = RecordedFlow::FlowStep;
using Coords = Step::Coords;

// Fills only the fields that most cases vary. A case that needs text or extra sets it on the
// returned step, as the swipe and type steps below do.
Step step(std::string screen, std::string action, std::optional<std::string> label = std::nullopt,
          std::optional<Coords> coordinates = std::nullopt) {
    Step result;
    result.screen = std::move(screen);
    result.action = std::move(action);
    result.label = std::move(label);
    result.coordinates = coordinates;
    return result;
}

// Cuts out the lines between the tap heading and the blank line before the rules. Both literals
// must match the block's wording, so a change to either heading has to be made here too. When no
// step can be replayed, the two meet and the result is empty.
std::string tapSequence(const std::string& block) {
    const std::string head = "after LAST step only:\n";
    const auto from = block.find(head) + head.size();
    return block.substr(from, block.find("\n\nRULES:\n") - from);
}

// Cuts out the step listing. The search first finds the third instruction, then skips to the end
// of that line, because the screen name in it differs from case to case. The result keeps the
// newline before the first screen heading and the one that ends the last step.
std::string listing(const std::string& block) {
    const std::string head = "once you're on ";
    auto from = block.find('\n', block.find(head)) + 1;
    return block.substr(from, block.find("\nTAP SEQUENCE") - from);
}

TEST(NavigationPath, StepListingAndTapSequence) {
    // C++ leaves the conversion of NaN, infinity or an out-of-range double to an integer
    // undefined, so such values must be caught before the cast. 1e19 is finite but above the
    // largest signed 64-bit value, about 9.2e18. One bad axis discards the pair: (nan, 1) is
    // listed as (0, 0) and gets no tap.
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // Each case holds two renderings of the same steps. The listing prints every step, whereas the
    // tap sequence leaves out those it has no replay line for.
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::string listing;
        std::string taps;
    };
    // A swipe is replayed from its direction, not from a position. Having neither label nor
    // coordinates, it still shows the (0, 0) fallback in the listing. Without a direction, as in
    // the last case, it drops out of the tap sequence.
    Step swipe = step("Feed", "swipe");
    swipe.extra = tessik::json::StringMap{{"direction", "up"}};
    // This step has coordinates but is not a tap, so it stays out of the tap sequence. The tap
    // after it keeps number 3, which lets the numbers in both renderings refer to the same step.
    Step type = step("Login", "type", std::nullopt, Coords{10, 20});
    type.text = "me@shop.example";
    // A label is preferred to coordinates: "Go" at (1, 2) is tapped by label. An empty label
    // counts as present in the listing but not in the tap sequence, which falls back to the
    // coordinates. Likewise an empty screen name is shown as ? in the listing and left blank in
    // the sequence. Consecutive steps on one screen share a heading.
    const std::vector<Case> cases{
        {"screens Home, Home, Cart",
         {step("Home", "tap", "Shop"), step("Home", "tap", "Deals"), step("Cart", "tap", "Pay")},
         "\n  Screen: Home\n    1. tap → tap \"Shop\"\n    2. tap → tap \"Deals\"\n\n  Screen: Cart\n"
         "    3. tap → tap \"Pay\"\n",
         "  1. tap(label:\"Shop\", postDelay:1) [screen: Home]\n  2. tap(label:\"Deals\", postDelay:1) [screen: Home]\n"
         "  3. tap(label:\"Pay\", postDelay:1) [screen: Cart]"},
        {"swipe without label or coordinates", {swipe},
         "\n  Screen: Feed\n    1. swipe → tap the element near (0, 0) → swipe up\n", "  1. swipe(up) [screen: Feed]"},
        {"tap, type, tap keeps the numbers",
         {step("Login", "tap", std::nullopt, Coords{5, 6}), type, step("Login", "tap", "Sign in")},
         "\n  Screen: Login\n    1. tap → tap the element near (5, 6)\n"
         "    2. type → tap the element near (10, 20) → type \"me@shop.example\"\n    3. tap → tap \"Sign in\"\n",
         "  1. tap(x:5, y:6, postDelay:1) [screen: Login]\n  3. tap(label:\"Sign in\", postDelay:1) [screen: Login]"},
        {"empty label with fractional coordinates", {step("Home", "tap", "", Coords{120.9, 300.2})},
         "\n  Screen: Home\n    1. tap → tap \"\"\n", "  1. tap(x:120, y:300, postDelay:1) [screen: Home]"},
        {"negative coordinates truncate toward zero", {step("Home", "tap", std::nullopt, Coords{-0.7, -3.9})},
         "\n  Screen: Home\n    1. tap → tap the element near (0, -3)\n",
         "  1. tap(x:0, y:-3, postDelay:1) [screen: Home]"},
        // Mended: coordinates that cannot be integers count as absent instead of crashing.
        {"not-finite and out-of-range coordinates",
         {step("Home", "tap", std::nullopt, Coords{nan, 1}), step("Home", "tap", std::nullopt, Coords{1, inf}),
          step("Home", "tap", std::nullopt, Coords{-inf, 2}), step("Home", "tap", std::nullopt, Coords{1e19, 2}),
          step("Home", "tap", std::nullopt, Coords{7, 8})},
         "\n  Screen: Home\n    1. tap → tap the element near (0, 0)\n    2. tap → tap the element near (0, 0)\n"
         "    3. tap → tap the element near (0, 0)\n    4. tap → tap the element near (0, 0)\n"
         "    5. tap → tap the element near (7, 8)\n",
         "  5. tap(x:7, y:8, postDelay:1) [screen: Home]"},
        {"unnamed screen", {step("", "tap", "Go", Coords{1, 2}), step("", "tap", "Next")},
         "\n  Screen: ?\n    1. tap → tap \"Go\"\n    2. tap → tap \"Next\"\n",
         "  1. tap(label:\"Go\", postDelay:1) [screen: ]\n  2. tap(label:\"Next\", postDelay:1) [screen: ]"},
        {"swipe without direction and other actions", {step("A", "swipe"), step("A", "longPress", "X")},
         "\n  Screen: A\n    1. swipe → tap the element near (0, 0)\n    2. longPress → tap \"X\"\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both parts are cut from one rendering, so a mismatch between listing and sequence cannot
        // come from different input.
        const std::string block = UserPromptBuilder::navigationPathBlock(RecordedFlow{c.steps, {}});
        EXPECT_EQ(listing(block), c.listing);
        EXPECT_EQ(tapSequence(block), c.taps);
    }
}

TEST(NavigationPath, WholeBlock) {
    // Pins the wording around the two parts that the cases above cut out. The block starts with
    // two newlines and ends with none, so it can be appended straight to earlier text.
    const std::string block = UserPromptBuilder::navigationPathBlock(RecordedFlow{{step("Home", "tap", "Shop")}, {}});
    EXPECT_EQ(block,
              "\n\nNAVIGATION PATH (follow this exact route through the app):\n"
              "  STARTS ON: Home\n"
              "  BEFORE replaying ANY steps, you MUST:\n"
              "  1. Call tessik_current_screen to check which screen you're on\n"
              "  2. If you're NOT on \"Home\", navigate there first (e.g. tap Home tab, go back, etc.)\n"
              "  3. Only start replaying steps once you're on \"Home\"\n"
              "\n  Screen: Home\n"
              "    1. tap → tap \"Shop\"\n"
              "\nTAP SEQUENCE — execute step by step, verify with tessik_current_screen after LAST step only:\n"
              "  1. tap(label:\"Shop\", postDelay:1) [screen: Home]"
              "\n\nRULES:\n"
              "1. Execute each tap sequentially (NOT parallel — taps depend on screen transitions).\n"
              "2. Add postDelay:1 to each tap so the screen has time to transition.\n"
              "3. Do NOT call screen_html, screen_text, or find_element BETWEEN steps.\n"
              "4. After the LAST tap → call tessik_current_screen to verify you arrived.\n"
              "5. If wrong screen → THEN call tessik_screen_html and navigate manually.");
}

TEST(UserPrompt, CommonSections) {
    TestConfig config;
    config.testPlan = "Add to cart";
    EXPECT_EQ(UserPromptBuilder::commonSections(config), "Add to cart");

    // Set but empty does not mean the same for each field: empty lessons and a flow without steps
    // add nothing, while an empty knowledge base still prints its heading. Left unset, as above,
    // it prints none.
    config.lessons = "";
    config.knowledgeBase = "";
    config.recordedFlow = RecordedFlow{};
    EXPECT_EQ(UserPromptBuilder::commonSections(config), "Add to cart\n\nAPP KNOWLEDGE BASE (always applicable):\n");

    // The fields are not assigned in output order. The text must always run plan, Figma link,
    // knowledge base, playbook, lessons, available flows, navigation path.
    config.figmaUrl = "https://figma.example/f";
    config.knowledgeBase = "KB";
    config.playbook = "PB";
    config.lessons = "L1";
    // The two flows differ in their third text: an empty one leaves out the dash, while "Sign in"
    // is printed after it. The path goes in as it is, so the newline in "a\nb" starts a line
    // without indent.
    config.tessikFlows = {{{}, "Checkout", "", 3, "a\nb"}, {{}, "Login", "Sign in", 2, "x"}};
    config.recordedFlow = RecordedFlow{{step("Home", "tap", "Shop")}, {}};
    const std::string text = UserPromptBuilder::commonSections(config);
    const std::string head =
        "Add to cart\n\nFigma Design URL: https://figma.example/f"
        "\n\nAPP KNOWLEDGE BASE (always applicable):\nKB"
        "\n\nPLAYBOOK (domain knowledge for this specific test):\nPB"
        "\n\nLESSONS FROM PREVIOUS TESTS (apply these — learned from past runs):\nL1"
        "\n\nAVAILABLE RECORDED FLOWS (from Tessik):\n"
        "  - \"Checkout\" (3 steps)\n    Path: a\nb\n"
        "  - \"Login\" (2 steps) — Sign in\n    Path: x\n"
        "\nIf any of these flows match what you need to do, use its steps as your NAVIGATION PATH.\n"
        "This is MUCH faster than figuring out navigation yourself."
        "\n\nNAVIGATION PATH (follow this exact route through the app):\n";
    // Only the beginning is compared, up to the navigation heading, since WholeBlock already pins
    // the rest of that section.
    EXPECT_TRUE(text.starts_with(head)) << text;
    // Without shortcuts the heading goes too, so the result can be appended unconditionally.
    EXPECT_EQ(UserPromptBuilder::appShortcutsSection({}), "");
    EXPECT_EQ(UserPromptBuilder::appShortcutsSection({{"Maps", "com.apple.Maps"}, {"Shop", "com.shop"}}),
              "\n\nAPP SHORTCUTS:\n- \"Maps\" → bundle ID: com.apple.Maps\n- \"Shop\" → bundle ID: com.shop\n");
}

// Stands in for the testing mode's device preparation.
class FakePreparation : public DevicePreparation {
public:
    // Makes prepare report the probe as loaded. When false, prepare leaves the run's flag as it
    // finds it, which exposes the value prepareRun started with.
    bool confirmProbe = false;
    // Makes prepare throw before it changes the run.
    bool fail = false;
    // Counts failed calls as well, because it is raised before the throw.
    int calls = 0;
    void prepare(const TestConfig&, PreparedRun& run, const ItemCallback&) override {
        ++calls;
        if (fail) throw AgentError(AgentError::Kind::noUSBDevice);
        // Appends instead of assigning, because the common sections are already in the prompt at
        // this point.
        run.userPrompt += "\n\n[MODE SECTION]";
        if (confirmProbe) run.tessikAvailable = true;
    }
};

// Builds the two lookups with fixed answers, claude first and the Android CLI second; nullopt
// stands for a program that was not found. The lambdas capture by copy because they are called
// after the parameters have gone out of scope.
UserPromptBuilder::Locators locators(std::optional<std::string> claude, std::optional<std::string> androidCLI) {
    return {[claude] { return claude; }, [androidCLI] { return androidCLI; }};
}

TEST(PrepareRun, ClaudePathAndPromptOrder) {
    TestConfig config;
    config.testPlan = "Plan";
    config.appShortcuts = {{"Maps", "com.apple.Maps"}};
    FakePreparation preparation;
    // The expected prompt shows the order of the stages: the plan is there before prepare runs,
    // and the shortcuts follow after it has added its section.
    auto run = UserPromptBuilder::prepareRun(config, preparation, {}, locators("/found/claude", std::nullopt));
    EXPECT_EQ(run.claudePath, "/found/claude");
    EXPECT_EQ(run.userPrompt, "Plan\n\n[MODE SECTION]\n\nAPP SHORTCUTS:\n- \"Maps\" → bundle ID: com.apple.Maps\n");

    // A configured path is enough by itself, so a lookup that finds nothing must not fail the run.
    config.claudePath = "/configured/claude";
    EXPECT_EQ(UserPromptBuilder::prepareRun(config, preparation, {}, locators(std::nullopt, std::nullopt)).claudePath,
              "/configured/claude");

    // With neither a configured path nor a found one, prepareRun has to throw.
    config.claudePath.reset();
    // The same fake served the two runs above, so its count must start again from zero.
    preparation.calls = 0;
    try {
        UserPromptBuilder::prepareRun(config, preparation, {}, locators(std::nullopt, std::nullopt));
        // Reached only when nothing was thrown; without it, a missing exception would go
        // unnoticed.
        FAIL() << "expected claudeNotFound";
    } catch (const AgentError& error) {
        EXPECT_EQ(error.kind(), AgentError::Kind::claudeNotFound);
    }
    // The path is settled before the preparation starts, so a run that cannot launch claude never
    // gets as far as the device.
    EXPECT_EQ(preparation.calls, 0);

    // An error thrown by the preparation must leave prepareRun, not turn into a half-prepared run.
    preparation.fail = true;
    EXPECT_THROW(UserPromptBuilder::prepareRun(config, preparation, {}, locators("/c", std::nullopt)), AgentError);
}

// The probe tools are claimed when the preparation saw the probe loaded, and only then: a
// config that merely found TessikMCP on disk claims nothing.
TEST(PrepareRun, ProbeToolsAreClaimedOnlyWhenThePreparationSawTheProbe) {
    // One tool name stands for the whole group here; the Allowed test below covers the group's
    // size and place.
    auto claimsProbeTools = [](const PreparedRun& run) {
        return std::find(run.allowedTools.begin(), run.allowedTools.end(), "mcp__TessikMCP__tessik_screen_html") !=
               run.allowedTools.end();
    };
    TestConfig config;
    FakePreparation preparation;
    preparation.confirmProbe = true;
    auto raised = UserPromptBuilder::prepareRun(config, preparation, {}, locators("/c", std::nullopt));
    EXPECT_TRUE(raised.tessikAvailable);
    EXPECT_TRUE(claimsProbeTools(raised));

    // The config now says yes and the preparation stays silent. The run's flag must end up false,
    // so prepareRun may not copy it from the config. The fake is shared with the first half, which
    // is why confirmProbe has to be switched back.
    config.tessikAvailable = true;  // TessikMCP found
    preparation.confirmProbe = false;
    auto unseen = UserPromptBuilder::prepareRun(config, preparation, {}, locators("/c", std::nullopt));
    EXPECT_FALSE(unseen.tessikAvailable);
    EXPECT_FALSE(claimsProbeTools(unseen));
}

TEST(PrepareRun, AndroidCLIDecidesBash) {
    TestConfig config;
    config.mode = TestingMode::android;
    FakePreparation preparation;
    // Both outcomes run with the same config, so the lookup result is the only thing that differs.
    for (bool cli : {false, true}) {
        auto run = UserPromptBuilder::prepareRun(config, preparation, {},
                                                 locators("/c", cli ? std::optional<std::string>("/bin/android")
                                                                    : std::nullopt));
        auto has = [](const std::vector<std::string>& list, const char* tool) {
            return std::find(list.begin(), list.end(), tool) != list.end();
        };
        // Bash must be in exactly one of the two lists. Checking both catches a change that drops
        // it from each or leaves it in each.
        EXPECT_EQ(has(run.allowedTools, "Bash"), cli);
        EXPECT_EQ(has(run.disallowedTools, "Bash"), !cli);
    }
}

// Expected names in the order the function returns them. The Allowed test skips exactly these five
// to reach the probe tools, so a name added here also changes the offset and the total there.
const std::vector<std::string> kBasic{"mcp__TessikMCP__session_set_defaults", "mcp__TessikMCP__tap",
                                      "mcp__TessikMCP__swipe", "mcp__TessikMCP__type_text",
                                      "mcp__TessikMCP__touch"};
// Allowed in every mode below except on a real device, where all seven are denied by name instead.
const std::vector<std::string> kSimulator{"mcp__TessikMCP__screenshot",   "mcp__TessikMCP__launch_app_sim",
                                          "mcp__TessikMCP__stop_app_sim", "mcp__TessikMCP__list_sims",
                                          "mcp__TessikMCP__boot_sim",     "mcp__TessikMCP__snapshot_ui",
                                          "mcp__TessikMCP__button"};

// Joins the parts in the order given and removes no duplicates, so a name that the function
// returned twice would still show up as a difference.
std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(ToolLists, Allowed) {
    // A real device gets the probe tools even though the last argument, the probe flag, is false
    // here.
    const auto probe = ToolLists::allowed(TestingMode::realDevice, false, false);
    // 5 basic tools plus 30 probe tools. The assertion stops the test on a wrong size, before the
    // offset below could run past the end.
    ASSERT_EQ(probe.size(), 35u);
    // The group comes from the function's own output, so its size and both ends are checked
    // against literals before the table reuses it as an expectation.
    const std::vector<std::string> probeTools(probe.begin() + 5, probe.end());
    EXPECT_EQ(probeTools.front(), "mcp__TessikMCP__tessik_screen_html");
    EXPECT_EQ(probeTools.back(), "mcp__TessikMCP__tessik_rebuild_app");
    struct Case {
        TestingMode mode;
        bool cli;
        bool probe;
        std::vector<std::string> expected;
    };
    // In the rows with the CLI, Bash sits between the basic and the simulator tools, and the probe
    // tools come last. The two real device rows differ only in the probe flag and expect the same
    // list.
    for (const auto& c : std::vector<Case>{
             {TestingMode::simulatorOnly, false, false, concat({kBasic, kSimulator})},
             {TestingMode::simulatorOnly, false, true, concat({kBasic, kSimulator, probeTools})},
             {TestingMode::devMode, false, true, concat({kBasic, kSimulator, probeTools})},
             {TestingMode::android, false, false, concat({kBasic, kSimulator})},
             {TestingMode::android, true, false, concat({kBasic, {"Bash"}, kSimulator})},
             {TestingMode::android, true, true, concat({kBasic, {"Bash"}, kSimulator, probeTools})},
             {TestingMode::realDevice, false, false, concat({kBasic, probeTools})},
             {TestingMode::realDevice, false, true, concat({kBasic, probeTools})},
         }) {
        EXPECT_EQ(ToolLists::allowed(c.mode, c.cli, c.probe), c.expected)
            << rawValue(c.mode) << " cli " << c.cli << " probe " << c.probe;
    }
}

TEST(ToolLists, Disallowed) {
    // With dev mode on, Edit and the tools for reading and searching code are no longer denied;
    // these three stay denied either way.
    const std::vector<std::string> devOn{"Write", "NotebookEdit", "ToolSearch"};
    const std::vector<std::string> devOff{"Write", "Edit", "NotebookEdit", "ToolSearch", "Read",
                                          "Grep",  "Glob", "Agent",        "LSP"};
    // Mended: TessikMCP's tap, swipe, type_text and touch are not denied on a real device.
    const std::vector<std::string> realDevice{
        "mcp__TessikMCP__screenshot",   "mcp__TessikMCP__button",        "mcp__TessikMCP__launch_app_sim",
        "mcp__TessikMCP__stop_app_sim", "mcp__TessikMCP__list_sims",     "mcp__TessikMCP__boot_sim",
        "mcp__TessikMCP__open_sim",     "mcp__TessikMCP__snapshot_ui",   "mcp__xcodebuildmcp__tap",
        "mcp__xcodebuildmcp__swipe",    "mcp__xcodebuildmcp__screenshot", "mcp__xcodebuildmcp__snapshot_ui"};
    // Dev mode on and the CLI present give the shortest base, just the three devOn names without
    // Bash, so everything after them is what Android adds.
    const auto android = ToolLists::disallowed(TestingMode::android, true, false);
    // 3 base names, 6 from TessikMCP, 24 from xcodebuildmcp and Skill make 34. The checks below
    // pin where each of the added groups begins.
    ASSERT_EQ(android.size(), 3u + 6 + 24 + 1);
    const std::vector<std::string> androidAdds(android.begin() + 3, android.end());
    EXPECT_EQ(androidAdds.front(), "mcp__TessikMCP__launch_app_sim");
    EXPECT_EQ(androidAdds[6], "mcp__xcodebuildmcp__build_sim");
    EXPECT_EQ(androidAdds.back(), "Skill");
    struct Case {
        TestingMode mode;
        // The base list follows this flag and not the mode: the TestingMode::devMode row passes
        // false and therefore expects devOff.
        bool devMode;
        bool cli;
        std::vector<std::string> expected;
    };
    // In the rows with dev mode off, Bash is denied unless the Android CLI is present, and it
    // comes right after the base list, before the names that the mode adds. The simulator row with
    // dev mode on has no CLI either, yet Bash is not denied there.
    for (const auto& c : std::vector<Case>{
             {TestingMode::simulatorOnly, true, false, devOn},
             {TestingMode::simulatorOnly, false, false, concat({devOff, {"Bash"}})},
             {TestingMode::devMode, false, false, concat({devOff, {"Bash"}})},
             {TestingMode::realDevice, true, false, concat({devOn, realDevice})},
             {TestingMode::realDevice, false, false, concat({devOff, {"Bash"}, realDevice})},
             {TestingMode::android, true, true, concat({devOn, androidAdds})},
             {TestingMode::android, false, true, concat({devOff, androidAdds})},
             {TestingMode::android, false, false, concat({devOff, {"Bash"}, androidAdds})},
         }) {
        EXPECT_EQ(ToolLists::disallowed(c.mode, c.devMode, c.cli), c.expected)
            << rawValue(c.mode) << " dev " << c.devMode << " cli " << c.cli;
    }
    // The separator is a bare comma without a space, and an empty list gives an empty string.
    EXPECT_EQ(ToolLists::joined({"Write", "Edit"}), "Write,Edit");
    EXPECT_EQ(ToolLists::joined({}), "");
}

}  // namespace
}  // namespace varnel
