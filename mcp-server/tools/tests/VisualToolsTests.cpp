/*
 * Runs the visual check against a scripted probe and a temporary baseline folder. The probe
 * answers screenshot requests with a small generated PNG, which the check either stores as the
 * baseline for that app and screen or compares with the one stored before. A scripted answer
 * stands until the next one replaces it, and baselines last for the whole test, so the order of
 * the checks within a test matters.
 */
#include "ToolTesting.h"
#include "tools/ToolGroups.h"
#include "visual/VisualDiff.h"

namespace tessik::mcp::testing {
namespace {

// One colour, the first `changed` of 100 pixels in another.
std::string screenshotPayload(std::size_t changed) {
    visual::Pixels pixels{10, 10, std::vector<std::uint8_t>(400, 255)};
    // Clears the red byte of an opaque white pixel, so it differs in one channel while its alpha
    // stays 255. `changed` must not exceed 100, the pixels in the buffer.
    for (std::size_t i = 0; i < changed; ++i) pixels.rgba[i * 4] = 0;
    return json::Json{{"screen", "Home"}, {"base64PNG", base64Encode(visual::encodePng(pixels))}}.dump();
}

class VisualCheck : public ToolTest {
protected:
    // Calls the check directly, not through the handler, so that the test can name the baseline
    // folder.
    std::string check(const std::string& arguments) {
        Arguments args(json::Json::parse(arguments));
        tools::ToolCall toolCall{"tessik_visual_check", client_, android_, args, kTestWaits, std::nullopt, bundleId_};
        return tools::visualCheckIn(toolCall, baselines_.path());
    }
    void screenshotWith(std::size_t changed) {
        probe_.answer("command.requestScreenshot", "response.screenshot", screenshotPayload(changed));
    }
    TemporaryDirectory baselines_{"baselines"};
};

TEST_F(VisualCheck, FirstRunSavesThenComparesWithTheExactTexts) {
    bundleId_ = "com.example.shop";
    screenshotWith(0);
    EXPECT_EQ(check(R"({"screen_name":"Cart/Items"})"),
              "No baseline found for screen \"Cart/Items\" \u2014 saved current screenshot as baseline.\n"
              "Run again to compare against this baseline.");
    // The slash became an underscore, so a screen name adds no folder level of its own.
    EXPECT_TRUE(std::filesystem::exists(baselines_.path() / "com.example.shop" / "Cart_Items.png"));
    screenshotWith(5);
    // The threshold is inclusive: 5 of 100 pixels is exactly 5.0% and passes, 6 fails.
    EXPECT_EQ(check(R"({"screen_name":"Cart/Items"})"),
              "PASS: Visual check for \"Cart/Items\" \u2014 5.00% changed (5/100 pixels, threshold: 5.0%)");
    screenshotWith(6);
    EXPECT_EQ(check(R"({"screen_name":"Cart/Items"})"),
              "FAIL: Visual regression on \"Cart/Items\" \u2014 6.00% changed (6/100 pixels, threshold: 5.0%)\n"
              "Use save_baseline=true to update the baseline if this change is intentional.");
    EXPECT_EQ(check(R"({"screen_name":"Cart/Items","save_baseline":true})"),
              "Baseline saved for screen \"Cart/Items\" (app: com.example.shop)\nPath: " +
                  (baselines_.path() / "com.example.shop").string() + "/");
    // Passes at threshold 0 only because the save replaced the baseline with the 6-pixel image;
    // against the first one it would be 6.00%.
    EXPECT_TRUE(check(R"({"screen_name":"Cart/Items","threshold":0})").starts_with("PASS: Visual check for \"Cart/Items\" \u2014 0.00%"));
}

TEST_F(VisualCheck, FailuresWriteNothing) {
    bundleId_ = "../outside";  // safe form: refused, not used as a folder
    screenshotWith(0);
    EXPECT_EQ(check("{}"), "FAIL: Invalid bundle identifier");
    // With no bundle identifier to refuse, the check gets as far as the answer, which lacks its
    // image.
    bundleId_.reset();
    probe_.answer("command.requestScreenshot", "response.screenshot", R"({"screen":"Home"})");
    EXPECT_EQ(check("{}"), "FAIL: Could not capture screenshot");
    disconnect();
    // The tool handler answers for the probe before the check runs.
    EXPECT_EQ(call("tessik_visual_check"), "FAIL: Tessik not connected");
    EXPECT_TRUE(std::filesystem::is_empty(baselines_.path()));
}

// Mended: a screen name longer than a file name allows answered "saved current screenshot
// as baseline" and wrote nothing, at every check. The longest name that fits is saved.
TEST_F(VisualCheck, ABaselineThatCannotBeWrittenIsAFailure) {
    bundleId_ = "com.example.shop";
    screenshotWith(0);
    const std::string tooLong(252, 'S');  // with ".png", one byte past a file name's 255
    const std::string kFailure =
        "FAIL: Could not save the baseline for screen \"" + tooLong + "\": File name too long";
    EXPECT_EQ(check(R"({"screen_name":")" + tooLong + R"("})"), kFailure);
    // An explicit save must report the error just as the implicit first save does.
    EXPECT_EQ(check(R"({"screen_name":")" + tooLong + R"(","save_baseline":true})"), kFailure);
    EXPECT_TRUE(std::filesystem::is_empty(baselines_.path() / "com.example.shop")) << "nothing left behind";

    const std::string longest(251, 'S');
    EXPECT_TRUE(check(R"({"screen_name":")" + longest + R"("})").starts_with("No baseline found for screen"));
    // Shows the file was really written: otherwise this would answer "No baseline found" again.
    EXPECT_TRUE(check(R"({"screen_name":")" + longest + R"("})").starts_with("PASS: Visual check"));
}

}  // namespace
}  // namespace tessik::mcp::testing
