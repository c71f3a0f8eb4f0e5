/*
 * Checks with tables of plain strings when two Frida versions count as matching and which server
 * build a device's ABI name selects.
 */
#include "core/devices/FridaVersions.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using namespace Devices;

TEST(FridaVersions, MajorVersionsDecide) {
    struct Case {
        const char* host;
        const char* device;
        bool matched;
    };
    // Leading dots are passed over, so "..16.1" has the major version 16. A text without a major
    // version matches nothing, not even the same text, as "..." shows.
    const Case cases[] = {{"16.7.3", "16.1.4", true}, {"16.7.3", "16.5.9\n", true}, {"16.7.3", "17.0.0", false},
                          {"17.0.1", "16.7.3", false}, {"", "16.7.3", false},       {"16.7.3", "", false},
                          {"..16.1", "16.2", true},    {"...", "...", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " / " + c.device);
        EXPECT_EQ(fridaMajorVersionsMatch(c.host, c.device), c.matched);
    }
}

TEST(FridaVersions, TheDevicesAbiPicksTheBuild) {
    // A name without a build of its own, even an empty one, falls back to arm64.
    const std::pair<const char*, const char*> cases[] = {{"arm64-v8a", "arm64"}, {"x86_64", "x86_64"}, {"x86", "x86"},
                                                         {"armeabi-v7a", "arm64"}, {"", "arm64"}};
    for (const auto& [abi, architecture] : cases) EXPECT_EQ(fridaArchitecture(abi), architecture) << abi;
}

}  // namespace
}  // namespace varnel
