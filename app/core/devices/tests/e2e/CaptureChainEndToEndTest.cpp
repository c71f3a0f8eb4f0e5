// The Android capture chain against real processes: the stateful emulator stand-in, the
// fake bridge started as the bridge script is, the real TessikMCP reading the capture file
// it writes, and the diagnostics finding nothing to fix. The bridge script is the one the
// build placed beside this executable, found as an installed bundle's would be.

#include "core/devices/AppleDevices.h"
#include "core/devices/FridaChain.h"
#include "core/devices/TessikDiagnostics.h"
#include "core/mcp/MCPService.h"
#include "core/platform/AppPaths.h"
#include "core/platform/HttpClient.h"

#include "varnel/testing/AndroidStandIn.h"

#include "common/JsonCoding.h"
#include "testing/ProcessWatch.h"
#include "testing/ShippedTree.h"
#include "testing/UnusedPort.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::AndroidStandIn;
using Fact = AndroidStandIn::Fact;

constexpr char kPackage[] = "com.tessik.SampleShop";

// Halves every wait: quick, yet the bridge's first write still lands within the polls.
class HalvingSleeper final : public Sleeper {
public:
    void sleep(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration / 2); }
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Processes still running whose environment holds `entry` (such as "HOME=/tmp/x").
std::vector<int> processesWith(const std::string& entry) {
    const std::string needle = entry + '\0';
    std::vector<int> found;
    std::error_code error;
    for (const auto& process : fs::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::string environment = '\0' + readFile(process.path() / "environ");
        if (environment.find('\0' + needle) != std::string::npos && tessik::testing::isRunning(std::stoi(name)))
            found.push_back(std::stoi(name));
    }
    return found;
}

// What still runs with `entry` after the owners ended their processes, given up to three
// seconds: a signalled group's last members take a moment to go.
std::vector<int> survivorsWith(const std::string& entry) {
    auto deadline = std::chrono::steady_clock::now() + 3s;
    auto left = processesWith(entry);
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
        left = processesWith(entry);
    }
    return left;
}

class CaptureChainEndToEndTest : public ::testing::Test {
protected:
    void TearDown() override { MCPService::stopTessikMCPServer(); }

    std::string tessikStatus() {
        CurlHttpClient client;
        HttpRequest request;
        request.url = "http://127.0.0.1:" + std::to_string(port) + "/tessik/status";
        request.headers = MCPService::apiHeaders(request.url);
        request.timeout = 10s;
        auto response = client.send(request);
        if (!response || response->status != 200) return "";
        auto body = tessik::json::parse(response->body);
        return body && body->is_object() && body->contains("result") && (*body)["result"].is_string()
                   ? (*body)["result"].get<std::string>()
                   : "";
    }
    bool waitForServer() {
        for (int i = 0; i < 200; ++i) {
            if (MCPService::probeStatus(port) == MCPService::StatusProbe::ours) return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    testing::ToolHome tools;
    AndroidStandIn device {tools};
    testing::ScopedEnvironment environment {tools.shippedEnvironment()};
    int port = tessik::testing::unusedLoopbackPort();
    std::string address = "http://localhost:" + std::to_string(port);
    HalvingSleeper sleeper;
};

TEST_F(CaptureChainEndToEndTest, TheShippedTreeHoldsTheBridgeScriptWhereTheApplicationLooks) {
    const std::string source = readFile(VARNEL_BRIDGE_SCRIPT_SOURCE);
    ASSERT_FALSE(source.empty());
    auto found = Devices::findBridgeScript();
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, tessik::testing::shipped(tessik::shipped::kBridgeScript));
    EXPECT_EQ(readFile(*found), source);
    // Installed for later runs, as from a bundle.
    EXPECT_EQ(readFile(tools.home() / ".varnel/bin/tessik-bridge.py"), source);
}

TEST_F(CaptureChainEndToEndTest, HookedRunSeenByTessikMCPAndTheDiagnosticsLeavesNothingBehind) {
    MCPService::startTessikMCPServer(address);
    ASSERT_TRUE(waitForServer());
    std::string before = tessikStatus();
    EXPECT_FALSE(before.empty());
    EXPECT_EQ(before.find("Android bridge: CONNECTED"), std::string::npos) << before;

    // frida-server is on the emulator, matching the host's major version, but stopped.
    device.set(Fact::deviceFridaVersion, "16.1.4\n");
    std::vector<std::string> statuses;
    Devices::CaptureChainOptions options{"https://downloads.invalid",
                                         [](const Devices::ConsentRequest&) { return false; }, &sleeper};
    auto run = Devices::preLaunchAndroid(kPackage, std::nullopt, std::nullopt, options,
                                         [&](const std::string& s) { statuses.push_back(s); });
    ASSERT_TRUE(run.success);
    EXPECT_EQ(run.serial, "emulator-5554");
    ASSERT_TRUE(run.bridgeProcess);
    EXPECT_TRUE(run.tessikHooked) << ::testing::PrintToString(statuses);
    EXPECT_EQ(statuses.back(), "\u2705 Tessik hooked \u2014 network logs + analytics events available");
    EXPECT_NE(device.adbLog().find("-D &"), std::string::npos);  // started, not redeployed
    EXPECT_EQ(device.adbLog().find("push"), std::string::npos);

    std::string status = tessikStatus();
    EXPECT_EQ(status.rfind("Android bridge: CONNECTED\nPackage: com.tessik.SampleShop\n", 0), 0u) << status;

    auto snapshot = TessikDiagnostics::checkAndroid(run.serial, address);
    EXPECT_TRUE(snapshot.tessikFullyHooked());
    EXPECT_TRUE(snapshot.canReachMCP);
    EXPECT_EQ(snapshot.suggestedFix(), std::nullopt);

    // A real-device tunnel beside it; their owners end both.
    std::ofstream(tools.localBin() / "iproxy") << "#!/bin/sh\nsleep 30; :\n";
    fs::permissions(tools.localBin() / "iproxy", fs::perms::owner_all);
    auto tunnel = Devices::startUSBTunnel(Devices::kUSBTunnelPort, Devices::kUSBTunnelPort, sleeper);
    ASSERT_TRUE(tunnel);
    const int bridgePid = run.bridgeProcess->pid();
    const int tunnelPid = tunnel->pid();
    run.bridgeProcess.reset();
    tunnel.reset();
    EXPECT_TRUE(tessik::testing::processEnds(bridgePid));
    EXPECT_TRUE(tessik::testing::processEnds(tunnelPid));
    MCPService::stopTessikMCPServer();
    // Nothing this run started lives on: every process of ours had this HOME.
    EXPECT_EQ(survivorsWith("HOME=" + tools.home().string()), std::vector<int>());
}

}  // namespace
}  // namespace varnel
