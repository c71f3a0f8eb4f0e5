// Device services against real processes: the simulator stand-in's xcrun and plutil.

#include "core/devices/AppleDevices.h"
#include "core/platform/ShellQuote.h"
#include "core/setup/SetupService.h"

#include "SimulatorSession.h"
#include "varnel/testing/ToolHome.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using testing::ScopedEnvironment;
using testing::ToolHome;
namespace fs = std::filesystem;
namespace sim = tessik::simulator::testing;

class DevicesEndToEndTest : public ::testing::Test {
protected:
    // The directory must exist before the links, since create_symlink fails when the parent is
    // missing.
    void SetUp() override {
        fs::create_directories(tools.localBin());
        for (const char* tool : {"xcrun", "plutil"})
            fs::create_symlink(fs::path(sim::toolsBinDirectory()) / tool, tools.localBin() / tool);
    }
    // Must stay declared before environment, whose initialiser reads it; members are built in
    // declaration order.
    ToolHome tools;
    ScopedEnvironment environment {tools.environment()};
};

// The steps build on each other: no simulator is booted at first, then one is, and the app is
// installed on that one.
TEST_F(DevicesEndToEndTest, BootsListsAndShowsTheInstalledSampleApp) {
    auto booted = Devices::listBootedSimulators();
    ASSERT_TRUE(booted);
    EXPECT_TRUE(booted->empty());

    auto udid = Devices::bootFirstAvailableSimulator();
    ASSERT_TRUE(udid);
    booted = Devices::listBootedSimulators();
    ASSERT_TRUE(booted);
    // Asserted, not expected, because front() on an empty list is undefined.
    ASSERT_EQ(booted->size(), 1u);
    EXPECT_EQ(booted->front().udid, *udid);
    EXPECT_EQ(booted->front().runtime, "iOS.17.5");
    // Booting again finds it already booted, which counts.
    EXPECT_EQ(Devices::bootFirstAvailableSimulator(), udid);

    ASSERT_TRUE(SetupService::shell("xcrun simctl install " + shq(*udid) + " " + shq(sim::sampleAppBundle()), 30));
    auto apps = Devices::listInstalledApps();
    ASSERT_TRUE(apps);
    ASSERT_EQ(apps->size(), 1u);  // the stand-in's system app stays hidden
    EXPECT_EQ(apps->front().bundleId, sim::kSampleAppBundleId);
    EXPECT_EQ(apps->front().displayName, "Sample Shop");
    // Naming the simulator must find the same single app as leaving it out did.
    auto byUdid = Devices::listInstalledApps(*udid);
    ASSERT_TRUE(byUdid);
    EXPECT_EQ(byUdid->size(), 1u);
}

}  // namespace
}  // namespace varnel
