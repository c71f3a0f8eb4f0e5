#pragma once

// The client's copy of the app's observable state, as the probe last reported it. The
// tools read this copy instead of asking the app each time.

#include "client/RecordedFlowData.h"
#include "companion/models/EnvironmentRecords.h"
#include "companion/models/NetworkRecords.h"
#include "companion/models/QARecords.h"
#include "companion/models/RuleRecords.h"
#include "companion/models/StorageRecords.h"
#include "companion/models/WebSocketRecords.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace tessik::client {

// Events never grow the request, log and WebSocket lists beyond this many entries: one
// in, one out. A full sync stores its lists as they came, of any length.
inline constexpr std::size_t kEventListCap = 500;

inline constexpr std::string_view kUnknownScreen = "Unknown";

struct ReportedAppState {
    std::vector<companion::TransferableNetworkRequest> httpRequests;  // oldest first
    std::vector<companion::TransferableWSConnection> wsConnections;
    std::vector<companion::TransferableLogEntry> logEntries;  // oldest first
    std::vector<companion::TransferableEnvironment> environments;
    std::optional<Uuid> activeEnvironmentId;
    std::vector<companion::TransferableRewriteRule> rewriteRules;
    std::vector<companion::TransferableMockRule> mockRules;
    std::vector<companion::TransferableInterceptRule> interceptRules;
    std::vector<companion::TransferableQAResult> qaResults;
    std::string buildNumber;
    std::vector<companion::TransferableUserDefaultsEntry> userDefaultsEntries;
    std::vector<companion::TransferableKeychainEntry> keychainEntries;
    std::vector<RecordedFlowData> recordedFlows;
    std::string currentScreen{kUnknownScreen};
};

}  // namespace tessik::client
