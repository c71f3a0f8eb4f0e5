/*
 * Converts full snapshots of an app's recorded state to and from JSON, in two layouts.
 * FullSyncPayload keeps environments, rules and QA results as top-level keys, while
 * ProbeFullSyncPayload groups them into three state records and adds the current screen, device
 * and app details and recorded flows. The state records have converters of their own. Keychain
 * entries pass through shared helpers that are told which form to use, and writing and reading
 * must name the same form for each layout.
 */
#include "companion/models/FullSyncPayload.h"

namespace tessik::companion {

void FullSyncPayload::toJson(json::ObjectWriter& writer) const {
    // These flat keys are not interchangeable with the probe's layout: "environments" stands at
    // the top here but inside "environmentState" there, so each payload has to be read by its own
    // type's fromJson.
    writer.field("httpRequests", httpRequests)
        .field("wsConnections", wsConnections)
        .field("logEntries", logEntries)
        .field("environments", environments)
        .field("activeEnvironmentId", activeEnvironmentId)
        .field("rewriteRules", rewriteRules)
        .field("mockRules", mockRules)
        .field("interceptRules", interceptRules)
        .field("qaResults", qaResults)
        .field("buildNumber", buildNumber)
        .field("userDefaultsEntries", userDefaultsEntries)
        .field("keychainEntries", encodeKeychainEntries(keychainEntries, KeychainForm::Shared));
}

FullSyncPayload FullSyncPayload::fromJson(const json::ObjectReader& reader) {
    // Among the fields read directly, activeEnvironmentId is the one that may be missing, for a
    // state in which no environment is active. The lists are required, so a sender with nothing to
    // report still has to include their keys.
    return {
        .httpRequests = reader.required<std::vector<TransferableNetworkRequest>>("httpRequests"),
        .wsConnections = reader.required<std::vector<TransferableWSConnection>>("wsConnections"),
        .logEntries = reader.required<std::vector<TransferableLogEntry>>("logEntries"),
        .environments = reader.required<std::vector<TransferableEnvironment>>("environments"),
        .activeEnvironmentId = reader.optional<Uuid>("activeEnvironmentId"),
        .rewriteRules = reader.required<std::vector<TransferableRewriteRule>>("rewriteRules"),
        .mockRules = reader.required<std::vector<TransferableMockRule>>("mockRules"),
        .interceptRules = reader.required<std::vector<TransferableInterceptRule>>("interceptRules"),
        .qaResults = reader.required<std::vector<TransferableQAResult>>("qaResults"),
        .buildNumber = reader.required<std::string>("buildNumber"),
        .userDefaultsEntries = reader.required<std::vector<TransferableUserDefaultsEntry>>("userDefaultsEntries"),
        .keychainEntries = readKeychainEntries(reader, "keychainEntries", KeychainForm::Shared),
    };
}

void TransferableEnvironmentState::toJson(json::ObjectWriter& writer) const {
    // The active environment is given by id beside the list, not by a mark on one of its entries.
    writer.field("environments", environments).field("activeEnvironmentId", activeEnvironmentId);
}

TransferableEnvironmentState TransferableEnvironmentState::fromJson(const json::ObjectReader& reader) {
    // The id is not looked up in the list here, so code that applies the state has to handle an id
    // that matches none of the environments.
    return {
        .environments = reader.required<std::vector<TransferableEnvironment>>("environments"),
        .activeEnvironmentId = reader.optional<Uuid>("activeEnvironmentId"),
    };
}

void TransferableRulesState::toJson(json::ObjectWriter& writer) const {
    // The three keys have the same names as in the flat payload, one level further down.
    writer.field("rewriteRules", rewriteRules).field("mockRules", mockRules).field("interceptRules", interceptRules);
}

TransferableRulesState TransferableRulesState::fromJson(const json::ObjectReader& reader) {
    // Each list is required, so a state that has only mock rules still carries the keys of the
    // other two.
    return {
        .rewriteRules = reader.required<std::vector<TransferableRewriteRule>>("rewriteRules"),
        .mockRules = reader.required<std::vector<TransferableMockRule>>("mockRules"),
        .interceptRules = reader.required<std::vector<TransferableInterceptRule>>("interceptRules"),
    };
}

void TransferableQAState::toJson(json::ObjectWriter& writer) const {
    // The key is "results" here, while the flat payload stores the same type of record under
    // "qaResults".
    writer.field("results", results).field("buildNumber", buildNumber);
}

TransferableQAState TransferableQAState::fromJson(const json::ObjectReader& reader) {
    // The build number is text and is required even when the list of results is empty, so results
    // arrive together with the build they are filed under.
    return {
        .results = reader.required<std::vector<TransferableQAResult>>("results"),
        .buildNumber = reader.required<std::string>("buildNumber"),
    };
}

void ProbeFullSyncPayload::toJson(json::ObjectWriter& writer) const {
    // The three states go in as whole records, which gives the nested layout. The keychain entries
    // take the Probe form here, not the Shared form of the flat payload.
    writer.field("httpRequests", httpRequests)
        .field("wsConnections", wsConnections)
        .field("logEntries", logEntries)
        .field("environmentState", environmentState)
        .field("rulesState", rulesState)
        .field("qaState", qaState)
        .field("userDefaultsEntries", userDefaultsEntries)
        .field("keychainEntries", encodeKeychainEntries(keychainEntries, KeychainForm::Probe))
        .field("currentScreen", currentScreen)
        .field("deviceName", deviceName)
        .field("appName", appName)
        .field("appVersion", appVersion)
        .field("recordedFlows", recordedFlows);
}

ProbeFullSyncPayload ProbeFullSyncPayload::fromJson(const json::ObjectReader& reader) {
    // recordedFlows is the one optional field at this level, so a payload without that key still
    // decodes. Inside environmentState, activeEnvironmentId may be missing too.
    return {
        .httpRequests = reader.required<std::vector<TransferableNetworkRequest>>("httpRequests"),
        .wsConnections = reader.required<std::vector<TransferableWSConnection>>("wsConnections"),
        .logEntries = reader.required<std::vector<TransferableLogEntry>>("logEntries"),
        .environmentState = reader.required<TransferableEnvironmentState>("environmentState"),
        .rulesState = reader.required<TransferableRulesState>("rulesState"),
        .qaState = reader.required<TransferableQAState>("qaState"),
        .userDefaultsEntries = reader.required<std::vector<TransferableUserDefaultsEntry>>("userDefaultsEntries"),
        .keychainEntries = readKeychainEntries(reader, "keychainEntries", KeychainForm::Probe),
        .currentScreen = reader.required<std::string>("currentScreen"),
        .deviceName = reader.required<std::string>("deviceName"),
        .appName = reader.required<std::string>("appName"),
        .appVersion = reader.required<std::string>("appVersion"),
        .recordedFlows = reader.optional<std::vector<TessikFlow>>("recordedFlows"),
    };
}

}  // namespace tessik::companion
