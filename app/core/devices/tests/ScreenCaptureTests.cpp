/*
 * Drives the screenshot code with a fake command runner, so no simulator, emulator or adb is
 * needed. Each test sets the bytes a program would write to its file or to standard output, calls
 * capture, and then compares the returned frame and the recorded commands. The fake also looks at
 * the output folder while a command runs, because the folder is gone once capture returns. The
 * last test leaves the fake aside and reads real files through the bounded reader.
 */
#include "core/devices/ScreenCapture.h"

#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using tessik::ProcessRequest;
using tessik::ProcessResult;

constexpr char kUdid[] = "A1B2C3D4-0000-4000-8000-00000000000A";
constexpr char kSerial[] = "emulator-5554";

// A runner that records each argument vector and, for a file-writing command, writes the
// bytes it is given to the file its arguments name (the argument after "screenshot" or "-o").
class FakeCapture {
public:
    // The lambdas refer to this object, so it must outlive the tools it returns; cli is copied
    // into its own lambda. With nullopt the Android tool counts as absent.
    ScreenCapture::Tools tools(std::optional<std::string> cli = std::nullopt) {
        return {[this](const ProcessRequest& request) -> tessik::Result<ProcessResult> {
                    calls.push_back(request.arguments);
                    timeouts.push_back(request.timeout);
                    const auto& args = request.arguments;
                    // The bound keeps args[i + 1] valid when the option is the last argument.
                    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
                        if (args[i] == "screenshot" || args[i] == "-o") {
                            files.push_back(args[i + 1]);
                            // Zeroed first, so a failed stat records mode 0 and the check for 0700
                            // fails instead of reading garbage.
                            struct stat info {};
                            ::stat(fs::path(args[i + 1]).parent_path().c_str(), &info);
                            // The mask drops the file type bits and leaves the permissions.
                            folderModes.push_back(info.st_mode & 0777);
                            // A program without an entry in fileBytes gets an empty file.
                            std::ofstream(args[i + 1], std::ios::binary) << fileBytes[args[0]];
                        }
                    }
                    ProcessResult result;
                    // Each command reports success, so the size of the frame, not the exit status,
                    // decides about a fallback.
                    result.exitStatus = 0;
                    result.standardOutput = outputBytes;
                    result.outputTooLarge = outputTooLarge;
                    return result;
                },
                [cli] { return cli; }, [] { return std::string("/sdk/adb"); },
                [this] { return home.path(); }};
    }

    tessik::testing::TemporaryDirectory home{"varnel-capture"};
    std::vector<std::vector<std::string>> calls;
    std::vector<std::optional<std::chrono::milliseconds>> timeouts;
    std::vector<std::string> files;
    std::vector<unsigned> folderModes;
    std::map<std::string, std::string> fileBytes;  // by program
    std::string outputBytes;
    bool outputTooLarge = false;
};

TEST(ScreenCapture, SimulatorFrameGoesThroughAFreshPrivateFileThatIsRemoved) {
    FakeCapture fake;
    fake.fileBytes["xcrun"] = std::string(2000, 'p');
    EXPECT_EQ(ScreenCapture::capture(fake.tools(), kUdid, false), std::string(2000, 'p'));
    ASSERT_EQ(fake.calls.size(), 1u);
    // The file name is not known beforehand, so the expected arguments are built from the recorded
    // one.
    EXPECT_EQ(fake.calls[0], ScreenCapture::simulatorArguments(kUdid, fake.files[0]));
    EXPECT_EQ(fake.timeouts[0], ScreenCapture::kCommandTimeout);
    EXPECT_EQ(fake.folderModes[0], 0700u);
    EXPECT_FALSE(fs::exists(fs::path(fake.files[0]).parent_path()));
    // The next capture gets another folder.
    ScreenCapture::capture(fake.tools(), kUdid, false);
    // This also shows that a leftover from one capture cannot be taken for the next one's frame.
    EXPECT_NE(fs::path(fake.files[1]).parent_path(), fs::path(fake.files[0]).parent_path());
}

TEST(ScreenCapture, AndroidFallsBackToAdbStandardOutputInTheSameCapture) {
    FakeCapture fake;
    fake.fileBytes["/opt/android"] = std::string(999, 'c');  // too small: dropped
    fake.outputBytes = std::string(5000, 'a');
    EXPECT_EQ(ScreenCapture::capture(fake.tools("/opt/android"), kSerial, true), fake.outputBytes);
    // Two calls in this order: the tool first, and adb only after its 999-byte frame was dropped.
    ASSERT_EQ(fake.calls.size(), 2u);
    EXPECT_EQ(fake.calls[0], ScreenCapture::androidCLIArguments("/opt/android", kSerial, fake.files[0]));
    EXPECT_EQ(fake.calls[1], (std::vector<std::string>{"/sdk/adb", "-s", kSerial, "exec-out", "screencap", "-p"}));

    // A frame of 1000 bytes from the tool is used; adb is not asked.
    FakeCapture good;
    good.fileBytes["/opt/android"] = std::string(1000, 'c');
    EXPECT_EQ(ScreenCapture::capture(good.tools("/opt/android"), kSerial, true), std::string(1000, 'c'));
    EXPECT_EQ(good.calls.size(), 1u);

    // Without the tool, adb alone.
    FakeCapture adbOnly;
    // These five bytes are accepted, so the minimum of 1000 that holds for the tool's file does
    // not hold for adb's output.
    adbOnly.outputBytes = "frame";
    EXPECT_EQ(ScreenCapture::capture(adbOnly.tools(), kSerial, true), "frame");
    EXPECT_EQ(adbOnly.calls.size(), 1u);
}

TEST(ScreenCapture, AnOversizedAdbFrameIsDropped) {
    FakeCapture fake;
    fake.outputTooLarge = true;
    EXPECT_EQ(ScreenCapture::capture(fake.tools(), kSerial, true), "");
}

TEST(ScreenCapture, InvalidIdentifiersRunNothing) {
    FakeCapture fake;
    EXPECT_EQ(ScreenCapture::capture(fake.tools("/opt/android"), "x; touch /tmp/pwned", true), "");
    EXPECT_EQ(ScreenCapture::capture(fake.tools(), "not-a-udid", false), "");
    // No recorded call means the identifiers are checked before any command is built and run, for
    // both platforms.
    EXPECT_TRUE(fake.calls.empty());
}

TEST(ScreenCapture, BoundedReadRefusesLinksAndLargeFiles) {
    tessik::testing::TemporaryDirectory dir{"varnel-read"};
    auto file = dir.path() / "frame.png";
    std::ofstream(file) << std::string(100, 'x');
    // The limit is inclusive: 100 bytes pass a limit of 100. With 99 the file is refused as a
    // whole, not cut short.
    EXPECT_EQ(ScreenCapture::readBoundedFile(file, 100), std::string(100, 'x'));
    EXPECT_FALSE(ScreenCapture::readBoundedFile(file, 99));
    fs::create_symlink(file, dir.path() / "link.png");
    // The target has 100 bytes, well under 1000, so it is the link itself that is refused.
    EXPECT_FALSE(ScreenCapture::readBoundedFile(dir.path() / "link.png", 1000));
    EXPECT_FALSE(ScreenCapture::readBoundedFile(dir.path(), 1000));
    EXPECT_FALSE(ScreenCapture::readBoundedFile(dir.path() / "missing.png", 1000));
}

}  // namespace
}  // namespace varnel
