/*
 * Turns the JSON text of a full sync into a LenientSyncPayload. decode parses the text and hands
 * the object to fromJson, which reads the lists and records key by key into a ReportedAppState
 * plus three app and device names. Two small local structs mirror the nested rules and QA objects,
 * so that a gap inside them is forgiven just like a gap at the top. A value of the wrong shape
 * throws out of fromJson, and decode turns that into an Error.
 */
#include "LenientSyncPayload.h"

#include "companion/models/FullSyncPayload.h"

namespace tessik::client {

using namespace tessik::companion;

namespace {

// An absent key, a null and an empty array all give an empty vector, so callers cannot tell them
// apart. One malformed element still fails the read and with it the payload.
template <typename T>
std::vector<T> listOrEmpty(const json::ObjectReader& reader, std::string_view key) {
    return reader.optional<std::vector<T>>(key).value_or(std::vector<T>{});
}

// The three rule lists, each of which may be missing.
struct LenientRulesState {
    std::vector<TransferableRewriteRule> rewriteRules;
    std::vector<TransferableMockRule> mockRules;
    std::vector<TransferableInterceptRule> interceptRules;

    static LenientRulesState fromJson(const json::ObjectReader& reader) {
        return {listOrEmpty<TransferableRewriteRule>(reader, "rewriteRules"),
                listOrEmpty<TransferableMockRule>(reader, "mockRules"),
                listOrEmpty<TransferableInterceptRule>(reader, "interceptRules")};
    }
    void toJson(json::ObjectWriter& writer) const {
        writer.field("rewriteRules", rewriteRules).field("mockRules", mockRules).field("interceptRules", interceptRules);
    }
};

// A missing qaState and one without its two keys come out the same: no results and an empty build
// number.
struct LenientQAState {
    std::vector<TransferableQAResult> results;
    std::string buildNumber;

    static LenientQAState fromJson(const json::ObjectReader& reader) {
        return {listOrEmpty<TransferableQAResult>(reader, "results"),
                reader.optional<std::string>("buildNumber").value_or(std::string())};
    }
    void toJson(json::ObjectWriter& writer) const { writer.field("results", results).field("buildNumber", buildNumber); }
};

}  // namespace

LenientSyncPayload LenientSyncPayload::fromJson(const json::ObjectReader& reader) {
    LenientSyncPayload payload;
    ReportedAppState& state = payload.state;
    state.httpRequests = listOrEmpty<TransferableNetworkRequest>(reader, "httpRequests");
    state.wsConnections = listOrEmpty<TransferableWSConnection>(reader, "wsConnections");
    state.logEntries = listOrEmpty<TransferableLogEntry>(reader, "logEntries");
    // Without this object the environment list and the active id keep the values a
    // default-constructed ReportedAppState has.
    if (auto environment = reader.optional<TransferableEnvironmentState>("environmentState")) {
        state.environments = std::move(environment->environments);
        state.activeEnvironmentId = environment->activeEnvironmentId;
    }
    auto rules = reader.optional<LenientRulesState>("rulesState").value_or(LenientRulesState{});
    state.rewriteRules = std::move(rules.rewriteRules);
    state.mockRules = std::move(rules.mockRules);
    state.interceptRules = std::move(rules.interceptRules);
    auto qa = reader.optional<LenientQAState>("qaState").value_or(LenientQAState{});
    state.qaResults = std::move(qa.results);
    state.buildNumber = std::move(qa.buildNumber);
    state.userDefaultsEntries = listOrEmpty<TransferableUserDefaultsEntry>(reader, "userDefaultsEntries");
    // The probe adds two dates to each keychain entry; the shared form drops them.
    if (const json::Json* keychain = reader.find("keychainEntries"); keychain != nullptr && !keychain->is_null())
        state.keychainEntries = readKeychainEntries(reader, "keychainEntries", KeychainForm::Shared);
    // The screen is the one text with a named fallback, while the names below stay empty optionals
    // when the probe leaves them out.
    state.currentScreen = reader.optional<std::string>("currentScreen").value_or(std::string(kUnknownScreen));
    payload.deviceName = reader.optional<std::string>("deviceName");
    payload.appName = reader.optional<std::string>("appName");
    payload.appVersion = reader.optional<std::string>("appVersion");
    state.recordedFlows = listOrEmpty<RecordedFlowData>(reader, "recordedFlows");
    return payload;
}

Result<LenientSyncPayload> LenientSyncPayload::decode(std::string_view text) {
    auto parsed = json::parse(text);
    if (!parsed) return parsed.error();
    // Parse errors were returned above as they came; here a json::DecodeError becomes an Error of
    // kind "decode". Other exceptions still reach the caller.
    try {
        return fromJson(json::ObjectReader(*parsed));
    } catch (const json::DecodeError& error) {
        return Error{"decode", error.what()};
    }
}

}  // namespace tessik::client
