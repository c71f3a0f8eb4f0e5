// The device column on the simulator stand-in's real xcrun with sample-app: the mirror shows
// its screen (a pixel of the mirrored frame is the pixel of a direct screenshot), the app
// menu lists SampleShop and choosing it pre-warms once, the app's own bundle installs while
// a broken bundle shows the error with the tool's words, and a tap the fake agent makes in
// a run pulses at the mapped point.

#include "core/canvas/CanvasModel.h"
#include "core/devices/ScreenCapture.h"
#include "core/platform/ShellQuote.h"
#include "core/setup/SetupService.h"
#include "core/wiring/SystemServices.h"

#include "common/Png.h"

#include "SimulatorSession.h"
#include "varnel/testing/RunSession.h"
#include "varnel/testing/ToolHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

namespace varnel {
namespace {

using testing::ScopedEnvironment;
using testing::ToolHome;
namespace fs = std::filesystem;
namespace sim = tessik::simulator::testing;

struct PngFrame final : DecodedFrame {
    explicit PngFrame(tessik::RgbaImage i) : image(std::move(i)) {}
    tessik::RgbaImage image;
};

FramePtr decodePngFrame(std::string_view bytes) {
    auto image = tessik::decodePng(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    return image ? std::make_shared<PngFrame>(std::move(*image)) : nullptr;
}

std::array<std::uint8_t, 4> pixel(const tessik::RgbaImage& image, std::uint32_t x, std::uint32_t y) {
    auto at = (static_cast<std::size_t>(y) * image.width + x) * 4;
    return {image.rgba[at], image.rgba[at + 1], image.rgba[at + 2], image.rgba[at + 3]};
}

class PhoneEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(tools.localBin());
        for (const char* tool : {"xcrun", "plutil"})
            fs::create_symlink(fs::path(sim::toolsBinDirectory()) / tool, tools.localBin() / tool);
        ::setenv("SIMKIT_SCREEN", "393x852@3", 1);
        udid = Devices::bootFirstAvailableSimulator();
        ASSERT_TRUE(udid);
        ASSERT_TRUE(SetupService::shell("xcrun simctl install " + shq(*udid) + " " + shq(sim::sampleAppBundle()), 30));
        ASSERT_TRUE(SetupService::shell("xcrun simctl launch " + shq(*udid) + " " + sim::kSampleAppBundleId, 30));
    }
    void TearDown() override {
        if (udid) SetupService::shell("xcrun simctl terminate " + shq(*udid) + " " + sim::kSampleAppBundleId, 10);
        ::unsetenv("SIMKIT_SCREEN");
    }
    void waitFor(const std::function<bool()>& condition) { ASSERT_TRUE(session.runUntil(condition)); }

    ToolHome tools;
    ScopedEnvironment environment{tools.environment()};
    std::optional<std::string> udid;
    testing::RunSession session;
};

TEST_F(PhoneEndToEndTest, MirrorMenuInstallAndATapPulse) {
    session.settings.setBundleIdentifier("");
    AppState state{session.services()};
    ThreadWorker worker(2);
    ServiceSettings serviceSettings(session.defaults);
    std::vector<std::string> launches;
    auto services = SystemServices::canvas(session.executor, worker, state, session.settings, serviceSettings, {});
    services.launchAppWithProbe = [&](const std::string& id, bool, const std::string& app) {
        launches.push_back(id + " " + app);
    };
    services.detectTools = [] { return std::vector<AIToolDetector::DetectedTool>{}; };
    // The mirror's viewer asks for no size: frames as captured.
    services.frames.decode = [](std::string_view bytes, PixelSize) { return decodePngFrame(bytes); };
    ScreenMirror mirror(session.executor, worker, services.frames);
    CanvasModel canvas{services};
    canvas.show();
    waitFor([&] { return canvas.selectedDevice().has_value() && !canvas.fields().installedApps.empty(); });

    // The mirror: sample-app's screen, pixel for pixel.
    mirror.setDevice(MirroredDevice{*udid, false});
    auto viewer = mirror.addViewer();
    waitFor([&] { return mirror.frame() != nullptr; });
    auto mirroredFrame = std::dynamic_pointer_cast<const PngFrame>(mirror.frame());
    ASSERT_TRUE(mirroredFrame);
    const auto& mirrored = mirroredFrame->image;
    EXPECT_EQ(mirrored.width, 1179u);
    EXPECT_EQ(mirrored.height, 2556u);
    auto direct = decodePngFrame(ScreenCapture::capture(ScreenCapture::systemTools(), *udid, false));
    ASSERT_TRUE(direct);
    const auto& reference = std::dynamic_pointer_cast<const PngFrame>(direct)->image;
    const std::array<std::pair<std::uint32_t, std::uint32_t>, 3> samples{{{590, 200}, {100, 1200}, {1000, 2400}}};
    for (auto [x, y] : samples)
        EXPECT_EQ(pixel(mirrored, x, y), pixel(reference, x, y)) << x << "," << y;
    mirror.removeViewer(viewer);

    // The menu: SampleShop listed; choosing it pre-warms once.
    const auto& apps = canvas.fields().installedApps;
    auto shop = std::find_if(apps.begin(), apps.end(), [](const auto& app) { return app.bundleId == sim::kSampleAppBundleId; });
    ASSERT_NE(shop, apps.end());
    EXPECT_EQ(canvas.currentAppName(), "Select app...");
    canvas.chooseApp(sim::kSampleAppBundleId);
    canvas.chooseApp(sim::kSampleAppBundleId);
    EXPECT_EQ(canvas.currentAppName(), shop->displayName);
    EXPECT_EQ(launches, (std::vector<std::string>{*udid + " " + sim::kSampleAppBundleId}));

    // Installs: sample-app's own bundle, then a bundle without its description.
    canvas.installBuild(sim::sampleAppBundle());
    waitFor([&] { return canvas.fields().installOutcome.has_value(); });
    EXPECT_TRUE(canvas.fields().installOutcome->succeeded) << canvas.fields().installOutcome->lastOutput;
    auto broken = tools.home() / "Broken.app";
    fs::create_directories(broken);
    canvas.installBuild(broken);
    waitFor([&] { return !canvas.fields().isInstalling; });
    ASSERT_TRUE(canvas.fields().installOutcome);
    EXPECT_FALSE(canvas.fields().installOutcome->succeeded);
    EXPECT_EQ(canvas.fields().installOutcome->message, "Could not install Broken.app.");
    EXPECT_NE(canvas.fields().installOutcome->lastOutput.find("Info.json"), std::string::npos)
        << canvas.fields().installOutcome->lastOutput;

    // A run whose agent taps at (120, 300) on the 393 x 852 screen.
    session.runners.runScript.steps.push_back(
        {std::chrono::milliseconds(0),
         FeedItem(FeedItemType::toolCall, "mcp__TessikMCP__tap", "@@mcp__TessikMCP__tap@@\nx: 120\ny: 300")});
    state.setTestPlan("Tap the first product");
    canvas.runTest();
    ASSERT_TRUE(state.isRunning());
    EXPECT_FALSE(canvas.fields().tapPulseVisible);
    session.settle();  // the pulse's own hide waits on the executor's clock
    ASSERT_TRUE(canvas.fields().tapPulsePoint);
    EXPECT_TRUE(canvas.fields().tapPulseVisible);
    EXPECT_NEAR(canvas.fields().tapPulsePoint->x * 240, 73.28, 0.005);
    EXPECT_NEAR(canvas.fields().tapPulsePoint->y * 518.4, 182.54, 0.005);
    EXPECT_EQ(canvas.lastToolAction(), "mcp  TessikMCP  tap");
    canvas.hide();
}

}  // namespace
}  // namespace varnel
