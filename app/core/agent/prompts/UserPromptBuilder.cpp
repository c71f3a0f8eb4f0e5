/*
 * Assembles what a run needs before the CLI is launched. `prepareRun` finds the binary, writes the
 * user prompt through `commonSections`, lets the device preparation work on the run, then adds the
 * app shortcuts and computes the tool lists. The order matters, because the allow list depends on
 * the probe flag as it stands after the preparation. The remaining functions are text builders
 * without state; a recorded flow is written twice, as a readable step listing and as a list of
 * calls to replay.
 */
#include "core/agent/prompts/UserPromptBuilder.h"

#include "core/agent/prompts/ToolLists.h"
#include "core/devices/AndroidCLI.h"
#include "core/setup/SetupService.h"

#include <cmath>
#include <cstdint>

namespace varnel::UserPromptBuilder {

namespace {

using Step = RecordedFlow::FlowStep;

// The zero defaults matter: `stepLine` prints them when a step has no usable coordinates.
struct Point {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// Coordinates truncated toward zero. Ones that are not finite or do not fit an integer count
// as absent: casting them would be undefined.
std::optional<Point> integerPoint(const Step& step) {
    if (!step.coordinates) return std::nullopt;
    // The largest 64-bit integer, 2^63 - 1, has no exact double and would round up to 2^63.
    // Comparing strictly against 2^63 keeps out the first value that no longer fits.
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    auto fits = [&](double value) { return std::isfinite(value) && value > -kLimit && value < kLimit; };
    if (!fits(step.coordinates->x) || !fits(step.coordinates->y)) return std::nullopt;
    return Point{static_cast<std::int64_t>(step.coordinates->x), static_cast<std::int64_t>(step.coordinates->y)};
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::optional<std::string> swipeDirection(const Step& step) {
    if (!step.extra) return std::nullopt;
    auto found = step.extra->find("direction");
    if (found == step.extra->end()) return std::nullopt;
    return found->second;
}

// Gives a line for every step, whatever its action. The label is preferred to the position because
// it names the target; text and swipe direction follow when present.
std::string stepLine(std::size_t number, const Step& step) {
    std::string line = "    " + std::to_string(number) + ". " + step.action;
    if (step.label) {
        line += " → tap " + quoted(*step.label);
    } else {
        // A step without label or usable coordinates reads "near (0, 0)".
        const Point point = integerPoint(step).value_or(Point{});
        line += " → tap the element near (" + std::to_string(point.x) + ", " + std::to_string(point.y) + ")";
    }
    if (step.text) line += " → type " + quoted(*step.text);
    if (auto direction = swipeDirection(step)) line += " → swipe " + *direction;
    return line + "\n";
}

// The replayable form of a step, or nothing when it is neither a tap with a target nor a swipe
// with a direction. The number is the step's place in the whole flow, so the sequence may skip
// numbers but still matches the listing.
std::optional<std::string> tapLine(std::size_t number, const Step& step) {
    const std::string head = "  " + std::to_string(number) + ". ";
    const std::string screen = " [screen: " + step.screen + "]";
    if (step.action == "tap") {
        // An empty label cannot be tapped by name, so such a step falls through to its
        // coordinates: (195.7, 283.2) becomes tap(x:195, y:283, postDelay:1).
        if (step.label && !step.label->empty()) return head + "tap(label:" + quoted(*step.label) + ", postDelay:1)" + screen;
        if (auto point = integerPoint(step)) {
            return head + "tap(x:" + std::to_string(point->x) + ", y:" + std::to_string(point->y) + ", postDelay:1)" +
                   screen;
        }
        return std::nullopt;
    }
    if (step.action == "swipe" && step.extra && !step.extra->empty()) {
        if (auto direction = swipeDirection(step)) return head + "swipe(" + *direction + ")" + screen;
    }
    return std::nullopt;
}

std::string flowsSection(const std::vector<TessikFlowRef>& flows) {
    std::string text = "\n\nAVAILABLE RECORDED FLOWS (from Tessik):\n";
    for (const auto& flow : flows) {
        text += "  - " + quoted(flow.name) + " (" + std::to_string(flow.stepCount) + " steps)";
        if (!flow.description.empty()) text += " — " + flow.description;
        text += "\n    Path: " + flow.steps + "\n";
    }
    return text +
           "\nIf any of these flows match what you need to do, use its steps as your NAVIGATION PATH.\n"
           "This is MUCH faster than figuring out navigation yourself.";
}

}  // namespace

std::string navigationPathBlock(const RecordedFlow& flow) {
    // An empty flow still gives a complete block with "Unknown" as its start; `commonSections`
    // leaves such flows out before calling.
    const std::string start = flow.steps.empty() ? "Unknown" : flow.steps.front().screen;
    std::string text = "\n\nNAVIGATION PATH (follow this exact route through the app):\n";
    text += "  STARTS ON: " + start + "\n";
    text += "  BEFORE replaying ANY steps, you MUST:\n";
    text += "  1. Call tessik_current_screen to check which screen you're on\n";
    text += "  2. If you're NOT on " + quoted(start) + ", navigate there first (e.g. tap Home tab, go back, etc.)\n";
    text += "  3. Only start replaying steps once you're on " + quoted(start) + "\n";

    std::string lastScreen;
    std::string tapLines;
    for (std::size_t index = 0; index < flow.steps.size(); ++index) {
        const Step& step = flow.steps[index];
        // A step without a screen name is filed under "?". The label is thus never empty and
        // differs from the initial `lastScreen`, so the first step always gets a heading.
        const std::string label = step.screen.empty() ? "?" : step.screen;
        // Only a change of screen prints a heading. Steps on Home, Home, Cart, Home give three
        // headings: Home, Cart and Home again.
        if (label != lastScreen) {
            text += "\n  Screen: " + label + "\n";
            lastScreen = label;
        }
        text += stepLine(index + 1, step);
        if (auto line = tapLine(index + 1, step)) {
            // The separator goes before each line but the first, so steps without a call leave no
            // blank lines.
            if (!tapLines.empty()) tapLines += "\n";
            tapLines += *line;
        }
    }
    text += "\nTAP SEQUENCE — execute step by step, verify with tessik_current_screen after LAST step only:\n";
    text += tapLines;
    text +=
        "\n\nRULES:\n"
        "1. Execute each tap sequentially (NOT parallel — taps depend on screen transitions).\n"
        "2. Add postDelay:1 to each tap so the screen has time to transition.\n"
        "3. Do NOT call screen_html, screen_text, or find_element BETWEEN steps.\n"
        "4. After the LAST tap → call tessik_current_screen to verify you arrived.\n"
        "5. If wrong screen → THEN call tessik_screen_html and navigate manually.";
    return text;
}

// The test plan comes first and unchanged. The Figma link, knowledge base and playbook need only
// be present, while lessons, flows and the recorded flow must also hold something, so no heading
// stands over an empty list.
std::string commonSections(const TestConfig& config) {
    std::string text = config.testPlan;
    if (config.figmaUrl) text += "\n\nFigma Design URL: " + *config.figmaUrl;
    if (config.knowledgeBase) text += "\n\nAPP KNOWLEDGE BASE (always applicable):\n" + *config.knowledgeBase;
    if (config.playbook) text += "\n\nPLAYBOOK (domain knowledge for this specific test):\n" + *config.playbook;
    if (config.lessons && !config.lessons->empty()) {
        text += "\n\nLESSONS FROM PREVIOUS TESTS (apply these — learned from past runs):\n" + *config.lessons;
    }
    if (!config.tessikFlows.empty()) text += flowsSection(config.tessikFlows);
    if (config.recordedFlow && !config.recordedFlow->steps.empty()) text += navigationPathBlock(*config.recordedFlow);
    return text;
}

std::string appShortcutsSection(const std::vector<AppShortcut>& shortcuts) {
    if (shortcuts.empty()) return {};
    std::string text = "\n\nAPP SHORTCUTS:\n";
    for (const auto& shortcut : shortcuts) text += "- " + quoted(shortcut.name) + " → bundle ID: " + shortcut.bundleId + "\n";
    return text;
}

// Stores the lookup functions without calling them; the search happens when `prepareRun` asks.
Locators Locators::system() { return {SetupService::findClaudeBinary, Devices::androidCLIPath}; }

PreparedRun prepareRun(const TestConfig& config, DevicePreparation& preparation, const ItemCallback& onItem,
                       const Locators& locators) {
    PreparedRun run;
    // A configured path is taken as it is and skips the lookup. This comes first so that a missing
    // binary ends the run before the device is touched.
    if (config.claudePath) {
        run.claudePath = *config.claudePath;
    } else if (auto found = locators.findClaudeBinary()) {
        run.claudePath = *found;
    } else {
        throw AgentError(AgentError::Kind::claudeNotFound);
    }
    // Has to precede the preparation, which is handed `run`: assigning the prompt afterwards would
    // wipe out any text added to it there.
    run.userPrompt = commonSections(config);
    // Probe tools are claimed only once the preparation saw the probe (or the Android
    // capture) loaded; a TessikMCP on disk is no probe in the app.
    run.tessikAvailable = false;
    preparation.prepare(config, run, onItem);
    run.userPrompt += appShortcutsSection(config.appShortcuts);

    // The mode is checked first, so the Android tool is looked up on Android runs only.
    const bool androidWithCLI = config.mode == TestingMode::android && locators.androidCLIPath().has_value();
    run.disallowedTools = ToolLists::disallowed(config.mode, config.devModeEnabled, androidWithCLI);
    // Reads the probe flag after the preparation; computed earlier, the list would see the false
    // set above.
    run.allowedTools = ToolLists::allowed(config.mode, androidWithCLI, run.tessikAvailable);
    return run;
}

}  // namespace varnel::UserPromptBuilder
