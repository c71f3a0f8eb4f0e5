#include "core/devices/AndroidTools.h"
#include "core/devices/FridaChain.h"
#include "core/platform/FileDigest.h"

#include "varnel/testing/AndroidStandIn.h"

#include "testing/ProcessWatch.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <thread>

namespace varnel {
namespace {

using namespace Devices;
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
    // The members are built before this runs, so VARNEL_BUNDLE_DIR already names the bundle
    // folder; the script only has to exist before a test asks for the bridge.
    void SetUp() override {
        fs::create_directories(bundle);
        std::ofstream(bundle / "tessik-bridge.py") << "# the bridge\n";
    }
    // A failed ASSERT leaves the test body at once, so the bridge kept in result is ended here.
    // The pointer is null when a run went on without capture.
    void TearDown() override {
        if (result.bridgeProcess) result.bridgeProcess->terminate();
    }
    void script(const fs::path& path, const std::string& body) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
    }

    // Declaration order matters: device, bundle and environment are all initialised from tools, so
    // it must stay first.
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
    // options holds pointers into the fixture (this and sleeper), so a copy of it must not outlive
    // the test.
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
    // This entry is overwritten, so the comparison below does not depend on its text. The size
    // check above is an ASSERT because the index would otherwise be out of range.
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
    // result still holds the first process, so the new one is kept apart and ended by hand below;
    // TearDown would not reach it. The empty callback means no status is reported.
    auto second = startBridge("emulator-5554", "com.example.shop", options, {});
    ASSERT_TRUE(second);
    EXPECT_TRUE(tessik::testing::processEnds(first));
    second->terminate();
}

// The host reports 17.0.0 and the device 16.7.3, so the majors 17 and 16 differ and a new server
// is wanted. When its download fails the answer is false, although a server was running at the
// start.
TEST_F(FridaChainTest, ANewMajorVersionRedeploysAndAFailedDownloadFailsClosed) {
    device.set(Fact::fridaRunning);
    device.set(Fact::deviceFridaVersion, "16.7.3\n");
    device.setHostFridaVersion("17.0.0");
    // The script saves its arguments one per line and exits with 22, the status curl gives for an
    // HTTP error under -f. The shell expands $HOME when the script runs, not when it is written.
    script(tools.localBin() / "curl", "printf '%s\\n' \"$@\" > \"$HOME/curl-arguments\"; exit 22");
    EXPECT_FALSE(ensureFridaServer("emulator-5554", options, onStatus));
    // Mended: curl's options end before the address, which is never read as one.
    std::ifstream arguments(tools.home() / "curl-arguments");
    std::vector<std::string> lines;
    for (std::string line; std::getline(arguments, line);) lines.push_back(line);
    // Stops here when there are fewer than two lines, since size() - 2 is unsigned and would wrap
    // to a huge index.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], "--");
    EXPECT_EQ(lines.back(), "https://downloads.example/frida/frida/releases/download/17.0.0/frida-server-17.0.0-android-arm64.xz");
    EXPECT_EQ(statuses, (std::vector<std::string> {
                            "Frida version mismatch on device \u2014 reinstalling to match host...",
                            "Downloading frida-server 17.0.0 (arm64)...", "Failed to download frida-server",
                            "frida-server not available. Install Frida: pip3 install frida-tools"}));
    // One question, for the download itself; with no archive fetched there is no sum to ask about.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].detail, "https://downloads.example/frida/frida/releases/download/17.0.0/frida-server-17.0.0-android-arm64.xz");
    EXPECT_NE(device.adbLog().find("killall"), std::string::npos);
}

// Mended: a downloaded frida-server, checked only by its archive and ELF headers, ran as root
// on the emulator. It runs only with its archive's sum pinned (a service setting), or with the
// user's yes to the sum shown.
TEST_F(FridaChainTest, ADownloadRunsOnlyWithItsSumPinnedOrApproved) {
    // curl -fsSL --max-filesize N -o <archive> -- <url>; xz -d -f <archive> leaves an arm64 ELF.
    script(tools.localBin() / "curl", "printf '\\3757zXZ\\000frida' > \"$5\"");
    // The third argument is the archive, and ${3%.xz} is its name without the suffix. The bytes
    // form a 20-byte ELF start: byte 4 is 2 for 64-bit, and byte 18 is octal 267, which is 183,
    // the machine number of arm64.
    script(tools.localBin() / "xz", "printf '\\177ELF\\002\\001\\001\\000\\000\\000\\000\\000\\000\\000\\000\\000"
                                    "\\002\\000\\267\\000' > \"${3%.xz}\"; rm -f \"$3\"");
    // Holds the same eleven bytes that the curl script writes, so its sum equals that of the
    // archive each case downloads.
    auto sample = tools.home() / "sample.xz";
    // The literal is split after \xFD because the 7 would be read as another hex digit. The zero
    // byte is added as a string of length one, since a zero inside a literal would end the text
    // there.
    std::ofstream(sample, std::ios::binary) << std::string("\xFD" "7zXZ") + std::string(1, '\0') + "frida";
    auto sum = sha256Hex(sample);
    ASSERT_TRUE(sum);
    const std::string otherSum(64, 'a');
    struct Case {
        const char* name;
        std::string pinned;  // the setting's text
        bool approvesSum;
        // Expected both as the return value and as the presence of the local server file.
        bool used;
        // The download question counts as one; a second is the question about the sum.
        std::size_t questions;
        std::string lastStatus;
    };
    // The fourth case pins a sum under 16.7.3 while the host is 17.0.0, so the pin does not apply
    // and the user is asked. In the third case the user would approve, yet a pin that differs
    // decides alone.
    const Case cases[] = {
        {"pinned and matching: no question about the sum", "17.0.0 arm64 " + *sum + "\n", false, true, 1,
         "frida-server downloaded to ~/.varnel/bin/"},
        {"pinned, upper case", "17.0.0  arm64\t" + [&] {
             // Besides the upper case, this setting has two spaces and a tab between its fields,
             // and it must still match.
             std::string upper = *sum;
             for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             return upper;
         }(), false, true, 1, "frida-server downloaded to ~/.varnel/bin/"},
        {"pinned but different: refused without asking", "17.0.0 arm64 " + otherSum, true, false, 1,
         "frida-server 17.0.0 does not match its pinned SHA-256 \u2014 not used"},
        {"not pinned, the user approves the shown sum", "16.7.3 arm64 " + *sum, true, true, 2,
         "frida-server downloaded to ~/.varnel/bin/"},
        {"not pinned, the user declines", "", false, false, 2, "frida-server not used: its SHA-256 was not approved"},
    };
    device.setHostFridaVersion("17.0.0");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the file left by the second case would still be there in the third, which
        // expects none.
        fs::remove(localFridaServer());
        statuses.clear();
        asked.clear();
        // A copy for each case, so pins and consent do not carry over to the next.
        auto local = options;
        local.pinnedSums = parseFridaServerSums(c.pinned);
        local.consent = [&](const ConsentRequest& request) {
            asked.push_back(request);
            // The download is approved in each case, so a refusal falls on the sum question alone.
            return request.title.starts_with("Download") || c.approvesSum;
        };
        EXPECT_EQ(downloadFridaServer("emulator-5554", local, onStatus), c.used);
        EXPECT_EQ(fs::exists(localFridaServer()), c.used);
        // An ASSERT, because asked[1] is read next.
        ASSERT_EQ(asked.size(), c.questions);
        if (c.questions == 2) {
            EXPECT_EQ(asked[1].title, "Run frida-server 17.0.0 (arm64) as root on the emulator?");
            EXPECT_NE(asked[1].detail.find(*sum), std::string::npos) << "the sum is shown";
        }
        ASSERT_FALSE(statuses.empty());
        EXPECT_EQ(statuses.back(), c.lastStatus);
    }
}

TEST(FridaSumsTest, LinesOfVersionArchitectureAndSum) {
    const std::string sum(64, 'c');
    // Two of these lines survive. The x86 line has 63 digits instead of 64, the x86_64 line has a
    // fourth field, and the comment and the blank line are skipped. The last line ends in \r\n and
    // its sum must come out without the \r.
    auto sums = parseFridaServerSums("16.7.3 arm64 " + sum + "\n# a comment\n17.0.0 x86 " + sum.substr(1) +
                                     "\n17.0.0 x86_64 " + sum + " extra\n\n17.1.0 arm " + sum + "\r\n");
    EXPECT_EQ(sums, (FridaServerSums{{"16.7.3 arm64", sum}, {"17.1.0 arm", sum}}));
}

TEST_F(FridaChainTest, RootRefusedLaunchesWithoutCapture) {
    device.set(Fact::rootRefused);
    result = preLaunchAndroid("com.example.shop", std::nullopt, std::string("emulator-9999"), options, onStatus);
    // success means that the launch may go on, not that capture works; the two checks below tell
    // that apart.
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
    // In the full run above the first two statuses are the search and the emulator found. The
    // install comes right after them, at 2 and 3.
    ASSERT_GE(statuses.size(), 4u);
    EXPECT_EQ(statuses[2], "Installing APK...");
    EXPECT_EQ(statuses[3], "APK install failed");
}

TEST_F(FridaChainTest, AStaleCaptureFileIsNotFresh) {
    fs::create_directories(AndroidTools::captureFile().parent_path());
    std::ofstream(AndroidTools::captureFile()) << "{}";
    EXPECT_TRUE(isCaptureFresh());
    // Moving the date back saves waiting. The content stays the same for both checks, so the
    // modification time alone decides.
    fs::last_write_time(AndroidTools::captureFile(), fs::file_time_type::clock::now() - std::chrono::seconds(31));
    EXPECT_FALSE(isCaptureFresh());
}

TEST_F(FridaChainTest, HostileIdentifiersNeverRunAnything) {
    // If this text reached a shell unquoted, the part after the semicolon would create the file
    // looked for at the end. It is tried as serial, as package name and as both.
    const std::string hostile = "x;touch $HOME/pwned";
    EXPECT_FALSE(isFridaRunning(hostile));
    EXPECT_FALSE(startBridge(hostile, "com.example.shop", options, {}));
    EXPECT_FALSE(startBridge("emulator-5554", hostile, options, {}));
    result = preLaunchAndroid(hostile, std::nullopt, hostile, options, {});
    EXPECT_FALSE(fs::exists(tools.home() / "pwned"));
}

TEST(FridaDownloadChecks, XzThenElfForTheAbi) {
    // The length is given because of the zero byte in the middle: 1 + 4 + 1 + 4 makes 10.
    EXPECT_TRUE(hasXzMagic(std::string("\xFD" "7zXZ\0rest", 10)));
    EXPECT_FALSE(hasXzMagic("<html>Not Found</html>"));
    // Twenty bytes just cover the machine field at offsets 18 and 19.
    std::string elf(20, '\0');
    elf.replace(0, 4, "\x7F" "ELF");
    // 2 marks a 64-bit file.
    elf[4] = 2;
    // 183 is the ELF machine number of arm64 and 62 that of x86_64. The cast is needed because 183
    // does not fit a signed char.
    elf[18] = static_cast<char>(183);
    EXPECT_TRUE(isElfFor(elf, "arm64"));
    EXPECT_FALSE(isElfFor(elf, "x86_64"));
    elf[18] = 62;
    EXPECT_TRUE(isElfFor(elf, "x86_64"));
    // Four bytes carry the magic but end before the class and machine fields, so the check must
    // refuse them by length.
    EXPECT_FALSE(isElfFor("\x7F" "ELF", "arm64"));
}

}  // namespace
}  // namespace varnel
