// The full sync, read by both of its readers: the protocol module's strict one (either
// dialect) and the MCP client's lenient one.

#include "LenientSyncPayload.h"
#include "companion/models/FullSyncPayload.h"

#include <cstdint>
#include <string_view>

using namespace tessik;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)json::decodeText<companion::ProbeFullSyncPayload>(text);
    (void)json::decodeText<companion::FullSyncPayload>(text);
    (void)client::LenientSyncPayload::decode(text);
    return 0;
}
