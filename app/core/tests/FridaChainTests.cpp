#include "core/devices/AndroidTools.h"
#include "core/devices/FridaChain.h"

#include "varnel/testing/AndroidStandIn.h"

#include "testing/ProcessWatch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace varnel {
namespace {

using namespace SetupService;
using testing::AndroidStandIn;
using Fact = AndroidStandIn::Fact;
using testing::ScopedEnvironment;
using testing::ToolHome;
namespace fs = std::filesystem;

// Waits a tenth of what is asked, so the fake bridge has time to write while tests stay quick.
class ShortSleeper final : public Sleeper {
public:
    void sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration / 10); }
};

// The stateful emulator and python3 of the stand-in; a bundle holding the bridge script.
class FridaChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(bundle);
        std::ofstream(bundle / "tessik-bridge.py") << "# the bridge\n";
    }
    void TearDown() override {
        if (result.bridgeProcess) result.bridgeProcess->terminate();
    }
    void script(const fs::path& path, const std::string& body) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
    }

    ToolHome tools;
    AndroidStandIn device {tools};
    fs::path bundle = tools.home() / "bundle";
    ScopedEnvironment environment {[this] {
        auto variables = tools.environment();
        variables["VARNEL_BUNDLE_DIR"] = (tools.home() / "bundle").string();
        return variables;
    }()};
    ShortSleeper sleeper;
    std::vector<ConsentRequest> asked;
    CaptureChainOptions options {"https://downloads.example", [this](const ConsentRequest& r) {
                                     asked.push_back(r);
                                     return true;
                                 }, &sleeper};
    std::vector<std::string> statuses;
    StatusCallback onStatus = [this](const std::string& s) { statuses.push_back(s); };
    PreLaunchResult result;
};

TEST_F(FridaChainTest, TheHappyPreparationIsHookedInOrder) {
    device.set(Fact::fridaRunning);
    device.set(Fact::deviceFridaVersion, "16.1.4\n");
    result = preLaunchAndroid("com.example.shop", std::nullopt, std::nullopt, options, onStatus);
    EXPECT_EQ(result.serial, "emulator-5554");
    EXPECT_TRUE(result.success);
    ASSERT_TRUE(result.bridgeProcess);
    EXPECT_TRUE(result.tessikHooked);
    ASSERT_EQ(statuses.size(), 8u);
    statuses[5] = "Bridge started";
    EXPECT_EQ(statuses, (std::vector<std::string> {
                            "Looking for Android emulator...", "Emulator: emulator-5554", "Unlocking screen...",
                            "Setting up Frida for Tessik network capture...",
                            "Starting Tessik bridge (injects network/log capture)...", "Bridge started",
                            "Bridge connected \u2014 capturing traffic",
                            "\u2705 Tessik hooked \u2014 network logs + analytics events available"}));
    // The script was installed for later runs; 16.1.4 against 16.7.3 needed no redeploy.
    EXPECT_TRUE(fs::exists(tools.home() / ".varnel/bin/tessik-bridge.py"));
    EXPECT_EQ(device.adbLog().find("push"), std::string::npos);
    EXPECT_TRUE(asked.empty());

    // A second start ends the first bridge: only our own, by its pid file.
    int first = result.bridgeProcess->pid();
    auto second = startBridge("emulator-5554", "com.example.shop", options, {});
    ASSERT_TRUE(second);
    EXPECT_TRUE(tessik::testing::processEnds(first));
    second->terminate();
}

TEST_F(FridaChainTest, ANewMajorVersionRedeploysAndAFailedDownloadFailsClosed) {
    device.set(Fact::fridaRunning);
    device.set(Fact::deviceFridaVersion, "16.7.3\n");
    device.setHostFridaVersion("17.0.0");
    script(tools.localBin() / "curl", "exit 22");
    EXPECT_FALSE(ensureFridaServer("emulator-5554", options, onStatus));
    EXPECT_EQ(statuses, (std::vector<std::string> {
                            "Frida version mismatch on device \u2014 reinstalling to match host...",
                            "Downloading frida-server 17.0.0 (arm64)...", "Failed to download frida-server",
                            "frida-server not available. Install Frida: pip3 install frida-tools"}));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].detail, "https://downloads.example/frida/frida/releases/download/17.0.0/frida-server-17.0.0-android-arm64.xz");
    EXPECT_NE(device.adbLog().find("killall"), std::string::npos);
}

TEST_F(FridaChainTest, RootRefusedLaunchesWithoutCapture) {
    device.set(Fact::rootRefused);
    result = preLaunchAndroid("com.example.shop", std::nullopt, std::string("emulator-9999"), options, onStatus);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.serial, "emulator-5554");  // the preferred one is not connected
    EXPECT_FALSE(result.bridgeProcess);
    EXPECT_FALSE(result.tessikHooked);
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "adb root not available on this emulator image"),
              statuses.end());
    EXPECT_EQ(statuses.back(), "\u26A0\uFE0F Frida not available \u2014 launching com.example.shop without Tessik injection");
}

// A failed install is said, not passed over.
TEST_F(FridaChainTest, AFailedApkInstallIsReported) {
    device.set(Fact::rootRefused);
    std::ofstream(tools.home() / "shop.apk") << "apk";
    result = preLaunchAndroid("com.example.shop", (tools.home() / "shop.apk").string(), std::nullopt, options, onStatus);
    ASSERT_GE(statuses.size(), 4u);
    EXPECT_EQ(statuses[2], "Installing APK...");
    EXPECT_EQ(statuses[3], "APK install failed");
}

TEST_F(FridaChainTest, AStaleCaptureFileIsNotFresh) {
    fs::create_directories(AndroidTools::captureFile().parent_path());
    std::ofstream(AndroidTools::captureFile()) << "{}";
    EXPECT_TRUE(isCaptureFresh());
    fs::last_write_time(AndroidTools::captureFile(), fs::file_time_type::clock::now() - std::chrono::seconds(31));
    EXPECT_FALSE(isCaptureFresh());
}

TEST_F(FridaChainTest, HostileIdentifiersNeverRunAnything) {
    const std::string hostile = "x;touch $HOME/pwned";
    EXPECT_FALSE(isFridaRunning(hostile));
    EXPECT_FALSE(startBridge(hostile, "com.example.shop", options, {}));
    EXPECT_FALSE(startBridge("emulator-5554", hostile, options, {}));
    result = preLaunchAndroid(hostile, std::nullopt, hostile, options, {});
    EXPECT_FALSE(fs::exists(tools.home() / "pwned"));
}

TEST(FridaDownloadChecks, XzThenElfForTheAbi) {
    EXPECT_TRUE(hasXzMagic(std::string("\xFD" "7zXZ\0rest", 10)));
    EXPECT_FALSE(hasXzMagic("<html>Not Found</html>"));
    std::string elf(20, '\0');
    elf.replace(0, 4, "\x7F" "ELF");
    elf[4] = 2;
    elf[18] = static_cast<char>(183);
    EXPECT_TRUE(isElfFor(elf, "arm64"));
    EXPECT_FALSE(isElfFor(elf, "x86_64"));
    elf[18] = 62;
    EXPECT_TRUE(isElfFor(elf, "x86_64"));
    EXPECT_FALSE(isElfFor("\x7F" "ELF", "arm64"));
}

}  // namespace
}  // namespace varnel
