// What the bridges read of the tools they start: simctl's listings and answers, AXe's
// screen description, adb's answers on Android (the screen dump, input, screenshots), and
// the arguments that become Android commands. The first byte picks the call; the rest is
// what every tool writes (or, for the defaults and mock rules, the call's JSON arguments).

#include "StubTools.h"
#include "bridges/AndroidCapture.h"
#include "bridges/SimulatorBridge.h"
#include "common/JsonCoding.h"
#include "testing/TemporaryDirectory.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using namespace tessik;
using std::chrono::milliseconds;

namespace {

constexpr char kUdid[] = "11111111-2222-3333-4444-555555555555";
constexpr char kSerial[] = "emulator-5554";

// Members are initialised in declaration order, and the later ones are built from the earlier:
// both bridges need folder, tools and clock, and simulator also takes android. Keep that order
// when adding or moving a member.
struct Bridges {
    testing::TemporaryDirectory folder{"tessik-bridge-fuzz"};
    mcp::fuzz::StubTools tools;
    bridges::SystemClock clock;
    // The zero waits keep a single input from stalling the fuzzer.
    bridges::AndroidCapture android{tools, clock,
                                    {.homeDirectory = home(folder.path()),
                                     .prefsWait = milliseconds(0),
                                     .commandHandOverWait = milliseconds(0),
                                     .commandPollInterval = milliseconds(1),
                                     .screenCacheLifetime = milliseconds(0)}};
    bridges::SimulatorBridge simulator{tools, android, clock,
                                       {.executableDirectory = axeFolder(folder.path()),
                                        .homeDirectory = home(folder.path()),
                                        .temporaryDirectory = folder.path(),
                                        .codesignPath = "codesign",
                                        .simulatorRecheckInterval = milliseconds(0)}};

    // Called once for each bridge, so both share one home folder; create_directories accepts that
    // it already exists the second time.
    static std::filesystem::path home(const std::filesystem::path& base) {
        std::filesystem::create_directories(base / "home");
        return base / "home";
    }
    // Lays out bin/Bundled/axe with the owner's execute bit set and returns bin, the folder given
    // to the simulator bridge as its executable directory.
    static std::filesystem::path axeFolder(const std::filesystem::path& base) {
        std::filesystem::create_directories(base / "bin" / "Bundled");
        std::ofstream(base / "bin" / "Bundled" / "axe") << "#!/bin/sh\n";
        std::filesystem::permissions(base / "bin" / "Bundled" / "axe", std::filesystem::perms::owner_all);
        return base / "bin";
    }
    // The serial is passed as null along with the id because the bridges outlive an input, and an
    // earlier one may have set a serial.
    void onSimulator() { simulator.setDefaults({{"simulatorId", kUdid}, {"androidSerial", nullptr}}); }
    void onAndroid() { simulator.setDefaults({{"androidSerial", kSerial}}); }
};

// Text that does not parse, or parses to something other than an object, such as [1], becomes an
// empty object, so the callers always pass an object.
json::Json argumentsIn(const std::string& text) {
    auto parsed = json::parse(text);
    return parsed && parsed->is_object() ? std::move(*parsed) : json::Json::object();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built on the first input and kept for the whole run, so defaults set by one input are still
    // there for the next. Being static, it can be used by the lambdas below without a capture.
    static auto* b = new Bridges;
    // Without a first byte there is no call to pick, and size - 1 below would wrap around.
    if (size == 0) return 0;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    b->tools.output = text;
    // The position in this table is what the first byte selects, so inserting or reordering
    // entries changes what saved inputs exercise. The entries that use text capture by reference,
    // which holds because the chosen one runs before this function returns.
    const std::array<std::function<void()>, 14> calls = {
        [] { b->onSimulator(); (void)b->simulator.listSimulators(); },
        [] { b->onSimulator(); (void)b->simulator.describeUI(); },
        [] { b->simulator.setDefaults({{"simulatorId", nullptr}, {"androidSerial", nullptr}}); (void)b->simulator.resolveUDID(); },
        [] { b->onSimulator(); (void)b->simulator.screenshot(); },
        [] { b->onSimulator(); (void)b->simulator.launchApp("com.example.shop", std::nullopt, bridges::ProbeInjection::Without); },
        [] { b->onSimulator(); (void)b->simulator.stopApp("com.example.shop", std::nullopt); },
        [] { b->onSimulator(); (void)b->simulator.bootSimulator(std::nullopt); },
        [&] { b->onSimulator(); (void)b->simulator.tap(std::nullopt, std::nullopt, text, std::nullopt, std::nullopt); },
        [] { b->onAndroid(); (void)b->android.screenHTML(kSerial); },
        [&] { b->onAndroid(); (void)b->simulator.adbType(text); (void)b->simulator.adbButton(text); },
        [] { b->onAndroid(); (void)b->simulator.adbTap(10, 20); (void)b->simulator.adbScreenshot(); },
        [&] { (void)b->android.addMockRule(argumentsIn(text)); },
        [&] { (void)b->simulator.setDefaults(argumentsIn(text)); },
        [] { (void)b->android.readPrefs(std::nullopt); },
    };
    // The remainder keeps every byte value in range: 16 gives 16 % 14 = 2, the resolveUDID call
    // with neither device set.
    calls[data[0] % calls.size()]();
    return 0;
}
