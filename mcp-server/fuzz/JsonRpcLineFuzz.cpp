// One line of TessikMCP's standard input, as the loop hands it to the server. No back end
// is wired, so every tool answers at once; a reply must always be valid JSON.

#include "common/JsonCoding.h"
#include "transport/MCPServer.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace tessik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const mcp::MCPServer server({}, {.waits = {.probeConnection = {}, .screenshot = {}}});
    auto reply = server.handleText(std::string_view(reinterpret_cast<const char*>(data), size));
    if (reply && !json::parse(*reply)) std::abort();
    return 0;
}
