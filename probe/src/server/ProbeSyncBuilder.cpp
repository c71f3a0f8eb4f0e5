#include "server/ProbeSyncBuilder.h"

namespace tessik::probe {

using companion::CompanionMessage;
using companion::CompanionMessageType;
using companion::KindSet;
using companion::ProbeFullSyncPayload;

AppIdentity AppIdentity::from(const AppEnvironment& environment) {
    auto name = environment.infoText("CFBundleDisplayName");
    if (!name) name = environment.infoText("CFBundleName");
    auto shortVersion = environment.infoText("CFBundleShortVersionString").value_or("?");
    auto build = environment.infoText("CFBundleVersion").value_or("?");
    return {name.value_or("Unknown"), shortVersion + " (" + build + ")", build};
}

ProbeSyncBuilder::ProbeSyncBuilder(ProbeState& state, const AppEnvironment& environment, ScreenNameReader currentScreenName,
                                   RulesStateReader rulesState, ChecklistReader checklist)
    : state_(state),
      environment_(environment),
      currentScreenName_(std::move(currentScreenName)),
      rulesState_(std::move(rulesState)),
      checklist_(std::move(checklist)) {}

ProbeFullSyncPayload FullSyncSnapshot::payload() const {
    auto payload = rest;
    payload.httpRequests.reserve(httpRequests.size());
    for (const auto& request : httpRequests) payload.httpRequests.push_back(*request);
    return payload;
}

ProbeFullSyncPayload ProbeSyncBuilder::buildFullSync() const { return snapshot().payload(); }

FullSyncSnapshot ProbeSyncBuilder::snapshot() const {
    auto identity = AppIdentity::from(environment_);
    state_.refreshUserDefaults();
    FullSyncSnapshot snapshot{state_.sharedHttpRequests(), {}};
    auto& payload = snapshot.rest;
    payload.logEntries = state_.logEntries();
    if (rulesState_) payload.rulesState = rulesState_();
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

namespace {

// What payload text costs in the envelope, where the payload travels as Base64.
std::uint64_t envelopeCost(std::uint64_t payloadBytes) { return payloadBytes * 4 / 3 + 4; }

// A body is Base64 in the payload, and the payload Base64 again in the envelope.
std::uint64_t bodyCost(const std::optional<Bytes>& body) { return body ? envelopeCost(body->size() * 4 / 3 + 4) : 0; }

template <typename T>
std::uint64_t recordCost(const T& record) {
    auto text = json::encodeText(record);
    return text ? envelopeCost(text->size()) : 0;
}

// Drops the oldest records of `list` until their estimated cost covers `excess`.
template <typename T>
std::uint64_t dropOldest(std::vector<T>& list, std::uint64_t excess) {
    std::uint64_t saved = 0;
    std::size_t count = 0;
    while (count < list.size() && saved < excess) saved += recordCost(list[count++]);
    list.erase(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(count));
    return saved;
}

// Drops bodies of the oldest requests until their estimated cost covers `excess`; returns
// the estimated saving.
std::uint64_t dropOldestBodies(ProbeFullSyncPayload& payload, std::uint64_t excess) {
    std::uint64_t saved = 0;
    for (auto& request : payload.httpRequests) {
        if (saved >= excess) break;
        saved += bodyCost(request.requestBody) + bodyCost(request.responseBody);
        request.requestBody.reset();
        request.responseBody.reset();
    }
    return saved;
}

Result<std::size_t> envelopeSize(const ProbeFullSyncPayload& payload, Result<CompanionMessage>& message) {
    message = CompanionMessage::make(CompanionMessageType::syncFull, payload);
    if (!message) return message.error();
    auto text = message->encode(KindSet::Probe);
    if (!text) return text.error();
    return text->size();
}

}  // namespace

Result<CompanionMessage> fitFullSync(ProbeFullSyncPayload payload, std::uint64_t maxEnvelopeSize) {
    // Encoding is the expensive part, so when bodies alone would overflow the budget,
    // measure everything else once and drop bodies by estimate before the first full encoding.
    std::uint64_t bodies = 0;
    for (const auto& request : payload.httpRequests) bodies += bodyCost(request.requestBody) + bodyCost(request.responseBody);
    Result<CompanionMessage> message = Error{};
    if (bodies > maxEnvelopeSize / 2) {
        auto stripped = payload;
        for (auto& request : stripped.httpRequests) {
            request.requestBody.reset();
            request.responseBody.reset();
        }
        auto rest = envelopeSize(stripped, message);
        if (!rest) return rest.error();
        if (*rest + bodies > maxEnvelopeSize) dropOldestBodies(payload, *rest + bodies - maxEnvelopeSize);
    }

    for (;;) {
        auto size = envelopeSize(payload, message);
        if (!size) return size.error();
        if (*size <= maxEnvelopeSize) return message;

        std::uint64_t excess = *size - maxEnvelopeSize;
        if (dropOldestBodies(payload, excess) > 0) continue;
        if (!payload.httpRequests.empty()) {
            dropOldest(payload.httpRequests, excess);
        } else if (!payload.logEntries.empty()) {
            dropOldest(payload.logEntries, excess);
        } else {
            return Error{"too-large", "The full sync does not fit one frame"};
        }
    }
}

}  // namespace tessik::probe
