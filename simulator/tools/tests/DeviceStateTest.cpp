#include "DeviceState.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace simkit::tools {
namespace {

TEST(DeviceStateTest, BundleIdentifiersThatCouldLeaveTheStateFolderAreRefused)
{
    struct Case {
        const char* bundleId;
        bool valid;
    };
    const Case cases[] = {
        {"com.tessik.SampleShop", true},
        {"com.example.my-app_2", true},
        {"", false},
        {"../etc", false},
        {"com/example", false},
        {".hidden", false},
        {"com.example app", false},
        {"com.example;rm", false},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.bundleId);
        EXPECT_EQ(isValidBundleId(c.bundleId), c.valid);
    }
}

TEST(DeviceStateTest, TheDeviceKeepsItsIdentityAndForgetsAppsThatEnded)
{
    tessik::testing::TemporaryDirectory directory("simkit-state");
    DeviceState state(directory.path());

    Device device = state.device();
    EXPECT_FALSE(device.booted);
    EXPECT_EQ(state.device().udid, device.udid);
    EXPECT_FALSE(state.resolve("booted").ok());
    EXPECT_EQ(state.resolve("booted").error().message, "No devices are booted.");
    device.booted = true;
    ASSERT_TRUE(state.saveDevice(device).ok());
    EXPECT_TRUE(state.resolve("booted").ok());
    EXPECT_TRUE(state.resolve(device.name).ok());
    EXPECT_FALSE(state.resolve("00000000-0000-0000-0000-000000000000").ok());

    // This process is alive; a record with another start time is a reused pid, not the app.
    int self = static_cast<int>(::getpid());
    ASSERT_TRUE(state.saveRunningApp({"com.example.alive", self, processStartTime(self), "/tmp/a.sock", 1}).ok());
    ASSERT_TRUE(state.saveRunningApp({"com.example.reused", self, processStartTime(self) + 1, "/tmp/b.sock", 2}).ok());
    auto running = state.runningApps();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].bundleId, "com.example.alive");
    EXPECT_EQ(state.foregroundApp()->bundleId, "com.example.alive");
    EXPECT_FALSE(std::filesystem::exists(directory.path() / "running" / "com.example.reused.json"));

}

}  // namespace
}  // namespace simkit::tools
