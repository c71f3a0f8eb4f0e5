// The user's private folder and service registry when another account has taken their usual
// names in the shared /tmp, and a private folder moved by TESSIK_TMP_DIR.

#include "testing/AnotherAccount.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <set>

namespace tessik {
namespace {

namespace fs = std::filesystem;

void expectUsersOwn(const fs::path& folder, uid_t user) {
    struct stat info {};
    ASSERT_EQ(::lstat(folder.c_str(), &info), 0) << folder;
    EXPECT_EQ(info.st_uid, user);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// Mended fault: each process fell back to a fresh random folder of its own, so TessikMCP
// wrote its token where Varnel never looked and the probe's marker where TessikMCP never
// looked. Every process of the user now falls back to the same folder in the home.
// Mended fault: the registry's folder had no fallback at all: the probe advertised nothing
// and TessikMCP found nothing. It now falls back alike, inside that folder in the home.
TEST(PrivateTmp, AFolderPlantedByAnotherAccountLeavesTheUsersProcessesOneFolder) {
    if (!testing::canPlayAnotherAccount()) GTEST_SKIP() << "only root can play two other accounts";
    constexpr uid_t user = 4391;
    struct Case {
        const char* planted;
        std::vector<std::string> arguments;
        fs::path fallback;  // under the home
        bool saysRefused;
    };
    const Case kCases[] = {
        {"tessik", {TESSIK_PRINT_TMP_DIR}, ".tessik", true},
        {"tessik-discovery", {TESSIK_PRINT_TMP_DIR, "discovery"}, ".tessik/discovery", false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.planted);
        testing::PlantedPrivateFolder folder(user, 4392, c.planted);
        const std::vector<std::string> environment = {"HOME=" + folder.home().string(), "PATH=/usr/bin:/bin"};
        auto expected = (folder.home() / c.fallback).string() + "\n";
        if (c.saysRefused) expected += "refused " + folder.planted().string() + "\n";
        std::set<std::string> seen;
        for (int start = 0; start < 3; ++start) {
            auto printed = testing::runAsAccount(user, c.arguments, environment);
            EXPECT_EQ(printed, expected);
            seen.insert(printed);
        }
        EXPECT_EQ(seen.size(), 1u) << "every start picks the same folder";
        expectUsersOwn(folder.home() / ".tessik", user);
        expectUsersOwn(folder.home() / c.fallback, user);
        EXPECT_TRUE(fs::is_empty(folder.planted())) << "nothing of the user's goes into the planted folder";
    }
}

// Mended fault: TESSIK_TMP_DIR was taken as it was. A folder not made yet stayed missing, so
// the probe could not be staged nor a screenshot or session log written there; one another
// account made was used. It is now made 0700, and checked, as the default folder is.
TEST(PrivateTmp, AMovedFolderIsMadeAndCheckedAsTheDefaultIs) {
    if (!testing::canPlayAnotherAccount()) GTEST_SKIP() << "only root can play two other accounts";
    constexpr uid_t user = 4389;
    testing::PlantedPrivateFolder folder(user, 4390);
    auto notMadeYet = folder.home() / "not-made-yet" / "tessik";
    struct Case {
        const char* name;
        fs::path moved;
        std::string printed;
        fs::path used;
    };
    const Case kCases[] = {
        {"not made yet", notMadeYet, notMadeYet.string() + "\n", notMadeYet},
        {"another account's", folder.planted(),
         (folder.home() / ".tessik").string() + "\nrefused " + folder.planted().string() + "\n", folder.home() / ".tessik"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> environment = {"HOME=" + folder.home().string(), "PATH=/usr/bin:/bin",
                                                      "TESSIK_TMP_DIR=" + c.moved.string()};
        EXPECT_EQ(testing::runAsAccount(user, {TESSIK_PRINT_TMP_DIR}, environment), c.printed);
        expectUsersOwn(c.used, user);
    }
    EXPECT_TRUE(fs::is_empty(folder.planted()));
}

}  // namespace
}  // namespace tessik
