/*
 * Checks both sources of the identifier against a temporary machine id file and a store in memory.
 * With a valid file the result must be stable, differ from the raw id and leave the store alone.
 * Without one, the first call stores a new identifier and later calls return it. The store's write
 * count shows which path was taken.
 */
#include "core/backend/DeviceIdentity.h"

#include "common/Uuid.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace varnel {
namespace {

class DeviceIdentityTest : public ::testing::Test {
protected:
    // Each call overwrites the same file. The stream is a temporary, so it is closed, and its text
    // written out, before the path is returned.
    std::filesystem::path machineId(const std::string& text) {
        auto file = folder.path() / "machine-id";
        std::ofstream(file, std::ios::trunc) << text;
        return file;
    }

    tessik::testing::TemporaryDirectory folder{"device-id"};
    MemoryDefaultsStore defaults;
};

TEST_F(DeviceIdentityTest, AStableHashNeverTheMachineIdItself) {
    const std::string raw = "0123456789abcdef0123456789abcdef";
    auto id = DeviceIdentity::resolve(defaults, machineId(raw + "\n"));
    // The same id without the line break gives the same result, since the text is trimmed before
    // hashing.
    EXPECT_EQ(id, DeviceIdentity::resolve(defaults, machineId(raw)));
    ASSERT_TRUE(tessik::Uuid::fromString(id));
    EXPECT_EQ(id, tessik::Uuid::fromString(id)->toString()) << "upper-case UUID text";
    std::string bare = id;
    // Without dashes and in lower case the identifier has the raw id's form, so the comparison is
    // a fair one.
    std::erase(bare, '-');
    std::transform(bare.begin(), bare.end(), bare.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_NE(bare, raw) << "the machine id itself never leaves the machine";
    EXPECT_NE(id, DeviceIdentity::resolve(defaults, machineId("ffffffffffffffffffffffffffffffff")));
    EXPECT_EQ(defaults.writeCount(), 0u) << "with a machine id the stored key is never touched";
    EXPECT_FALSE(defaults.text(DeviceIdentity::kStoredKey));
}

TEST_F(DeviceIdentityTest, WithoutAMachineIdOneIdIsStoredOnceAndKept) {
    // Empty, not hexadecimal, and hexadecimal but only 16 digits long.
    for (const char* unreadable : {"", "not-an-id", "0123456789abcdef"}) {
        SCOPED_TRACE(unreadable);
        EXPECT_FALSE(DeviceIdentity::readMachineId(machineId(unreadable)));
    }
    auto missing = folder.path() / "absent";
    auto first = DeviceIdentity::resolve(defaults, missing);
    ASSERT_TRUE(tessik::Uuid::fromString(first));
    EXPECT_EQ(defaults.text(DeviceIdentity::kStoredKey), first);
    EXPECT_EQ(DeviceIdentity::resolve(defaults, missing), first);
    // Two calls, one write: the second found the stored identifier.
    EXPECT_EQ(defaults.writeCount(), 1u);
}

}  // namespace
}  // namespace varnel
