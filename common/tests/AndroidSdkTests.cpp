#include "common/AndroidSdk.h"

#include <gtest/gtest.h>

#include <fstream>

#include "testing/TemporaryDirectory.h"

namespace tessik {
namespace {

namespace fs = std::filesystem;

void installProgram(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "#!/bin/sh\n";
    fs::permissions(file, fs::perms::owner_all);
}

// adb is found on a Linux machine's own SDK folders and PATH too, not only where a Mac keeps
// it; the Mac's place stays first, so both deliverables drive the adb they always did there.
TEST(AndroidSdk, AdbIsTheFirstOfTheSdkFoldersThenThePath) {
    struct Case {
        const char* name;
        std::vector<const char*> installed;  // relative to the test folder
        const char* expected;
    };
    const Case kCases[] = {
        {"none anywhere: where a Mac keeps it", {}, "home/Library/Android/sdk/platform-tools/adb"},
        {"the path alone", {"bin/adb"}, "bin/adb"},
        {"~/Android/Sdk before the path", {"bin/adb", "home/Android/Sdk/platform-tools/adb"},
         "home/Android/Sdk/platform-tools/adb"},
        {"ANDROID_HOME before ~/Android/Sdk",
         {"home/Android/Sdk/platform-tools/adb", "sdk/platform-tools/adb"},
         "sdk/platform-tools/adb"},
        {"the Mac's folder first",
         {"sdk/platform-tools/adb", "home/Library/Android/sdk/platform-tools/adb"},
         "home/Library/Android/sdk/platform-tools/adb"},
    };
    for (const auto& c : kCases) {
        testing::TemporaryDirectory dir;
        for (const char* file : c.installed) installProgram(dir.path() / file);
        AndroidSdkPlaces places{dir.path() / "home", (dir.path() / "sdk").string(),
                                "/nonexistent:" + (dir.path() / "bin").string()};
        EXPECT_EQ(androidSdkTool(places, "platform-tools/adb"), dir.path() / c.expected) << c.name;
    }
}

TEST(AndroidSdk, AFileThatIsNotExecutableIsPassedOver) {
    testing::TemporaryDirectory dir;
    installProgram(dir.path() / "bin/adb");
    fs::create_directories(dir.path() / "home/Android/Sdk/platform-tools");
    std::ofstream(dir.path() / "home/Android/Sdk/platform-tools/adb") << "not a program";
    AndroidSdkPlaces places{dir.path() / "home", "", (dir.path() / "bin").string()};
    EXPECT_EQ(androidSdkTool(places, "platform-tools/adb"), dir.path() / "bin/adb");
}

}  // namespace
}  // namespace tessik
