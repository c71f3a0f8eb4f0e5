#include "core/devices/AndroidCLI.h"
#include "core/devices/AndroidTools.h"
#include "core/setup/SetupService.h"

#include "varnel/testing/ToolHome.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using testing::ScopedEnvironment;
using testing::ToolHome;

class AndroidToolsTest : public ::testing::Test {
protected:
    ToolHome tools;
    ScopedEnvironment environment{[this] {
        auto variables = tools.environment();
        variables["ANDROID_HOME"] = (tools.home() / "sdk-from-variable").string();
        return variables;
    }()};
};

TEST_F(AndroidToolsTest, ToolPathsTakeTheFirstSdkThatHasThem) {
    auto home = tools.home();
    EXPECT_EQ(AndroidTools::adbPath(), (home / "Library/Android/sdk/platform-tools/adb").string()) << "none anywhere";

    tools.installStub("adb", {}, home / "Android/Sdk/platform-tools");
    EXPECT_EQ(AndroidTools::adbPath(), (home / "Android/Sdk/platform-tools/adb").string());
    tools.installStub("adb", {}, home / "sdk-from-variable/platform-tools");
    EXPECT_EQ(AndroidTools::adbPath(), (home / "sdk-from-variable/platform-tools/adb").string());
    tools.installStub("adb", {}, home / "Library/Android/sdk/platform-tools");
    EXPECT_EQ(AndroidTools::adbPath(), (home / "Library/Android/sdk/platform-tools/adb").string());

    tools.installStub("emulator", {}, home / "Android/Sdk/emulator");
    EXPECT_EQ(AndroidTools::emulatorPath(), (home / "Android/Sdk/emulator/emulator").string());
}

TEST_F(AndroidToolsTest, AndroidCLIIsFoundInItsFoldersThenOnThePath) {
    auto home = tools.home();
    EXPECT_EQ(Devices::androidCLIPath(), std::nullopt);
    tools.installStub("android", {});  // ~/.local/bin, reached through "which", once asked anew (the
                                       // answer before is kept: AndroidCLIInstallTest.ThePathIsAsked...)
    EXPECT_EQ(Devices::androidCLIPathAnew(), (tools.localBin() / "android").string());
    EXPECT_EQ(Devices::androidCLIPath(), (tools.localBin() / "android").string());
    tools.installStub("android", {}, home / "Library/Android/sdk/cmdline-tools/latest/bin");
    EXPECT_EQ(Devices::androidCLIPath(), (home / "Library/Android/sdk/cmdline-tools/latest/bin/android").string());
    tools.installStub("android", {}, home / ".varnel/bin");
    EXPECT_EQ(Devices::androidCLIPath(), (home / ".varnel/bin/android").string());
}

TEST_F(AndroidToolsTest, DeviceCommandsQuoteEveryValue) {
    tools.installStub("adb", {}, tools.home() / "Library/Android/sdk/platform-tools");
    auto adb = AndroidTools::adbPath();
    EXPECT_EQ(AndroidTools::adbCommand(std::nullopt, {"devices"}), "'" + adb + "' 'devices'");
    EXPECT_EQ(AndroidTools::adbCommand("emulator-5554", {"install", "-r", "/my apps/a.apk"}),
              "'" + adb + "' -s 'emulator-5554' 'install' '-r' '/my apps/a.apk'");
    EXPECT_EQ(AndroidTools::adbCommand("emu;reboot", {"devices"}), std::nullopt);
    EXPECT_EQ(AndroidTools::adbShellCommand("-s", {"id"}), std::nullopt);
}

TEST_F(AndroidToolsTest, TheRemotePartReachesTheDeviceShellQuoted) {
    tools.installStub("adb", {}, tools.home() / "Library/Android/sdk/platform-tools");
    auto command = AndroidTools::adbShellCommand("emulator-5554", {"pm", "list", "packages", "a b;reboot", "it's"});
    ASSERT_TRUE(command);
    ASSERT_TRUE(SetupService::shell(*command));
    auto calls = tools.calls("adb");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (std::vector<std::string>{"-s", "emulator-5554", "shell",
                                                  "'pm' 'list' 'packages' 'a b;reboot' 'it'\\''s'"}));
}

TEST_F(AndroidToolsTest, BridgeContract) {
    EXPECT_EQ(AndroidTools::captureFile(), tools.home() / ".varnel/android-capture.json");
    EXPECT_EQ(AndroidTools::commandsFile(), tools.home() / ".varnel/android-commands.json");
    EXPECT_EQ(AndroidTools::bridgeArguments("/b/tessik-bridge.py", "com.x.app", "emulator-5554"),
              (std::vector<std::string>{"python3", "/b/tessik-bridge.py", "com.x.app", "--serial", "emulator-5554"}));
}

}  // namespace
}  // namespace varnel
