/*
 * Pins how devices are found, measured and merged into the list already on screen. Raw answers
 * from the simulator and Android tools are parsed into logical sizes, a listing pairs simulators
 * with Android devices, and `apply` turns the current list, the selection and a new listing into
 * the next state. Two differences run through it: a listing that failed is not an empty one, and a
 * poll does not measure while a detection does. The tools and probes are passed in as functions,
 * so no command is run.
 */
#include "core/canvas/DeviceDiscovery.h"
#include "core/devices/ScreenSize.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using ScreenSize::LogicalSize;

// Has the form of a device identifier that `measureSimulator` accepts; the probe test below shows
// others being refused before any command runs.
constexpr char kUdid[] = "A1B2C3D4-0000-4000-8000-00000000000A";

TEST(ScreenSizeTest, SimulatorAnswersGiveTheSizeInPoints) {
    struct Case {
        const char* name;
        const char* width;
        const char* height;
        const char* scale;
        std::optional<LogicalSize> expected;
    };
    // Pixels are divided by the scale: 1179 / 3 = 393 and 2556 / 3 = 852. One unusable answer
    // discards the whole size, so a half-known size cannot appear. "inf" has its own row because
    // number parsers commonly accept it, and a zero scale would divide by zero.
    const Case cases[] = {
        {"scale 3", "1179\n", "2556\n", "3\n", LogicalSize{393, 852}},
        {"blanks trimmed", "  780 ", "1688", "2.0", LogicalSize{390, 844}},
        {"scale 0", "780", "1688", "0", std::nullopt},
        {"negative scale", "780", "1688", "-2", std::nullopt},
        {"word", "780", "tall", "2", std::nullopt},
        {"number with text", "780px", "1688", "2", std::nullopt},
        {"empty", "", "1688", "2", std::nullopt},
        {"not finite", "inf", "1688", "2", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScreenSize::simulatorSize(c.width, c.height, c.scale), c.expected);
    }
}

TEST(ScreenSizeTest, WmSizeTakesTheSizeAfterTheLastColon) {
    struct Case {
        const char* name;
        const char* answer;
        std::optional<LogicalSize> expected;
    };
    // An override is printed after the physical size, so taking the text after the last colon
    // picks the size in force. That text must then be exactly two numbers around one "x". White
    // space around the whole is dropped, but a blank inside a piece makes the answer invalid.
    const Case cases[] = {
        {"physical", "Physical size: 1080x2400\n", LogicalSize{1080, 2400}},
        {"override wins", "Physical size: 1080x2400\nOverride size: 720x1600\n", LogicalSize{720, 1600}},
        {"no colon", "1080x2400", LogicalSize{1080, 2400}},
        {"blank inside a piece", "Physical size: 1080 x2400", std::nullopt},
        {"three pieces", "Physical size: 1x2x3", std::nullopt},
        {"no x", "Physical size: 1080", std::nullopt},
        {"error text", "error: no devices/emulators found", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ScreenSize::parseWmSize(c.answer), c.expected);
    }
}

TEST(ScreenSizeTest, ProbesRunArgumentVectorsInTurnAndStopAtTheFirstFailure) {
    std::vector<std::vector<std::string>> calls;
    // Builds a fake runner that looks up its answer by the last argument, such as "size" or the
    // variable's name. An argument not in the map gives no value, which stands for a failed
    // command. `answers` is captured by copy because the runner outlives this call, and `calls` by
    // reference so that the test sees what was run.
    auto answering = [&](std::map<std::string, std::optional<std::string>> answers) {
        return [&calls, answers](const std::vector<std::string>& arguments, std::chrono::milliseconds limit) {
            EXPECT_EQ(limit, ScreenSize::kProbeTimeout);
            calls.push_back(arguments);
            auto it = answers.find(arguments.back());
            return it == answers.end() ? std::nullopt : it->second;
        };
    };
    // Width answers, height does not: the scale is not asked.
    auto size = ScreenSize::measureSimulator(kUdid, answering({{"SIMULATOR_MAINSCREEN_WIDTH", "1179"}}));
    EXPECT_FALSE(size);
    // Two calls, width and height: the missing height ends the measuring. It is an ASSERT because
    // the next check indexes into `calls`.
    ASSERT_EQ(calls.size(), 2u);
    // The identifier is an argument of its own and not part of a command string, so no shell
    // splits or interprets it.
    EXPECT_EQ(calls[0], (std::vector<std::string>{"xcrun", "simctl", "getenv", kUdid, "SIMULATOR_MAINSCREEN_WIDTH"}));

    calls.clear();
    size = ScreenSize::measureAndroid("/sdk/adb", "emulator-5554", answering({{"size", "Physical size: 1080x2400"}}));
    EXPECT_EQ(size, (LogicalSize{1080, 2400}));
    EXPECT_EQ(calls.at(0), (std::vector<std::string>{"/sdk/adb", "-s", "emulator-5554", "shell", "wm", "size"}));

    // Identifiers that could be read as options or shell text run nothing.
    calls.clear();
    EXPECT_FALSE(ScreenSize::measureSimulator("booted; rm -rf ~", answering({})));
    EXPECT_FALSE(ScreenSize::measureAndroid("/sdk/adb", "-s x", answering({})));
    EXPECT_TRUE(calls.empty());
}

// A size of 0 x 0 means not measured, which is how a poll reports its devices.
DetectedDevice sim(const std::string& id, double width = 0, double height = 0) {
    return {id, "iPhone " + id, "iOS.17.5", false, kSimulatorIcon, width, height};
}
// The id doubles as the name, and `true` marks the device as Android.
DetectedDevice droid(const std::string& id) { return {id, id, kAndroidPlatform, true, kAndroidIcon, 0, 0}; }

using Kind = DeviceDiscovery::SelectionChange::Kind;
using DeviceDiscovery::Source;

TEST(DeviceDiscoveryTest, ApplyTable) {
    struct Case {
        const char* name;
        std::vector<DetectedDevice> current;
        std::optional<std::string> selected;
        // Simulators first, then Android devices. Either half can be without a value, which means
        // that its listing failed.
        DeviceDiscovery::Listing listing;
        Source source;
        bool isRunning;
        bool replaces;
        std::vector<std::string> ids;
        // An empty value `{}` in the rows means that the selection stays as it is.
        DeviceDiscovery::SelectionChange selection;
        bool idsChanged;
    };
    using List = std::vector<DetectedDevice>;
    // When the selected device has left, a single remaining device is selected in its place, but
    // with two or none the selection is cleared rather than guessed. With unchanged ids a poll
    // leaves the list alone, which saves the measured 393 x 852, while a detection replaces the
    // records because it brings fresh sizes. In the row with a failed simulator listing, "a" stays
    // and "e" goes, since the Android half did answer, with nothing.
    const Case cases[] = {
        {"one device, nothing selected", {}, {}, {List{sim("a")}, List{}}, Source::detection, false, true, {"a"},
         {Kind::select, "a"}, true},
        {"no device clears the selection", {sim("a")}, "a", {List{}, List{}}, Source::poll, false, true, {},
         {Kind::clear, {}}, true},
        {"selected left, one remains", {sim("a"), droid("e")}, "a", {List{}, List{droid("e")}}, Source::poll, false,
         true, {"e"}, {Kind::select, "e"}, true},
        {"selected left, two remain", {sim("a"), sim("b"), sim("c")}, "a", {List{sim("b"), sim("c")}, List{}},
         Source::poll, false, true, {"b", "c"}, {Kind::clear, {}}, true},
        {"poll with the same ids changes nothing", {sim("a", 393, 852)}, "a", {List{sim("a")}, List{}}, Source::poll,
         false, false, {"a"}, {}, false},
        {"detection with the same ids replaces the records", {sim("a")}, "a", {List{sim("a", 1, 2)}, List{}},
         Source::detection, false, true, {"a"}, {}, false},
        // A failed listing is not an empty one: the kind keeps its devices.
        {"failed simulator listing keeps the simulators", {sim("a"), droid("e")}, "a",
         {std::nullopt, List{}}, Source::poll, false, true, {"a"}, {}, true},
        {"both listings failed", {sim("a")}, "a", {std::nullopt, std::nullopt}, Source::poll, false, false, {"a"}, {},
         false},
        // During a run the list follows, the selection never.
        {"during a run", {sim("a")}, "a", {List{sim("b")}, List{}}, Source::detection, true, true, {"b"}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto applied = DeviceDiscovery::apply(c.current, c.selected, c.listing, c.source, c.isRunning);
        EXPECT_EQ(applied.replacesList, c.replaces);
        std::vector<std::string> ids;
        // Ids are collected in list order, so the comparison also checks the order of the devices.
        for (const auto& d : applied.devices) ids.push_back(d.id);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(applied.selection, c.selection);
        EXPECT_EQ(applied.idsChanged, c.idsChanged);
    }
}

// The fault: a poll that saw a new device wrote 0 x 0 over every measured size.
TEST(DeviceDiscoveryTest, APollKeepsTheSizesOfDevicesStillPresent) {
    using List = std::vector<DetectedDevice>;
    // The new device "b" forces the list to be replaced, so "a" must carry its 393 over from the
    // current record; "b" has no earlier size and stays unmeasured.
    auto applied = DeviceDiscovery::apply({sim("a", 393, 852)}, "a", {List{sim("a"), sim("b")}, List{}}, Source::poll,
                                          false);
    ASSERT_EQ(applied.devices.size(), 2u);
    EXPECT_EQ(applied.devices[0].logicalWidth, 393);
    EXPECT_FALSE(applied.devices[1].isMeasured());

    // A late detection gives its sizes to the devices still listed.
    auto merged = DeviceDiscovery::withSizesFrom({sim("b"), sim("c")}, {List{sim("b", 390, 844), sim("x", 1, 1)}, List{}});
    // "b" takes its size from the late listing. "c" is not in that listing and stays unmeasured,
    // and "x", which is no longer on screen, is not added.
    EXPECT_EQ(merged[0].logicalWidth, 390);
    EXPECT_FALSE(merged[1].isMeasured());
}

// The fault: a detection whose measuring failed kept the size measured before, so a
// simulator booted anew with another screen kept the old one.
TEST(DeviceDiscoveryTest, ADetectionThatCouldNotMeasureLeavesTheSizeUnknown) {
    using List = std::vector<DetectedDevice>;
    // The listing has "a" without a size and "b" with a new one. Being a detection, it is believed
    // in both cases: the old 393 x 852 is dropped and 430 x 932 replaces 390 x 844.
    auto applied = DeviceDiscovery::apply({sim("a", 393, 852), sim("b", 390, 844)}, "a",
                                          {List{sim("a"), sim("b", 430, 932)}, List{}}, Source::detection, false);
    ASSERT_EQ(applied.devices.size(), 2u);
    EXPECT_FALSE(applied.devices[0].isMeasured());
    EXPECT_EQ(applied.devices[1].logicalWidth, 430);
    EXPECT_EQ(applied.devices[1].logicalHeight, 932);
}

TEST(DeviceDiscoveryTest, ListingMeasuresOnlyWhenAskedAndSkipsAndroidWithoutAdb) {
    int measured = 0;
    bool androidListed = false;
    // In order: list the simulators, tell whether adb is there, list the Android devices, measure
    // a simulator, measure an Android device. The counter and the flag record which of them `list`
    // really calls.
    DeviceDiscovery::Tools tools{
        [] {
            return Devices::Listing<Devices::BootedSimulator>({{kUdid, "iPhone 15", "iOS.17.5"}});
        },
        [] { return false; },
        [&] {
            androidListed = true;
            return Devices::Listing<Devices::AndroidEmulator>();
        },
        [&](const std::string&) {
            ++measured;
            return std::optional<LogicalSize>(LogicalSize{393, 852});
        },
        [&](const std::string&) { return std::optional<LogicalSize>(); },
    };
    auto listing = DeviceDiscovery::list(tools, DeviceDiscovery::Measure::no);
    EXPECT_EQ(measured, 0);
    // Without adb the Android half is an empty list and not a failed one. `apply` therefore drops
    // Android devices still on screen, where a failed listing would keep them.
    ASSERT_TRUE(listing.android);
    EXPECT_TRUE(listing.android->empty());
    EXPECT_FALSE(androidListed);
    // The same tools, now with measuring asked for: the size from the fourth function ends up in
    // the device record.
    listing = DeviceDiscovery::list(tools, DeviceDiscovery::Measure::sizes);
    ASSERT_TRUE(listing.simulators);
    EXPECT_EQ(listing.simulators->at(0), (DetectedDevice{kUdid, "iPhone 15", "iOS.17.5", false, "iphone", 393, 852}));
}

}  // namespace
}  // namespace varnel
