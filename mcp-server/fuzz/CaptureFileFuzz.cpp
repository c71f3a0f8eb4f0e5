// The Android capture file, read afresh by every report of the Android bridge.

#include "bridges/AndroidCapture.h"
#include "testing/TemporaryDirectory.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

using namespace tessik;
using namespace tessik::bridges;

namespace {

// Reports run no command; the wait for the script's answer is cut to nothing.
class NoCommands final : public CommandRunner {
public:
    // Fails every request without starting a process, so the answers below rest on the files in
    // the home folder.
    Result<ProcessResult> run(const ProcessRequest&) override { return Error{"fuzz", "no commands"}; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static testing::TemporaryDirectory home("tessik-fuzz-capture");
    static NoCommands runner;
    static SystemClock clock;
    // Holds on to the home path and is handed the runner and clock, so those statics come first.
    static AndroidCapture android(runner, clock,
                                  {.homeDirectory = home.path(), .prefsWait = {}, .commandHandOverWait = {}});
    std::filesystem::create_directories(android.capturePath().parent_path());
    // Truncation drops the previous input's bytes, and the temporary stream closes at the end of
    // this statement, so the file is complete before the first read.
    std::ofstream(android.capturePath(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    (void)android.isActive();
    (void)android.status();
    (void)android.networkLogs(20, std::nullopt);
    (void)android.networkLogs(2, "a");
    (void)android.requestDetail("r-1");
    (void)android.requestDetail("/");
    (void)android.appLogs(20, std::nullopt);
    (void)android.appLogs(3, "E");
    (void)android.assertRequest("/", "get");
    (void)android.readPrefs(std::nullopt);
    // The home folder is kept between inputs, so a commands file left by this one would be there
    // for the next. Removing a file that does not exist is no error.
    std::filesystem::remove(android.commandsPath());
    return 0;
}
