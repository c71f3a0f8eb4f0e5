/*
 * Tests the parsers for adb, SDK and launcher output, then the device functions that run those
 * tools. The fixture writes shell scripts in place of `adb`, `emulator` and `android` into a
 * ToolHome; they answer from files in that home and log their arguments. A test therefore sets up
 * files, calls the function, and checks both its result and the log. Waits go through the
 * `sleeper` member, whose recorded requests show how often and how long a boot polled.
 */
#include "core/devices/AndroidDevices.h"

#include "varnel/testing/ToolHome.h"
#include "varnel/testing/RecordingSeams.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

namespace varnel {
namespace {

using namespace Devices;
using testing::ScopedEnvironment;
using testing::ToolHome;
namespace fs = std::filesystem;

// The emulator's offline line and the unauthorized one are dropped, as is the heading. Blanks
// around a line do not matter, and a serial may be an address with a port.
TEST(AndroidDevicesParsing, OnlyDevicesInTheDeviceStateAreListed) {
    EXPECT_EQ(parseAdbDevices("List of devices attached\nemulator-5554\tdevice\nemulator-5556\toffline\n"
                              "  10.0.2.2:5555\tdevice  \nbad\tunauthorized\n\n"),
              (std::vector<std::string> {"emulator-5554", "10.0.2.2:5555"}));
    EXPECT_TRUE(parseAdbDevices("").empty());
}

// Capital B is code 0x42 and small a is 0x61, so com.B.app comes before com.a.app; an order that
// ignored case would put it after. The package listed twice stays twice.
TEST(AndroidDevicesParsing, PackagesByCodePointWithDuplicatesKept) {
    auto apps = parsePackageList("package:com.b.app\npackage:com.B.app\n\npackage:com.a.app\npackage:com.a.app\n");
    std::vector<std::string> ids;
    for (const auto& app : apps) ids.push_back(app.bundleId + "=" + app.displayName);
    EXPECT_EQ(ids, (std::vector<std::string> {"com.B.app=com.B.app", "com.a.app=com.a.app", "com.a.app=com.a.app",
                                              "com.b.app=com.b.app"}));
}

// Every "package:" goes, also one that a removal joins together; a line of millions of them
// (hostile output) is read in one pass and leaves nothing.
TEST(AndroidDevicesParsing, EveryPackagePrefixIsTakenOutInOnePass) {
    auto ids = [](std::string_view output) {
        std::vector<std::string> found;
        for (const auto& app : parsePackageList(output)) found.push_back(app.bundleId);
        return found;
    };
    // In the second line, taking out the inner "package:" joins "pac" and "kage:" into a new one,
    // which must go as well. In the third the prefix stands in the middle and at the end, leaving
    // "com.c:" with its own colon.
    EXPECT_EQ(ids("package:package:com.a\npacpackage:kage:com.b\n package:com.c:package: \n"),
              (std::vector<std::string> {"com.a", "com.b", "com.c:"}));
    // Two million times 8 characters make a line of 16 million. Searching again from the start
    // after each removal would make the work grow with the square of the length.
    std::string many;
    for (int i = 0; i < 2'000'000; ++i) many += "package:";
    EXPECT_TRUE(ids(many).empty());
    EXPECT_EQ(ids(many + "com.x" + many), (std::vector<std::string> {"com.x"}));
}

TEST(AndroidDevicesParsing, PlatformInstalledOnlyWithTheWordAfterIt) {
    struct Case {
        const char* list;
        bool installed;
    };
    // A tab or two spaces must separate the name from the word; a single space does not count, nor
    // does another API level.
    const Case cases[] = {{"platforms/android-34  installed", true}, {"platforms/android-34\tinstalled", true},
                          {"platforms/android-34 installed", false}, {"platforms/android-34", false},
                          {"platforms/android-33  installed", false}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        EXPECT_EQ(isPlatformInstalled(c.list, 34), c.installed);
    }
}

// The launcher prints with status 0 even when nothing started; only an injected event counts.
TEST(AndroidDevicesParsing, ALaunchCountsOnlyWithAnInjectedEvent) {
    EXPECT_TRUE(launchSucceeded("Events injected: 1\n## Network stats: elapsed time=5ms\n"));
    EXPECT_FALSE(launchSucceeded("** No activities found to run, monkey aborted.\n"));
    // An injected event does not outweigh an abort reported after it.
    EXPECT_FALSE(launchSucceeded("Events injected: 1\n** Monkey aborted due to error.\n"));
    EXPECT_FALSE(launchSucceeded(""));
}

class AndroidDevicesTest : public ::testing::Test {
protected:
    void script(const fs::path& path, const std::string& body) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        fs::permissions(path, fs::perms::owner_all);
    }
    fs::path adb() const { return tools.home() / "Library/Android/sdk/platform-tools/adb"; }
    fs::path emulator() const { return tools.home() / "Library/Android/sdk/emulator/emulator"; }
    // adb answering from files: devices, the AVD name per serial, and a log of its calls.
    void installAdb() {
        // "$*" joins the arguments into one string, so the patterns match a call by its ending or
        // by a word within it, whatever serial comes first. Without ~/devices the listing is
        // empty, and without ~/avd the name query exits with 1.
        script(adb(), "echo \"$*\" >> \"$HOME/adb.log\"\n"
                      "case \"$*\" in\n"
                      "  devices) cat \"$HOME/devices\" 2>/dev/null;;\n"
                      "  *'emu avd name') [ -f \"$HOME/avd\" ] && cat \"$HOME/avd\" || exit 1;;\n"
                      "  *packages*) cat \"$HOME/packages\";;\n"
                      "  *monkey*) echo 'Events injected: 1';;\n"
                      "  *'install -r'*) echo 'Performing Streamed Install'; echo Success;;\n"
                      "esac");
    }
    // The Android command-line tool in ~/.varnel/bin: `sdk list` answers from ~/sdk-list,
    // `sdk install` prints ~/install-output and exits with ~/install-exit (0 without it),
    // `run` leaves its arguments in ~/android-run; every call logged in ~/android.log.
    void installAndroidCLI() {
        // 'sdk list' and run match only the whole argument string, while 'sdk install '* takes any
        // package. A `run` with extra arguments would leave no ~/android-run.
        script(tools.home() / ".varnel/bin/android",
               "echo \"$*\" >> \"$HOME/android.log\"\n"
               "case \"$*\" in\n"
               "  'sdk list') cat \"$HOME/sdk-list\" 2>/dev/null;;\n"
               "  'sdk install '*) cat \"$HOME/install-output\" 2>/dev/null; exit $(cat \"$HOME/install-exit\" 2>/dev/null || echo 0);;\n"
               "  run) echo \"$*\" > \"$HOME/android-run\";;\n"
               "esac");
    }
    std::string androidLog() const { return readText(tools.home() / "android.log"); }
    static std::string readText(const fs::path& path) {
        // A file that is not there reads as empty text, so a log can be checked even when the tool
        // was never called.
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void write(const std::string& name, const std::string& text) { std::ofstream(tools.home() / name) << text; }

    ToolHome tools;
    ScopedEnvironment environment {tools.environment()};
    RecordingSleeper sleeper;
};

TEST_F(AndroidDevicesTest, ThePlatformIsInstalledOnlyWhenTheListingLacksIt) {
    const std::string installing = "Installing Android SDK platforms/android-34...";
    struct Case {
        const char* name;
        const char* sdkList;
        const char* installOutput;
        int installExit;
        bool result;
        std::vector<std::string> statuses;
    };
    // The expected statuses double as the sign that an install was due: an empty list means the
    // platform was already there. The fifth case exits with 0 and still fails, because its output
    // contains an error; the sixth has no output and fails by its exit code alone.
    const std::vector<Case> cases = {
        {"installed, two spaces", "platforms/android-34  installed\n", "", 0, true, {}},
        {"installed, a tab", "build-tools\nplatforms/android-34\tinstalled\n", "", 0, true, {}},
        {"listed without the word", "platforms/android-34  available\n", "Done\n", 0, true,
         {installing, "Installed platforms/android-34"}},
        {"another level installed", "platforms/android-33  installed\n", "Done\n", 0, true,
         {installing, "Installed platforms/android-34"}},
        {"an error in any case", "", "Downloading...\nERROR: disk full\n", 0, false,
         {installing, "Failed to install platforms/android-34"}},
        {"a failed install", "", "", 1, false, {installing, "Failed to install platforms/android-34"}},
    };
    installAndroidCLI();
    for (const auto& c : cases) {
        write("sdk-list", c.sdkList);
        write("install-output", c.installOutput);
        write("install-exit", std::to_string(c.installExit));
        // The log grows with each call, so it is cleared to keep one case's install from counting
        // for the next.
        fs::remove(tools.home() / "android.log");
        std::vector<std::string> statuses;
        EXPECT_EQ(ensureAndroidPlatform(34, [&](const std::string& s) { statuses.push_back(s); }), c.result) << c.name;
        EXPECT_EQ(statuses, c.statuses) << c.name;
        // The newline in the search text makes it match the end of the logged call, so a longer
        // platform name would not pass.
        bool installed = androidLog().find("sdk install platforms/android-34\n") != std::string::npos;
        EXPECT_EQ(installed, !c.statuses.empty()) << c.name;
    }
}

TEST_F(AndroidDevicesTest, WithoutTheToolNoPlatformAndNoCLIBoot) {
    std::vector<std::string> statuses;
    EXPECT_FALSE(ensureAndroidPlatform(34, [&](const std::string& s) { statuses.push_back(s); }));
    // No status at all: without the tool, no install is announced that could not happen.
    EXPECT_TRUE(statuses.empty());
    EXPECT_FALSE(bootAndroidEmulatorViaCLI(sleeper));
    // An empty record shows that the boot gave up before its first wait.
    EXPECT_TRUE(sleeper.requested.empty());
}

// The device shows up on the third listing after the tool's `run`.
TEST_F(AndroidDevicesTest, TheCLIBootInstallsThePlatformStartsTheToolAndWaitsForTheDevice) {
    installAndroidCLI();
    // Each adb call is a new process, so the count of listings is kept in ~/polls. The closing
    // `exit 0` is needed because the `[ $n -ge 3 ]` test leaves status 1 on the first two
    // listings, which would make them look like failed commands.
    script(adb(), "echo \"$*\" >> \"$HOME/adb.log\"\n"
                  "case \"$*\" in\n"
                  "  devices) n=$(($(cat \"$HOME/polls\" 2>/dev/null || echo 0) + 1)); echo $n > \"$HOME/polls\"\n"
                  "           echo 'List of devices attached'; [ $n -ge 3 ] && printf 'emulator-5554\\tdevice\\n';;\n"
                  "esac\n"
                  "exit 0");
    EXPECT_EQ(bootAndroidEmulatorViaCLI(sleeper), "emulator-5554");
    // Three listings and three waits of 2 seconds.
    EXPECT_EQ(sleeper.requested, std::vector<std::chrono::milliseconds>(3, std::chrono::seconds(2)));
    // ~/sdk-list was never written, so the platform listing is empty and the boot has to install
    // android-34 first.
    EXPECT_NE(androidLog().find("sdk install platforms/android-34"), std::string::npos);
    EXPECT_NE(readText(tools.home() / "adb.log").find("-s emulator-5554 wait-for-device"), std::string::npos);
    // Started detached: it may write after the call has returned.
    for (int i = 0; i < 300 && readText(tools.home() / "android-run").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop above allows about 3 seconds, 300 times 10 ms, for the file to appear. Its content
    // shows that `run` was called without further arguments.
    EXPECT_EQ(readText(tools.home() / "android-run"), "run\n");
}

TEST_F(AndroidDevicesTest, WithoutAdbListingsFail) {
    // No adb script is written here. The listings must then give no value at all, which differs
    // from a list that is empty because no device is connected.
    EXPECT_FALSE(isADBAvailable());
    EXPECT_FALSE(listAndroidEmulators());
    EXPECT_FALSE(listAndroidApps("emulator-5554"));
}

// Deliberately without a shell: the device poll lists every 5 s, and a shell for each of its
// commands cost more than the command (zsh sets SHLVL; adb started directly sees none).
TEST_F(AndroidDevicesTest, TheListingRunsAdbWithoutAShell) {
    // Removes an SHLVL inherited from the shell that started the tests; otherwise adb would see it
    // even when started directly.
    ScopedEnvironment noShellLevel({{"SHLVL", std::nullopt}});
    script(adb(), "echo \"${SHLVL:-none}\" >> \"$HOME/levels\"\n"
                  "case \"$*\" in devices) printf 'List of devices attached\\nemulator-5554\\tdevice\\n';; "
                  "*) echo Pixel_7;; esac");
    EXPECT_EQ(listAndroidEmulators(), (std::vector<AndroidEmulator>{{"emulator-5554", "Pixel_7"}}));
    // Two lines for two adb calls, the device listing and the name query for its one device; both
    // must have run without a shell.
    EXPECT_EQ(readText(tools.home() / "levels"), "none\nnone\n");
}

TEST_F(AndroidDevicesTest, TheAvdNameIsItsFirstLineOrTheSerial) {
    installAdb();
    ASSERT_TRUE(isADBAvailable());
    std::ofstream(tools.home() / "devices") << "List of devices attached\nemulator-5554\tdevice\nemulator-5556\toffline\n";
    // The name query also prints OK on a second line, which must not become part of the name.
    std::ofstream(tools.home() / "avd") << "Pixel_7_API_34\nOK\n";
    EXPECT_EQ(listAndroidEmulators(), (std::vector<AndroidEmulator> {{"emulator-5554", "Pixel_7_API_34"}}));
    // From here the name query exits with 1, and the serial takes the place of the name.
    fs::remove(tools.home() / "avd");
    EXPECT_EQ(listAndroidEmulators(), (std::vector<AndroidEmulator> {{"emulator-5554", "emulator-5554"}}));
}

TEST_F(AndroidDevicesTest, ABootPollsThirtyTimesThenGivesUp) {
    installAdb();
    // The AVD list starts with a blank line, so the boot must skip it to find Pixel_7. Any other
    // call is the start itself: it stores its arguments and stays alive for 5 seconds, as a
    // running emulator would.
    script(emulator(), "case \"$1\" in -list-avds) printf '\\nPixel_7\\n';; *) echo \"$*\" > \"$HOME/emulator-args\"; sleep 5;; esac");
    // ~/devices does not exist yet, so each listing is empty and the polling runs to its limit.
    EXPECT_FALSE(bootAndroidEmulator(sleeper));
    EXPECT_EQ(sleeper.requested.size(), static_cast<std::size_t>(kBootPolls));
    // Now the first listing already names the device, so the second boot returns its serial.
    std::ofstream(tools.home() / "devices") << "List of devices attached\nemulator-5554\tdevice\n";
    EXPECT_EQ(bootAndroidEmulator(sleeper), "emulator-5554");
    std::ifstream args(tools.home() / "emulator-args");
    std::string line;
    std::getline(args, line);
    // The stored line comes from the emulator's start, since the -list-avds call takes the other
    // branch and writes nothing.
    EXPECT_EQ(line, "-avd Pixel_7 -no-snapshot-load");
}

TEST_F(AndroidDevicesTest, InstallAndLaunchReadTheirAnswers) {
    installAdb();
    std::ofstream(tools.home() / "packages") << "package:com.example.shop\n";
    auto apps = listAndroidApps("emulator-5554");
    ASSERT_TRUE(apps);
    ASSERT_EQ(apps->size(), 1u);
    // The blank and the apostrophe in the file name must reach adb as part of one argument.
    // Unquoted, the apostrophe would open a string in the shell and the install command would not
    // run.
    EXPECT_TRUE(installAPK("emulator-5554", (tools.home() / "my app's.apk").string()).succeeded);
    EXPECT_TRUE(launchAndroidApp("emulator-5554", "com.example.shop"));
}

// Identifiers are checked before any command; the APK path is quoted.
TEST_F(AndroidDevicesTest, HostileIdentifiersNeverRunAnything) {
    installAdb();
    // Handed to a shell, this text would end one command at the semicolon and run touch, leaving
    // ~/pwned behind.
    const std::string hostile = "x;touch $HOME/pwned";
    EXPECT_FALSE(listAndroidApps(hostile));
    EXPECT_FALSE(launchAndroidApp(hostile, "com.example.shop"));
    EXPECT_FALSE(launchAndroidApp("emulator-5554", hostile));
    EXPECT_FALSE(installAPK(hostile, "/tmp/a.apk").succeeded);
    // Here the path itself is accepted. Its apostrophe tries to close the quotes around it, so the
    // quoting has to keep it as plain text.
    installAPK("emulator-5554", "/tmp/a'; touch \"$HOME/pwned\"; echo '.apk");
    // One check covers all the calls above, since each of them would have created the same file.
    EXPECT_FALSE(fs::exists(tools.home() / "pwned"));
}

}  // namespace
}  // namespace varnel
