/*
 * Runs the getenv verb in-process against a temporary state folder and a fixed screen setting. The
 * test and the command share state only through that folder: the test saves the device as booted,
 * and the next command reads it back. Both variables are therefore set before the first command
 * and cleared at the end.
 */
#include "DeviceState.h"
#include "Simctl.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace simkit::tools {
namespace {

std::pair<int, std::string> simctl(const std::vector<std::string>& arguments) {
    std::ostringstream out;
    std::ostringstream err;
    int status = runSimctl(arguments, out, err);
    return {status, out.str()};
}

TEST(SimctlGetenvTest, TheMainScreenInPixelsAndItsScale) {
    tessik::testing::TemporaryDirectory directory("simkit-getenv");
    ::setenv(kStateDirVariable, directory.path().c_str(), 1);
    ::setenv("SIMKIT_SCREEN", "393x852@3", 1);
    DeviceState state(directory.path());
    auto device = state.device();

    // A device that is not booted has no environment.
    EXPECT_NE(simctl({"getenv", device.udid, "SIMULATOR_MAINSCREEN_WIDTH"}).first, 0);

    device.booted = true;
    ASSERT_TRUE(state.saveDevice(device));
    // Sizes are in pixels, points times scale: 393 * 3 = 1179 wide and 852 * 3 = 2556 high.
    EXPECT_EQ(simctl({"getenv", device.udid, "SIMULATOR_MAINSCREEN_WIDTH"}), std::make_pair(0, std::string("1179\n")));
    EXPECT_EQ(simctl({"getenv", "booted", "SIMULATOR_MAINSCREEN_HEIGHT"}), std::make_pair(0, std::string("2556\n")));
    EXPECT_EQ(simctl({"getenv", device.udid, "SIMULATOR_MAINSCREEN_SCALE"}), std::make_pair(0, std::string("3\n")));
    // An unknown variable and a missing name both give a failing status, even on a booted device.
    EXPECT_NE(simctl({"getenv", device.udid, "HOME_NOT_SET"}).first, 0);
    EXPECT_NE(simctl({"getenv", device.udid}).first, 0);
    ::unsetenv("SIMKIT_SCREEN");
    ::unsetenv(kStateDirVariable);
}

}  // namespace
}  // namespace simkit::tools
