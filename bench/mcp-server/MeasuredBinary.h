#pragma once

#include <cstdlib>
#include <string>

// The TessikMCP a benchmark measures: this build's, or the one BENCH_TESSIK_MCP names (another
// build's, to set two builds side by side against the same floor).
inline std::string measuredTessikMCP() {
    const char* other = std::getenv("BENCH_TESSIK_MCP");
    return other != nullptr && *other != '\0' ? other : TESSIK_MCP_BINARY;
}
