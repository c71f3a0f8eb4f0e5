/*
 * Gathers the app's state into one full sync and turns it into a "sync.full" envelope of bounded
 * size. snapshot() collects from the store, the environment and the optional readers, sharing the
 * stored requests; payload() later copies them into a plain payload. buildMessage() chains both
 * and passes the result to fitFullSync(), which wraps the requests as shared again because
 * FullSyncFrame does the trimming on a snapshot.
 */
#include "server/ProbeSyncBuilder.h"

#include "server/FullSyncFrame.h"

namespace tessik::probe {

using companion::CompanionMessage;
using companion::CompanionMessageType;
using companion::ProbeFullSyncPayload;

// Short version "2.1" with build "45" gives "2.1 (45)"; with both missing it is "? (?)".
AppIdentity AppIdentity::from(const AppEnvironment& environment) {
    auto name = environment.infoText("CFBundleDisplayName");
    if (!name) name = environment.infoText("CFBundleName");
    auto shortVersion = environment.infoText("CFBundleShortVersionString").value_or("?");
    auto build = environment.infoText("CFBundleVersion").value_or("?");
    return {name.value_or("Unknown"), shortVersion + " (" + build + ")", build};
}

// The state and the environment are kept by reference, so both must outlive the builder.
ProbeSyncBuilder::ProbeSyncBuilder(ProbeState& state, const AppEnvironment& environment, ScreenNameReader currentScreenName,
                                   RulesStateReader rulesState, ChecklistReader checklist)
    : state_(state),
      environment_(environment),
      currentScreenName_(std::move(currentScreenName)),
      rulesState_(std::move(rulesState)),
      checklist_(std::move(checklist)) {}

// Works on copies, so the snapshot stays intact and the cost of copying the requests falls on the
// calling thread.
ProbeFullSyncPayload FullSyncSnapshot::payload() const {
    auto payload = rest;
    payload.httpRequests.reserve(httpRequests.size());
    for (const auto& request : httpRequests) payload.httpRequests.push_back(*request);
    return payload;
}

ProbeFullSyncPayload ProbeSyncBuilder::buildFullSync() const { return snapshot().payload(); }

FullSyncSnapshot ProbeSyncBuilder::snapshot() const {
    auto identity = AppIdentity::from(environment_);
    // Has to come before userDefaults() is read below, or the payload would carry the entries of
    // an earlier refresh.
    state_.refreshUserDefaults();
    FullSyncSnapshot snapshot{storedRequests(), {}};
    auto& payload = snapshot.rest;
    payload.logEntries = state_.logEntries();
    if (rulesState_) payload.rulesState = rulesState_();
    // Only an absent reader falls back: an empty list from a given one is sent as it is.
    payload.qaState.results = checklist_ ? checklist_() : environment_.registeredChecklist();
    payload.qaState.buildNumber = identity.buildNumber;
    // No key at all without flows.
    if (auto flows = environment_.recordedFlows(); !flows.empty()) payload.recordedFlows = std::move(flows);
    payload.userDefaultsEntries = state_.userDefaults();
    payload.currentScreen = currentScreenName_ ? currentScreenName_() : state_.currentScreen();
    payload.deviceName = environment_.deviceName();
    payload.appName = identity.appName;
    payload.appVersion = identity.appVersion;
    return snapshot;
}

Result<CompanionMessage> ProbeSyncBuilder::buildMessage(std::uint64_t maxEnvelopeSize) const {
    return fitFullSync(buildFullSync(), maxEnvelopeSize);
}

Result<CompanionMessage> fitFullSync(ProbeFullSyncPayload payload, std::uint64_t maxEnvelopeSize) {
    FullSyncSnapshot snapshot;
    snapshot.httpRequests.reserve(payload.httpRequests.size());
    for (auto& request : payload.httpRequests)
        snapshot.httpRequests.push_back(std::make_shared<const companion::TransferableNetworkRequest>(std::move(request)));
    // Moving left hollow requests behind; payload() appends to those in `rest`, so they would be
    // sent ahead of the real ones.
    payload.httpRequests.clear();
    snapshot.rest = std::move(payload);
    auto frame = FullSyncFrame::make(std::move(snapshot), maxEnvelopeSize, Date::now());
    if (!frame) return frame.error();
    auto message = CompanionMessage::make(CompanionMessageType::syncFull, frame->payload());
    // The envelope carries the same time as the frame that was fitted.
    if (message) message->timestamp = frame->timestamp();
    return message;
}

}  // namespace tessik::probe
