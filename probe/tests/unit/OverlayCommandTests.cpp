// Which effect "command.showOverlay" and "command.hideOverlay" ask the overlay for.

#include "HandlerTesting.h"

#include <gtest/gtest.h>

namespace tessik::probe {
namespace {

// Handles one command for each row and compares the calls the overlay recorded, written as text
// with their arguments.
TEST(OverlayCommands, ShowOverlayChoosesTheEffectByCategory) {
    struct Case {
        const char* payload;
        std::vector<std::string> calls;
    };
    // Without a detail, data falls back to "data", environment to "env", and verify to a pass with
    // empty text. Categories compare by exact letter case, so "Scan" has no effect, like a missing
    // category or an empty payload.
    const std::vector<Case> cases{
        {R"({"category":"scan"})", {"showScan()"}},
        {R"({"category":"capture","detail":"x"})", {"showCaptureFlash()"}},
        {R"({"category":"data"})", {"showDataPulse(data)"}},
        {R"({"category":"data","detail":"network"})", {"showDataPulse(network)"}},
        {R"({"category":"verify"})", {"showVerifyResult(pass,)"}},
        {R"({"category":"verify","detail":"cart total","passed":false})", {"showVerifyResult(fail,cart total)"}},
        {R"({"category":"environment"})", {"showEnvironmentSwitch(env)"}},
        {R"({"category":"environment","detail":"Staging"})", {"showEnvironmentSwitch(Staging)"}},
        {R"({"category":"tessik_logs","detail":"logs"})", {"showOrb(READING,logs)"}},
        {R"({"category":"Scan"})", {}},
        {R"({"detail":"no category"})", {}},
        {"", {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.payload);
        // A new fixture for each row, or the calls of earlier rows would still be in the list.
        testing::HandlerFixture fixture;
        fixture.handle(companion::CompanionMessageType::commandShowOverlay, c.payload);
        EXPECT_EQ(fixture.overlay.calls(), c.calls);
        // Showing an effect sends no reply, whether or not the payload could be used.
        EXPECT_TRUE(fixture.sent.empty());
    }
}

TEST(OverlayCommands, HideOverlayHidesTheOrbWithoutReading) {
    testing::HandlerFixture fixture;
    // The payload is deliberately unreadable: hiding must not depend on it.
    fixture.handle(companion::CompanionMessageType::commandHideOverlay, "not json");
    EXPECT_EQ(fixture.overlay.calls(), std::vector<std::string>{"hideOrb()"});
    EXPECT_TRUE(fixture.sent.empty());
}

}  // namespace
}  // namespace tessik::probe
