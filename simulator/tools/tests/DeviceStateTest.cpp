/*
 * Checks which app ids are accepted, how a start time is read from a process's stat line, and how
 * device and app records survive in a state folder. The first two tests feed tables of strings to
 * free functions. The last drives one DeviceState over a temporary folder, where each step builds
 * on what earlier steps saved.
 */
#include "DeviceState.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace simkit::tools {
namespace {

TEST(DeviceStateTest, BundleIdentifiersThatCouldLeaveTheStateFolderAreRefused)
{
    struct Case {
        const char* bundleId;
        bool valid;
    };
    // An accepted id becomes a file name, as in running/<id>.json, so slashes, a leading dot and
    // the empty id are refused.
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

// A crashed app can still be tearing down its memory (seconds, for a sanitized one) when the
// agent launches it again; it counts as gone from the moment it begins to exit.
TEST(DeviceStateTest, AnAppThatIsExitingOrEndedHasNoStartTime)
{
    // The name holds a space and parentheses, so the fields can only be counted from the last ")".
    // State is field 3, flags field 9 and start time field 22, here 987654.
    auto stat = [](const char* state, const char* flags) {
        return std::string("4242 (Sample (Shop)) ") + state + " 1 4242 4242 0 -1 " + flags +
               " 0 0 0 0 0 0 0 0 20 0 3 0 987654 1000 100";
    };
    struct Case {
        std::string stat;
        long long startTime;
    };
    // Bit 4 of the flags marks an exiting process on Linux: 4194564 is 4194560 + 4, so it gives 0
    // even in state S. State X gives 0 with no flags set, and so do lines too short to reach field
    // 22.
    const Case cases[] = {
        {stat("S", "4194560"), 987654},
        {stat("R", "4194304"), 987654},
        {stat("S", "4194564"), 0},  // exiting
        {stat("D", "4"), 0},        // exiting
        {stat("Z", "4194308"), 0},
        {stat("X", "0"), 0},
        {"4242 (SampleShop) S 1", 0},
        {"", 0},
        {"4242 (SampleShop)", 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.stat);
        EXPECT_EQ(startTimeInStat(c.stat), c.startTime);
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
    // The pid is alive, so only the start time, one off, tells this record from a running app.
    ASSERT_TRUE(state.saveRunningApp({"com.example.reused", self, processStartTime(self) + 1, "/tmp/b.sock", 2}).ok());
    auto running = state.runningApps();
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(running[0].bundleId, "com.example.alive");
    EXPECT_EQ(state.foregroundApp()->bundleId, "com.example.alive");
    EXPECT_FALSE(std::filesystem::exists(directory.path() / "running" / "com.example.reused.json"));

}

}  // namespace
}  // namespace simkit::tools
