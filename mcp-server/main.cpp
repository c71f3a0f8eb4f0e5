// TessikMCP: the MCP server an agent starts as a child process. No arguments; requests on
// standard input, replies on standard output, diagnostics on standard error.

#include "bridges/AndroidCapture.h"
#include "bridges/SimulatorBridge.h"
#include "client/TessikClient.h"
#include "common/ApiToken.h"
#include "common/ParentLife.h"
#include "common/Paths.h"
#include "tools/SimulatorTools.h"
#include "tools/TessikToolHandler.h"
#include "http/HTTPServer.h"
#include "calls/ToolServices.h"
#include "transport/MCPServer.h"
#include "transport/StdioLoop.h"
#include "wiring/SimulatorBridgeDevice.h"
#include "wiring/TessikClientProbe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <thread>

using namespace tessik;
using namespace tessik::mcp;

namespace {

// A pipe, a socket or a file of requests on standard input is an MCP client's; /dev/null (a
// device), a terminal or nothing is not.
bool hasClientOnStandardInput() {
    struct stat input {};
    return ::fstat(STDIN_FILENO, &input) == 0 &&
           (S_ISFIFO(input.st_mode) || S_ISSOCK(input.st_mode) || S_ISREG(input.st_mode));
}

}  // namespace

int main(int argc, char** argv) {
    // Started by Varnel where there is no parent-death signal: ends with Varnel all the same.
    endWhenParentEnds();
    // A client that goes away must not end the server.
    std::signal(SIGPIPE, SIG_IGN);
    std::ios::sync_with_stdio(false);
    // xcrun is found as on a Mac, whatever PATH the agent that started us has.
    addSimulatorToolsToSearchPath();

    // Standard output is the reply channel alone: replies go to a private copy of it, and
    // anything else printed to it (by us, a library or a child process) lands on standard
    // error instead. The copy is not inherited by child processes.
    int replies = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (replies < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        std::fprintf(stderr, "[tessik] cannot set up standard output\n");
        return EXIT_FAILURE;
    }

    bridges::SystemCommandRunner runner;
    bridges::SystemClock clock;
    bridges::AndroidCapture android(runner, clock, bridges::AndroidCaptureSettings::fromEnvironment());
    // Finds AXe (TESSIK_AXE_PATH, else Bundled/axe beside the path we were started by, or
    // one folder up).
    bridges::SimulatorBridge simulator(runner, android, clock,
                                       bridges::SimulatorBridgeSettings::fromEnvironment(argc > 0 ? argv[0] : nullptr));
    SimulatorBridgeDevice device(simulator);

    // TESSIK_LOG_MESSAGES=1: a line on standard error for every message from the probe.
    const char* logMessages = std::getenv("TESSIK_LOG_MESSAGES");
    client::TessikClient probe({.logEachMessage = logMessages != nullptr && std::string_view(logMessages) == "1"});
    TessikClientProbe probeClient(probe);

    TessikToolHandler tools(probe, android, &simulator);
    SimulatorTools simulatorTools(probe, simulator);

    ToolServices services{
        .client = &probeClient, .bridge = &device, .toolHandler = &tools, .simulatorTools = &simulatorTools};
    MCPServer server(services, {});
    server.start();

    // Only an instance that no MCP client started serves HTTP: the one Varnel starts, with
    // nothing on its standard input, or one started by hand. An agent's or the test
    // library's instance (a pipe on standard input) answers its client alone, so it never
    // takes the HTTP port, and it ends with its input.
    // No credential, no HTTP: every account of the machine reaches loopback.
    bool servesHTTP = false;
    std::optional<http::HTTPServer> httpServer;
    if (!hasClientOnStandardInput()) {
        auto token = apitoken::loadOrCreate();
        if (!token) std::fprintf(stderr, "[http] Not serving HTTP: %s\n", token.error().message.c_str());
        else {
            // Varnel writes a new token as it starts its own server: this one takes it too.
            httpServer.emplace(server, services,
                               http::HTTPServer::Options{.port = http::portFromEnvironment(std::getenv("TESSIK_PORT")),
                                                         .token = *token,
                                                         .tokenFolder = tmpDir()});
            servesHTTP = httpServer->start();
        }
    }

    std::thread input([&server, replies] {
        StdioLoop(server, STDIN_FILENO, [replies](std::string_view line) { writeLineToFd(replies, line); }).run();
    });
    input.join();

    // The instance that serves HTTP keeps serving until it is terminated. Any other ends
    // with its input: an agent session that closes its pipe leaves no process behind.
    // Background waits are simply abandoned.
    if (servesHTTP) {
        for (;;) ::pause();
    }
    std::_Exit(EXIT_SUCCESS);
}
