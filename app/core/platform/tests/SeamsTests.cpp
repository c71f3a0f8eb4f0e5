#include "core/platform/AppPaths.h"
#include "core/platform/Seams.h"

#include "varnel/testing/ToolHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace varnel {
namespace {

using testing::ScopedEnvironment;
using testing::ToolHome;

TEST(AppPathsTest, FollowTheirVariables) {
    ToolHome tools;
    ScopedEnvironment environment(tools.environment());
    EXPECT_EQ(AppPaths::varnelDir(), tools.home() / ".varnel");
    EXPECT_EQ(AppPaths::configDir(), tools.home() / ".config/varnel");
    EXPECT_EQ(AppPaths::tmpDir(), tools.home() / "tmp");
    {
        ScopedEnvironment noXdg({{"XDG_CONFIG_HOME", std::nullopt}, {"VARNEL_BUNDLE_DIR", "/opt/varnel"}});
        EXPECT_EQ(AppPaths::configDir(), tools.home() / ".config/varnel");
        EXPECT_EQ(AppPaths::bundleDir(), "/opt/varnel");
    }
    ScopedEnvironment noBundle({{"VARNEL_BUNDLE_DIR", std::nullopt}});
    EXPECT_TRUE(std::filesystem::exists(AppPaths::bundleDir() / "varnel_platform_tests"));
}

// The start-up clean-up walks these: each app's test library is among them (it once was
// not), a link or a file in the apps folder is not.
TEST(AppPathsTest, OwnFoldersHoldEverySaversFolderAndEachAppsLibraryButNoLink) {
    namespace fs = std::filesystem;
    ToolHome tools;
    ScopedEnvironment environment(tools.environment());
    auto varnel = AppPaths::varnelDir();
    for (const char* app : {"com.tessik.SampleShop", "org.example.Other"})
        fs::create_directories(AppPaths::appLibraryDir(varnel, app));
    fs::create_directories(tools.home() / "elsewhere");
    fs::create_directory_symlink(tools.home() / "elsewhere", AppPaths::appLibraryDir(varnel, "linked"));
    std::ofstream(AppPaths::appLibraryDir(varnel, "notes.txt")) << "the user's";

    auto folders = AppPaths::ownFolders();
    std::sort(folders.begin(), folders.end());
    std::vector<fs::path> expected = {varnel,
                                      AppPaths::runDir(),
                                      AppPaths::navPathsDir(),
                                      AppPaths::configDir(),
                                      varnel / "apps" / "com.tessik.SampleShop",
                                      varnel / "apps" / "org.example.Other"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(folders, expected);
}

TEST(CodesignSignerTest, SignsAdHocWhereCodesignExistsAndSkipsElsewhere) {
    ToolHome tools;
    ScopedEnvironment environment(tools.environment());
    CodesignSigner signer;
    EXPECT_TRUE(signer.signAdHoc("/copy/TessikMCP")) << "nothing to do without codesign";

    tools.installStub("codesign", {{.arguments = {"--force", "--sign", "-", "/broken"}, .standardError = "bad", .exitStatus = 1}},
                      tools.curatedBin());
    EXPECT_TRUE(signer.signAdHoc("/copy/TessikMCP"));
    EXPECT_FALSE(signer.signAdHoc("/broken"));
    EXPECT_EQ(tools.calls("codesign"), (std::vector<std::vector<std::string>>{{"--force", "--sign", "-", "/copy/TessikMCP"},
                                                                             {"--force", "--sign", "-", "/broken"}}));
}

}  // namespace
}  // namespace varnel
