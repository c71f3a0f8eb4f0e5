// The user's private folder when another account has taken its usual name in the shared /tmp.

#include "testing/AnotherAccount.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>

namespace tessik {
namespace {

namespace fs = std::filesystem;

// Mended fault: each process fell back to a fresh random folder of its own, so TessikMCP
// wrote its token where Varnel never looked and the probe's marker where TessikMCP never
// looked. Every process of the user now falls back to the same folder in the home.
TEST(PrivateTmp, AFolderPlantedByAnotherAccountLeavesTheUsersProcessesOneFolder) {
    if (!testing::canPlayAnotherAccount()) GTEST_SKIP() << "only root can play two other accounts";
    constexpr uid_t user = 4391;
    testing::PlantedPrivateFolder folder(user, 4392);

    const std::vector<std::string> environment = {"HOME=" + folder.home().string(), "PATH=/usr/bin:/bin"};
    std::set<std::string> seen;
    for (int start = 0; start < 3; ++start) {
        auto printed = testing::runAsAccount(user, {TESSIK_PRINT_TMP_DIR}, environment);
        EXPECT_EQ(printed, (folder.home() / ".tessik").string() + "\nrefused " + folder.planted().string() + "\n");
        seen.insert(printed);
    }
    EXPECT_EQ(seen.size(), 1u) << "every start picks the same folder";
    struct stat info {};
    ASSERT_EQ(::lstat((folder.home() / ".tessik").c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, user);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::is_empty(folder.planted())) << "nothing of the user's goes into the planted folder";
}

}  // namespace
}  // namespace tessik
