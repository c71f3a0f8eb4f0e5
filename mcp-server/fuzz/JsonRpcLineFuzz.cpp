// One line of TessikMCP's standard input, as the loop hands it to the server, with the
// router, the tool handlers and the bridges wired as in the program, so a hostile argument
// reaches the code that uses it. The tools the bridges start answer every command with the
// text after the input's first line feed; no probe is connected and no wait lasts. A reply
// must always be valid JSON.

#include "StubTools.h"
#include "bridges/AndroidCapture.h"
#include "bridges/SimulatorBridge.h"
#include "client/TessikClient.h"
#include "common/JsonCoding.h"
#include "tools/SimulatorTools.h"
#include "tools/TessikToolHandler.h"
#include "testing/TemporaryDirectory.h"
#include "calls/ToolServices.h"
#include "transport/MCPServer.h"
#include "wiring/SimulatorBridgeDevice.h"
#include "wiring/TessikClientProbe.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string_view>

using namespace tessik;
using namespace tessik::mcp;
using std::chrono::milliseconds;

namespace {

struct Program {
    testing::TemporaryDirectory folder{"tessik-rpc-fuzz"};
    fuzz::StubTools tools;
    bridges::SystemClock clock;
    bridges::AndroidCapture android{tools, clock,
                                    {.homeDirectory = folder.path() / "home",
                                     .prefsWait = milliseconds(0),
                                     .commandHandOverWait = milliseconds(0),
                                     .commandPollInterval = milliseconds(1)}};
    bridges::SimulatorBridge simulator{tools, android, clock, settings(folder.path())};
    SimulatorBridgeDevice device{simulator};
    client::TessikClient probe;
    TessikClientProbe probeClient{probe};
    TessikToolHandler toolHandler{probe, android, &simulator,
                                  {.request = milliseconds(0), .screenshot = milliseconds(0),
                                   .currentScreen = milliseconds(0), .patternSearch = milliseconds(10),
                                   .patternBudget = milliseconds(100)}};
    SimulatorTools simulatorTools{
        probe, simulator, {.probeRequest = milliseconds(0), .launchSettle = milliseconds(0), .probeConnection = milliseconds(0)}};
    MCPServer server{{.client = &probeClient, .bridge = &device, .toolHandler = &toolHandler, .simulatorTools = &simulatorTools},
                     {.waits = {.probeConnection = {}, .screenshot = {}}}};

    static bridges::SimulatorBridgeSettings settings(const std::filesystem::path& base) {
        std::filesystem::create_directories(base / "bin" / "Bundled");
        std::filesystem::create_directories(base / "home");
        std::filesystem::create_directories(base / "tmp");
        std::ofstream(base / "bin" / "Bundled" / "axe") << "#!/bin/sh\n";
        std::filesystem::permissions(base / "bin" / "Bundled" / "axe", std::filesystem::perms::owner_all);
        return {.executableDirectory = base / "bin",
                .homeDirectory = base / "home",
                .temporaryDirectory = base / "tmp",
                .codesignPath = "codesign",
                .simulatorRecheckInterval = milliseconds(0)};
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto* program = new Program;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto end = input.find('\n');
    program->tools.output = end == std::string_view::npos ? std::string() : std::string(input.substr(end + 1));
    auto reply = program->server.handleText(input.substr(0, end));
    if (reply && !json::parse(*reply)) std::abort();
    return 0;
}
