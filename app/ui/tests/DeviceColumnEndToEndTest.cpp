// The device column as a new user meets it on the real Varnel: the simulator stand-in booted
// with sample-app installed and running, no app chosen yet. The briefing shows the only
// device with its live mirror (sample-app's screen at the device's full resolution), the
// app menu lists sample-app by its name and choosing it stores it and pre-warms it once, a
// copy of sample-app's bundle picked in Qt's own open panel installs, and in a run the fake
// agent's tap marks the point it mapped onto the screen. Clicks and keys go through the X
// server.
#include "SampleAppEndToEnd.h"

#include "core/canvas/CanvasModel.h"
#include "core/canvas/ScreenMirror.h"

#include "SimulatorSession.h"

#include "common/Png.h"
#include "testing/Files.h"

#include <cmath>
#include <fstream>

namespace varnel {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::eventually;
namespace sim = tessik::simulator::testing;

class DeviceColumnEndToEndTest : public testing::SampleAppEndToEnd {
protected:
    DeviceColumnEndToEndTest() { initialBundleId.clear(); }
};

TEST_F(DeviceColumnEndToEndTest, MirrorsTheSimulatorChoosesSampleShopInstallsItAndPulsesWhereTheAgentTaps) {
    ASSERT_TRUE(run({xcrun(), "simctl", "launch", udid(), sim::kSampleAppBundleId}));
    ASSERT_TRUE(startVarnel());

    // The only device: its view at once, no picker, no "Switch".
    ASSERT_TRUE(eventually([&] { return varnel.shown("deviceView"); })) << varnel.output();
    EXPECT_FALSE(varnel.shown("pickerView"));
    EXPECT_FALSE(varnel.shown("switchDevice"));

    // The mirror: a frame of the simulator's screen, as a screenshot taken directly has it,
    // decoded at the size the mockup's screen shows it (one device pixel a point here).
    auto direct = tools.home() / "direct.png";
    ASSERT_TRUE(run({xcrun(), "simctl", "io", udid(), "screenshot", direct.string()}));
    auto bytes = tessik::testing::readFile(direct);
    auto screen = tessik::decodePng(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_TRUE(screen);
    auto side = [&](const char* name) { return static_cast<int>(std::ceil(varnel.property("mockupScreen", name).get<double>())); };
    auto decoded = coverSize({static_cast<int>(screen->width), static_cast<int>(screen->height)}, {side("width"), side("height")});
    ASSERT_LT(decoded.width, static_cast<int>(screen->width));
    EXPECT_TRUE(eventually([&] { return varnel.property("mirrorFrame", "implicitWidth") == decoded.width; }))
        << varnel.property("mirrorFrame", "source").dump() << varnel.property("mirrorFrame", "implicitWidth").dump();
    EXPECT_EQ(varnel.property("mirrorFrame", "implicitHeight"), decoded.height);
    EXPECT_FALSE(varnel.shown("connectingPlaceholder"));

    // The app menu lists sample-app by its name; choosing it stores it and pre-warms once.
    ASSERT_TRUE(eventually([&] { return varnel.text("currentAppName") == "Select app..."; }))
        << varnel.text("currentAppName");
    const std::string shopItem = std::string("appItem_") + sim::kSampleAppBundleId;
    ASSERT_TRUE(eventually([&] { return varnel.click("appMenuButton") && eventually([&] { return varnel.shown(shopItem); }, 3s); }))
        << varnel.output();
    EXPECT_EQ(varnel.text(shopItem), "Sample Shop");
    ASSERT_TRUE(varnel.click(shopItem));
    EXPECT_TRUE(eventually([&] { return testing::storedSetting(tools, "bundleIdentifier") == sim::kSampleAppBundleId; }));
    EXPECT_TRUE(eventually([&] { return varnel.text("currentAppName") == "Sample Shop"; }));
    ASSERT_TRUE(waitForPreWarm());
    // The five-second device poll that follows does not launch it again.
    std::this_thread::sleep_for(6s);
    EXPECT_EQ(preWarms(), 1) << tessik::testing::readFile(launchTrace);

    // Install: the panel opens in the home folder; sample-app's bundle is a folder there, and
    // the file picked inside it stands for the bundle.
    std::filesystem::copy(sim::sampleAppBundle(), tools.home() / "SampleShop.app",
                          std::filesystem::copy_options::recursive);
    ASSERT_TRUE(varnel.click("installButton"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("text:SampleShop.app"); })) << varnel.output();
    ASSERT_TRUE(varnel.click("text:SampleShop.app"));
    ASSERT_TRUE(varnel.keys({"Return"}));
    ASSERT_TRUE(eventually([&] { return varnel.shown("text:Info.json"); })) << varnel.output();
    ASSERT_TRUE(varnel.click("text:Info.json"));
    ASSERT_TRUE(varnel.click("text:Open"));
    EXPECT_TRUE(eventually([&] { return varnel.shown("installOutcome"); })) << varnel.output();
    EXPECT_EQ(varnel.text("installOutcome/installMessage"), "Installed SampleShop.app.");
    EXPECT_EQ(canvas("showInstallApp"), false);

    // A run whose agent taps (120, 300) on the 393 x 852 screen: the pulse's point is that
    // share of the screen.
    tools.setAgentTranscript(json{
        {"events",
         {{{"line", {{"type", "system"}, {"session_id", "sess-tap"}}}},
          {{"mcpTool", "tap"}, {"arguments", {{"x", 120}, {"y", 300}}}},
          {{"waitForFile", "seen-tap"}, {"line", {{"type", "result"}, {"result", "Tapped."}, {"num_turns", 1}}}}}},
        {"exitStatus", 0}}.dump());
    ASSERT_TRUE(varnel.click("promptField"));
    ASSERT_TRUE(varnel.type("Tap the first product"));
    ASSERT_TRUE(varnel.keys({"Return"}));
    EXPECT_TRUE(eventually([&] { return canvas("phone.hasTapPulsePoint") == true; })) << varnel.output();
    EXPECT_NEAR(canvas("phone.tapPulseX").get<double>(), 120.0 / 393, 1e-6);
    EXPECT_NEAR(canvas("phone.tapPulseY").get<double>(), 300.0 / 852, 1e-6);
    std::ofstream(tools.home() / "seen-tap") << "";
    EXPECT_TRUE(eventually([&] { return phase() == static_cast<int>(AppPhase::debrief); })) << varnel.output();
    EXPECT_TRUE(varnel.quit());
}

}  // namespace
}  // namespace varnel
