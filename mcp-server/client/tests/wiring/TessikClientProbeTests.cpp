/*
 * Drives a TessikClient through the ProbeClient interface of its adapter, against a fake probe and
 * a registry in a temporary directory, and checks the screenshot answer before and after the sync.
 */
#include "ClientTesting.h"
#include "FakeProbe.h"
#include "wiring/TessikClientProbe.h"

#include <gtest/gtest.h>

namespace tessik::mcp {
namespace {

using namespace std::chrono_literals;
using namespace tessik::client::testing;

TEST(TessikClientProbe, ServesTheToolRoutingThroughTheClient) {
    TemporaryDirectory directory;
    discovery::DirectoryRegistry registry(directory.path() / "discovery");
    tessik::testing::FakeProbe probe({.discoveryDirectory = registry.directory(),
                                      .readyMarker = directory.path() / "tessprobe_ready"});
    probe.answer("command.requestScreenshot", "response.screenshot", R"({"screen":"Home","base64PNG":"AAAA"})");
    client::TessikClient client({.registry = &registry,
                                 .browseInterval = 10ms,
                                 .log = [](std::string_view) {}});
    TessikClientProbe adapter(client);
    ProbeClient& routing = adapter;

    // Asked before waitForConnection, so the adapter must hand back the plain text with no image.
    EXPECT_EQ(routing.requestScreenshot(1000ms), (ToolOutput{"Tessik not connected", std::nullopt}));
    routing.waitForConnection(5000ms);
    ASSERT_TRUE(client.hasSynced());
    // The size counts base64 characters, four in AAAA, not the three bytes they decode to.
    EXPECT_EQ(routing.requestScreenshot(5000ms),
              (ToolOutput{"Screen: Home\nScreenshot captured (4 bytes base64)", "AAAA"}));
}

}  // namespace
}  // namespace tessik::mcp
