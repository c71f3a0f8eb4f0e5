#pragma once

// The client's reading of the probe's full sync: every key may be absent or null and then
// takes its empty value; a key that is present must hold the right shape, or the whole
// payload fails. The flat keys of the protocol module's own full-sync form are not read.

#include "client/ReportedAppState.h"
#include "common/JsonCoding.h"

namespace tessik::client {

struct LenientSyncPayload {
    ReportedAppState state;  // every field from its key, or its empty value
    std::optional<std::string> deviceName;
    std::optional<std::string> appName;
    std::optional<std::string> appVersion;

    // Throws json::DecodeError naming the first failing key.
    static LenientSyncPayload fromJson(const json::ObjectReader& reader);
    static Result<LenientSyncPayload> decode(std::string_view text);
};

}  // namespace tessik::client
