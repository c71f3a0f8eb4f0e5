#include "core/devices/AndroidTools.h"
#include "core/devices/TessikDiagnostics.h"

#include "LoopbackServer.h"
#include "varnel/testing/AndroidStandIn.h"

#include "testing/UnusedPort.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace varnel {
namespace {

using TessikDiagnostics::Snapshot;
using testing::AndroidStandIn;
using Fact = AndroidStandIn::Fact;
namespace fs = std::filesystem;

constexpr char kPlayImageFix[] =
    "Google Play emulator image blocks adb root. Recreate emulator with 'Google APIs' image for network inspection.";
constexpr char kInstallFridaFix[] = "Install Frida: pipx install frida-tools";
// The host version is the one healthy() sets, and 17.0.1 is what the tests put on the device.
constexpr char kMismatchFix[] =
    "Frida version mismatch \u2014 host 16.5.9 \u2194 device 17.0.1. Retry to redeploy matching server.";
constexpr char kServerFix[] = "frida-server not running on device. Retry test to auto-install.";
constexpr char kBridgeFix[] = "Bridge failed to attach. Check app is debuggable, or restart test.";
constexpr char kMCPFix[] = "TessikMCP HTTP server not reachable at http://127.0.0.1:8686. Restart Varnel.";

// The versions differ on purpose: 16.5.9 and 16.7.3 share the major version 16. versionsMatch is a
// field set by hand here, so a case that changes a version must change it too.
Snapshot healthy() {
    Snapshot s;
    s.pythonHasFrida = s.fridaServerRunning = s.versionsMatch = s.bridgeAttached = s.canReachMCP = true;
    s.pythonFridaVersion = "16.5.9";
    s.deviceFridaVersion = "16.7.3";
    return s;
}

TEST(TessikDiagnosticsFix, TheFirstBrokenLinkDecides) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, because none of the lambdas below captures anything.
        void (*breakLinks)(Snapshot&);
        std::optional<std::string> fix;
    };
    // Several cases break more than one link to show which rule wins. A Play image matters only
    // when Frida or its server is missing; next come missing Frida, versions apart, the bridge and
    // at last TessikMCP. The version rule needs both numbers for its text, so with the device's
    // unknown it stays silent and the later links decide.
    const Case cases[] = {
        {"all healthy", [](Snapshot&) {}, std::nullopt},
        {"healthy Play image", [](Snapshot& s) { s.isGooglePlayImage = true; }, std::nullopt},
        {"Play image before the missing Frida",
         [](Snapshot& s) { s.isGooglePlayImage = true, s.pythonHasFrida = false, s.versionsMatch = false; },
         kPlayImageFix},
        {"Play image before the stopped server",
         [](Snapshot& s) { s.isGooglePlayImage = true, s.fridaServerRunning = false, s.versionsMatch = false; },
         kPlayImageFix},
        {"no Frida for python3", [](Snapshot& s) { s.pythonHasFrida = false, s.pythonFridaVersion.reset(); },
         kInstallFridaFix},
        {"no Frida before every later link",
         [](Snapshot& s) { s.pythonHasFrida = s.fridaServerRunning = s.bridgeAttached = s.canReachMCP = false; },
         kInstallFridaFix},
        {"versions apart, both known",
         [](Snapshot& s) { s.versionsMatch = false, s.deviceFridaVersion = "17.0.1"; }, kMismatchFix},
        {"versions apart before the detached bridge",
         [](Snapshot& s) { s.versionsMatch = s.bridgeAttached = false, s.deviceFridaVersion = "17.0.1"; },
         kMismatchFix},
        {"versions apart, device's unknown: no rule of its own",
         [](Snapshot& s) { s.versionsMatch = false, s.deviceFridaVersion.reset(); }, std::nullopt},
        {"versions apart, device's unknown, bridge detached",
         [](Snapshot& s) { s.versionsMatch = s.bridgeAttached = false, s.deviceFridaVersion.reset(); }, kBridgeFix},
        {"server stopped", [](Snapshot& s) { s.fridaServerRunning = s.versionsMatch = false, s.deviceFridaVersion.reset(); },
         kServerFix},
        {"bridge detached", [](Snapshot& s) { s.bridgeAttached = false; }, kBridgeFix},
        {"bridge detached before TessikMCP", [](Snapshot& s) { s.bridgeAttached = s.canReachMCP = false; }, kBridgeFix},
        {"TessikMCP unreachable", [](Snapshot& s) { s.canReachMCP = false; }, kMCPFix},
    };
    for (const auto& c : cases) {
        // A fresh healthy snapshot for each case, so breaks do not add up.
        Snapshot snapshot = healthy();
        c.breakLinks(snapshot);
        EXPECT_EQ(snapshot.suggestedFix(), c.fix) << c.name;
        // Being hooked depends on the bridge alone: with TessikMCP unreachable it is still true,
        // though a fix is suggested.
        EXPECT_EQ(snapshot.tessikFullyHooked(), snapshot.bridgeAttached) << c.name;
        // A chain that is not hooked must never leave the user without advice.
        if (!snapshot.tessikFullyHooked()) {
            EXPECT_TRUE(snapshot.suggestedFix()) << c.name;
        }
    }
}

TEST(TessikDiagnosticsFix, TheUnreachableServerIsNamedAtTheProbedPort) {
    Snapshot snapshot = healthy();
    snapshot.canReachMCP = false;
    snapshot.mcpPort = 9000;  // the settings name another port: the fix says where we looked
    EXPECT_EQ(snapshot.suggestedFix(), "TessikMCP HTTP server not reachable at http://127.0.0.1:9000. Restart Varnel.");
}

// The stand-in emulator with frida-server 16.7.3 running, the host's Frida 16.7.3, a fresh
// capture file and our TessikMCP answering at the settings' address.
class TessikDiagnosticsTest : public ::testing::Test {
protected:
    void SetUp() override {
        device.set(Fact::fridaRunning);
        device.set(Fact::deviceFridaVersion, "16.7.3\n");
        writeCapture(std::chrono::seconds(0));
    }
    // The date is set after the temporary stream has closed, since writing would move it back to
    // the present. A negative age gives a date ahead of now.
    void writeCapture(std::chrono::seconds age) {
        fs::create_directories(AndroidTools::captureFile().parent_path());
        std::ofstream(AndroidTools::captureFile()) << R"({"connected": true})";
        fs::last_write_time(AndroidTools::captureFile(), fs::file_time_type::clock::now() - age);
    }
    std::string address() const { return "http://localhost:" + std::to_string(server.port()); }
    Snapshot check() { return TessikDiagnostics::checkAndroid("emulator-5554", address()); }

    testing::ToolHome tools;
    AndroidStandIn device {tools};
    testing::ScopedEnvironment environment {tools.environment()};
    // Gives the same reply to every path, so a test that cares about the path must look at the
    // recorded requests. The port in the body is fixed and differs from the one the server listens
    // on, yet the healthy chain accepts it.
    simkit::testing::LoopbackServer server {[](const auto&) {
        return simkit::testing::LoopbackServer::Reply {200, {{"Content-Type", "application/json"}},
                                                       R"({"ok": true, "server": "TessikMCP", "port": 8686})"};
    }};
};

TEST_F(TessikDiagnosticsTest, AHealthyChainNeedsNoFix) {
    Snapshot snapshot = check();
    EXPECT_TRUE(snapshot.pythonHasFrida);
    EXPECT_EQ(snapshot.pythonFridaVersion, "16.7.3");
    EXPECT_FALSE(snapshot.isGooglePlayImage);
    EXPECT_TRUE(snapshot.fridaServerRunning);
    EXPECT_TRUE(snapshot.versionsMatch);
    EXPECT_EQ(snapshot.deviceFridaVersion, "16.7.3");
    EXPECT_TRUE(snapshot.bridgeAttached);
    EXPECT_TRUE(snapshot.canReachMCP);
    EXPECT_FALSE(snapshot.errorDetail);
    EXPECT_TRUE(snapshot.tessikFullyHooked());
    EXPECT_EQ(snapshot.suggestedFix(), std::nullopt);
    // One check makes one request, so the count would show a repeated probe.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].target(), "/status");
}

// The facts stay set from one step to the next, so each check builds on those before it.
TEST_F(TessikDiagnosticsTest, ReadingsFromTheDevice) {
    device.setHostFridaVersion("16.5.9");
    device.set(Fact::deviceFridaVersion, "17.0.1\n");
    EXPECT_EQ(check().suggestedFix(), kMismatchFix);

    device.set(Fact::deviceFridaVersion, "16.7.3\n");
    device.setHostFridaVersion("16.5.9");
    EXPECT_EQ(check().suggestedFix(), std::nullopt);  // same major version

    device.setHostFridaVersion(std::nullopt);
    Snapshot noFrida = check();
    EXPECT_FALSE(noFrida.pythonHasFrida);
    EXPECT_FALSE(noFrida.pythonFridaVersion);
    EXPECT_FALSE(noFrida.versionsMatch);
    EXPECT_EQ(noFrida.suggestedFix(), kInstallFridaFix);
    // Frida is still missing for python3 here, so this shows the Play image rule coming first on
    // real readings too.
    device.set(Fact::googlePlayImage);
    EXPECT_EQ(check().suggestedFix(), kPlayImageFix);
}

TEST_F(TessikDiagnosticsTest, AStoppedServerIsNotAskedItsVersion) {
    device.clear(Fact::fridaRunning);
    Snapshot snapshot = check();
    EXPECT_FALSE(snapshot.fridaServerRunning);
    // With no version to compare, the match is false, but the advice is to start the server, not
    // to redeploy it: the version rule needs both numbers.
    EXPECT_FALSE(snapshot.versionsMatch);
    EXPECT_FALSE(snapshot.deviceFridaVersion);
    // The log is read before the second check below, so it covers just the one made with the
    // server stopped.
    EXPECT_EQ(device.adbLog().find("--version"), std::string::npos);
    EXPECT_EQ(snapshot.suggestedFix(), kServerFix);

    device.set(Fact::googlePlayImage);
    EXPECT_EQ(check().suggestedFix(), kPlayImageFix);
}

TEST_F(TessikDiagnosticsTest, TheBridgeCountsWithinAMinute) {
    // Ten seconds either side of the minute: a check on a loaded machine takes a while.
    writeCapture(std::chrono::seconds(50));
    EXPECT_TRUE(check().bridgeAttached);
    writeCapture(std::chrono::seconds(-30));  // a date ahead counts as fresh
    EXPECT_TRUE(check().bridgeAttached);
    writeCapture(std::chrono::seconds(70));
    // Kept in a variable so that the next three lines judge the same reading.
    Snapshot stale = check();
    EXPECT_FALSE(stale.bridgeAttached);
    EXPECT_FALSE(stale.tessikFullyHooked());
    EXPECT_EQ(stale.suggestedFix(), kBridgeFix);
    // A missing file counts as a detached bridge, not as an error.
    fs::remove(AndroidTools::captureFile());
    EXPECT_FALSE(check().bridgeAttached);
}

TEST_F(TessikDiagnosticsTest, OnlyOurServerAtTheSettingsAddressCounts) {
    // Nothing listens on this port, so the probe gets no answer at all.
    int port = tessik::testing::unusedLoopbackPort();
    Snapshot snapshot = TessikDiagnostics::checkAndroid("emulator-5554", "http://localhost:" + std::to_string(port));
    EXPECT_FALSE(snapshot.canReachMCP);
    // The capture file is still fresh, so the chain counts as hooked and the advice is about the
    // server alone.
    EXPECT_TRUE(snapshot.tessikFullyHooked());
    EXPECT_EQ(snapshot.suggestedFix(),
              "TessikMCP HTTP server not reachable at http://127.0.0.1:" + std::to_string(port) + ". Restart Varnel.");

    // Another program answering 200 on the port serves no capture.
    simkit::testing::LoopbackServer foreign([](const auto&) { return simkit::testing::LoopbackServer::Reply {200}; });
    // A status of 200 is not enough: this reply has no body naming TessikMCP, as the fixture's
    // server has.
    EXPECT_FALSE(TessikDiagnostics::checkAndroid("emulator-5554", "http://localhost:" + std::to_string(foreign.port()))
                     .canReachMCP);
}

TEST_F(TessikDiagnosticsTest, AHostileSerialRunsNothing) {
    const std::string hostile = "x;touch $HOME/pwned";
    Snapshot snapshot = TessikDiagnostics::checkAndroid(hostile, address());
    EXPECT_FALSE(snapshot.fridaServerRunning);
    EXPECT_FALSE(snapshot.isGooglePlayImage);
    EXPECT_FALSE(fs::exists(tools.home() / "pwned"));
    // An empty log shows that the serial was refused before any adb command. The two readings
    // above are therefore defaults, not answers from a device.
    EXPECT_EQ(device.adbLog(), "");
}

}  // namespace
}  // namespace varnel
