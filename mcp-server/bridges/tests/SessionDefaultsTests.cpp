/*
 * Checks what session defaults keep, show and refuse. Each update is parsed from JSON text and
 * goes through setDefaults; showDefaults and isAndroidMode are then read from the same bridge to
 * see what it left behind. Defaults last as long as their bridge does, so the table of good
 * updates builds a bridge per case, while the table of refused ones can share a single bridge.
 */
#include "support/BridgeFixture.h"

namespace tessik::bridges::testing {
namespace {

using SessionDefaultsTest = BridgeTest;

// The answer of setDefaults and the text of showDefaults are checked apart because they differ: a
// stored androidSerial appears in the answer, together with a derived "mode", but showDefaults
// still says "(none set)".
TEST_F(SessionDefaultsTest, SetDefaultsStoresTextsAndListsWhatIsSet) {
    struct Case {
        const char* name;
        std::vector<const char*> updates;  // applied in order; the last answer is checked
        std::string answer;
        std::string shown;
        bool androidMode;
    };
    // In the case with other types, the second update carries 42 for bundleId and true for scheme.
    // Neither is a text, so bundleId stays com.example.shop and scheme stays unset, with no error.
    const Case kCases[] = {
        {"nothing set", {"{}"}, "Defaults updated: [:]", "Session defaults:\n  (none set)", false},
        {"an Android serial starts Android mode and is not shown",
         {R"({"androidSerial":"emulator-5554"})"},
         R"(Defaults updated: ["androidSerial": "emulator-5554", "mode": "android"])",
         "Session defaults:\n  (none set)", true},
        {"values of other types leave the field alone; paths are stored but never listed",
         {R"({"bundleId":"com.example.shop"})", R"({"bundleId":42,"projectPath":"/src/Shop.xcodeproj","scheme":true})"},
         R"(Defaults updated: ["bundleId": "com.example.shop"])", "Session defaults:\n  bundleId: com.example.shop", false},
        {"a later update keeps what was stored before",
         {R"({"simulatorId":"11111111-2222-3333-4444-555555555555"})", R"({"scheme":"Shop"})"},
         R"(Defaults updated: ["simulatorId": "11111111-2222-3333-4444-555555555555", "scheme": "Shop"])",
         "Session defaults:\n  simulatorId: 11111111-2222-3333-4444-555555555555\n  scheme: Shop", false},
        {"null clears a key, so the server can leave Android mode",
         {R"({"androidSerial":"emulator-5554","bundleId":"com.example.shop"})", R"({"androidSerial":null})"},
         R"(Defaults updated: ["bundleId": "com.example.shop"])", "Session defaults:\n  bundleId: com.example.shop", false},
        {"an empty text clears a key too",
         {R"({"androidSerial":"emulator-5554","scheme":"Shop"})", R"({"androidSerial":"","scheme":""})"},
         "Defaults updated: [:]", "Session defaults:\n  (none set)", false},
        {"quotes, backslashes and line breaks are escaped in the listing",
         {R"({"scheme":"My \"Shop\" \\ it's\n"})"},
         R"(Defaults updated: ["scheme": "My \"Shop\" \\ it\'s\n"])", "Session defaults:\n  scheme: My \"Shop\" \\ it's\n",
         false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SimulatorBridge fresh(runner, android, clock, settingsIn(dir));
        std::string answer;
        // Updates build on each other and only the last answer is kept, so what an earlier update
        // did shows only through what it left stored.
        for (const char* update : c.updates) answer = fresh.setDefaults(json::Json::parse(update));
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(fresh.showDefaults(), c.shown);
        EXPECT_EQ(fresh.isAndroidMode(), c.androidMode);
    }
    // The bridges made in the loop share the fixture's runner, so this one check covers every
    // case: storing and listing defaults starts no process.
    EXPECT_TRUE(runner.requests.empty());
}

// An update is taken whole or not at all. With {"scheme":"Shop","bundleId":"a;b"} the good scheme
// must stay unset too, so nothing may be stored until all identifiers in the update have passed.
TEST_F(SessionDefaultsTest, MalformedIdentifiersAreRefusedAndNothingIsStored) {
    struct Case {
        const char* name;
        const char* update;
        const char* answer;
    };
    const Case kCases[] = {
        {"a UDID that is not 36 hex digits and dashes", R"({"simulatorId":"booted; rm -rf ~"})", "Error: invalid simulatorId"},
        {"a UDID of the right length with other characters", R"({"simulatorId":"11111111-2222-3333-4444-55555555555Z"})",
         "Error: invalid simulatorId"},
        {"a bundle identifier with a blank", R"({"bundleId":"com.example shop"})", "Error: invalid bundleId"},
        {"a bundle identifier that reads as an option", R"({"bundleId":"--help"})", "Error: invalid bundleId"},
        {"a serial with shell characters", R"j({"androidSerial":"emulator-5554$(reboot)"})j", "Error: invalid androidSerial"},
        {"a serial that reads as an option", R"({"androidSerial":"-d"})", "Error: invalid androidSerial"},
        {"a good key does not carry a bad one in", R"({"scheme":"Shop","bundleId":"a;b"})", "Error: invalid bundleId"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bridge.setDefaults(json::Json::parse(c.update)), c.answer);
        EXPECT_EQ(bridge.showDefaults(), "Session defaults:\n  (none set)");
        EXPECT_FALSE(bridge.isAndroidMode());
    }
}

// "booted" is accepted although it does not have the form of a UDID, and a serial may hold dots
// and a colon, as in host:port. With both set, the serial decides the mode.
TEST_F(SessionDefaultsTest, BootedAndNetworkSerialsAreAccepted) {
    EXPECT_EQ(bridge.setDefaults(json::Json::parse(R"({"simulatorId":"booted","androidSerial":"192.168.1.20:5555"})")),
              R"(Defaults updated: ["simulatorId": "booted", "androidSerial": "192.168.1.20:5555", "mode": "android"])");
}

}  // namespace
}  // namespace tessik::bridges::testing
