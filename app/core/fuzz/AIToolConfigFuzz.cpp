// Another AI tool's MCP configuration file as Varnel reads and rewrites it to add its
// server: a success leaves a JSON object holding our entry and every other server kept.
#include "core/mcp/AIToolDetector.h"
#include "core/mcp/MCPService.h"

#include "common/JsonCoding.h"
#include "testing/Files.h"
#include "testing/TemporaryDirectory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>

namespace {

std::optional<tessik::json::Json> serversIn(const std::string& text) {
    auto json = tessik::json::parse(text);
    if (!json || !json->is_object() || !json->contains("mcpServers")) return std::nullopt;
    return (*json)["mcpServers"];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tessik::testing::TemporaryDirectory folder("varnel-aitool-fuzz");
    auto config = folder.path() / "mcp.json";
    std::string before(reinterpret_cast<const char*>(data), size);
    std::ofstream(config, std::ios::binary) << before;
    auto outcome = varnel::AIToolDetector::installMCPToJSON(config, "Cursor", "/opt/varnel/bin/TessikMCP");
    auto after = serversIn(tessik::testing::readFile(config));
    if (!outcome.success) {
        if (tessik::testing::readFile(config) != before) std::abort();  // left unchanged
        return 0;
    }
    if (!after || !after->is_object() || !(*after)[varnel::MCPService::kServerName].is_object()) std::abort();
    if (auto earlier = serversIn(before); earlier && earlier->is_object()) {
        for (const auto& [name, server] : earlier->items())
            if (name != varnel::MCPService::kServerName && (*after)[name] != server) std::abort();
    }
    return 0;
}
