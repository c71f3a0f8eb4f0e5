/*
 * Compares the app's current screenshot with a PNG kept for the same bundle identifier and screen,
 * and answers PASS or FAIL with the figures. The screenshot is taken first, since both saving and
 * comparing need it. The baseline is written when the caller asks for it or when none can be read;
 * otherwise the stored file is only read.
 */
#include "ToolGroups.h"

#include "client/TessikClient.h"
#include "visual/VisualDiff.h"

#include <fmt/format.h>

#include <fstream>
#include <iterator>

namespace tessik::mcp::tools {

namespace fs = std::filesystem;

namespace {

// None means the file could not be opened; an empty file gives empty bytes instead.
std::optional<Bytes> readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

}  // namespace

std::string visualCheckIn(const ToolCall& call, const fs::path& baselines) {
    auto shot = call.client.requestScreenshot(call.waits.screenshot);
    // A reply without an image and an image that is not valid base64 both end as none, and so
    // share one failure text.
    auto png = shot.imageBase64 ? base64Decode(*shot.imageBase64) : std::nullopt;
    if (!png) return "FAIL: Could not capture screenshot";

    // The argument of value_or is evaluated before the call, so the client is asked for its
    // current screen even when `screen_name` is given.
    auto screen = call.args.text("screen_name").value_or(call.client.currentScreen());
    auto bundle = call.bundleId.value_or("unknown");
    // Safe form: the bundle identifier names a folder, so it may not climb out of the baselines.
    if (!visual::isValidBundleId(bundle)) return "FAIL: Invalid bundle identifier";
    auto path = visual::baselinePath(baselines, bundle, screen);

    // A baseline that could not be written is a failure, never "saved".
    auto saveFailure = [&]() -> std::optional<std::string> {
        auto saved = visual::saveBaseline(*png, path);
        if (saved) return std::nullopt;
        return fmt::format("FAIL: Could not save the baseline for screen \"{}\": {}", screen, saved.error().message);
    };
    // An explicit save comes before the old baseline is read, so it replaces that baseline
    // whatever the difference. The path in the answer is the app's folder, not the file.
    if (call.args.boolean("save_baseline").value_or(false)) {
        if (auto failure = saveFailure()) return *failure;
        return fmt::format("Baseline saved for screen \"{}\" (app: {})\nPath: {}/", screen, bundle,
                           (baselines / bundle).string());
    }
    auto baseline = readFile(path);
    if (!baseline) {
        if (auto failure = saveFailure()) return *failure;
        return fmt::format("No baseline found for screen \"{}\" \u2014 saved current screenshot as baseline.\n"
                           "Run again to compare against this baseline.",
                           screen);
    }
    // The threshold is a percentage, like `diffPercentage`.
    double threshold = call.args.number("threshold").value_or(5.0);
    auto result = visual::compare(*png, *baseline, threshold);
    if (!result) return "FAIL: Could not compare images (decode error)";
    auto figures = fmt::format("{:.2f}% changed ({}/{} pixels, threshold: {:.1f}%)", result->diffPercentage,
                               result->diffPixels, result->totalPixels, threshold);
    // The verdict comes from the comparison, not from the rounded figures: a threshold of 4.96 is
    // applied as given but printed as "5.0%".
    if (result->passed) return fmt::format("PASS: Visual check for \"{}\" \u2014 {}", screen, figures);
    return fmt::format("FAIL: Visual regression on \"{}\" \u2014 {}\n"
                       "Use save_baseline=true to update the baseline if this change is intentional.",
                       screen, figures);
}

std::string visualCheck(const ToolCall& call) { return visualCheckIn(call, visual::baselinesDir()); }

}  // namespace tessik::mcp::tools
