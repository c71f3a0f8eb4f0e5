#pragma once

// The snapshot of everything an app-side peer knows, payload of "sync.full". Two dialects:
// the MCP server's module has twelve flat keys, the probe thirteen with three nested
// records. Only the probe's goes on the wire; each dialect's reader fails on the other's
// (the flat one at `environments`, the probe's at `environmentState`).

#include "companion/models/EnvironmentRecords.h"
#include "companion/models/FlowRecords.h"
#include "companion/models/NetworkRecords.h"
#include "companion/models/QARecords.h"
#include "companion/models/RuleRecords.h"
#include "companion/models/StorageRecords.h"
#include "companion/models/WebSocketRecords.h"
#include "common/JsonCoding.h"

#include <optional>
#include <string>
#include <vector>

namespace tessik::companion {

// The flat dialect. Keychain entries are in the shared form.
struct FullSyncPayload {
    std::vector<TransferableNetworkRequest> httpRequests;
    std::vector<TransferableWSConnection> wsConnections;
    std::vector<TransferableLogEntry> logEntries;
    std::vector<TransferableEnvironment> environments;
    std::optional<Uuid> activeEnvironmentId;
    std::vector<TransferableRewriteRule> rewriteRules;
    std::vector<TransferableMockRule> mockRules;
    std::vector<TransferableInterceptRule> interceptRules;
    std::vector<TransferableQAResult> qaResults;
    std::string buildNumber;  // the app build the QA results belong to
    std::vector<TransferableUserDefaultsEntry> userDefaultsEntries;
    std::vector<TransferableKeychainEntry> keychainEntries;

    void toJson(json::ObjectWriter& writer) const;
    static FullSyncPayload fromJson(const json::ObjectReader& reader);
};

// The environments and the active one; also the payload of "event.environmentChanged".
struct TransferableEnvironmentState {
    std::vector<TransferableEnvironment> environments;
    std::optional<Uuid> activeEnvironmentId;

    void toJson(json::ObjectWriter& writer) const;
    static TransferableEnvironmentState fromJson(const json::ObjectReader& reader);
};

struct TransferableRulesState {
    std::vector<TransferableRewriteRule> rewriteRules;
    std::vector<TransferableMockRule> mockRules;
    std::vector<TransferableInterceptRule> interceptRules;

    void toJson(json::ObjectWriter& writer) const;
    static TransferableRulesState fromJson(const json::ObjectReader& reader);
};

struct TransferableQAState {
    std::vector<TransferableQAResult> results;
    std::string buildNumber;

    void toJson(json::ObjectWriter& writer) const;
    static TransferableQAState fromJson(const json::ObjectReader& reader);
};

// The probe's dialect, the one that goes on the wire. Keychain entries are in the probe
// form (with their dates).
struct ProbeFullSyncPayload {
    std::vector<TransferableNetworkRequest> httpRequests;
    std::vector<TransferableWSConnection> wsConnections;
    std::vector<TransferableLogEntry> logEntries;
    TransferableEnvironmentState environmentState;
    TransferableRulesState rulesState;
    TransferableQAState qaState;
    std::vector<TransferableUserDefaultsEntry> userDefaultsEntries;
    std::vector<TransferableKeychainEntry> keychainEntries;
    std::string currentScreen;
    std::string deviceName;
    std::string appName;
    std::string appVersion;
    std::optional<std::vector<TessikFlow>> recordedFlows;

    void toJson(json::ObjectWriter& writer) const;
    static ProbeFullSyncPayload fromJson(const json::ObjectReader& reader);
};

}  // namespace tessik::companion
