#pragma once

// Builds the "sync.full" snapshot sent first on every connection.

#include "companion/CompanionMessage.h"
#include "companion/models/FullSyncPayload.h"
#include "platform/AppEnvironment.h"
#include "state/ProbeState.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tessik::probe {

// The app's name and version as its bundle reports them.
struct AppIdentity {
    std::string appName;     // display name, else name, else "Unknown"
    std::string appVersion;  // "<short> (<build>)", "?" for a missing part
    std::string buildNumber; // build, or "?"

    static AppIdentity from(const AppEnvironment& environment);
};

// What a full sync holds, taken cheaply: the stored requests are shared, not copied. The
// payload is made from it later, away from the main thread.
struct FullSyncSnapshot {
    std::vector<ProbeState::SharedRequest> httpRequests;
    // Everything but the requests.
    companion::ProbeFullSyncPayload rest;

    companion::ProbeFullSyncPayload payload() const;
};

class ProbeSyncBuilder {
public:
    // Where the current screen's name comes from (the screen tracker in the probe); the
    // store's copy when none is given.
    using ScreenNameReader = std::function<std::string()>;
    // The rules in force (the rule stores in the probe); empty lists when none is given.
    using RulesStateReader = std::function<companion::TransferableRulesState()>;
    // The QA checklist with its verdicts (the checklist store in the probe); what the app
    // registered when none is given.
    using ChecklistReader = std::function<std::vector<companion::TransferableQAResult>()>;

    ProbeSyncBuilder(ProbeState& state, const AppEnvironment& environment, ScreenNameReader currentScreenName = {},
                     RulesStateReader rulesState = {}, ChecklistReader checklist = {});

    // Refreshes the user defaults and takes everything the store holds. On the main thread.
    FullSyncSnapshot snapshot() const;
    // The stored requests, shared, as snapshot() takes them; on any thread.
    std::vector<ProbeState::SharedRequest> storedRequests() const { return state_.sharedHttpRequests(); }
    // snapshot().payload().
    companion::ProbeFullSyncPayload buildFullSync() const;

    // The "sync.full" envelope of buildFullSync(), made to fit `maxEnvelopeSize` bytes of
    // envelope text: bodies of the oldest requests go first, then (only when that is not
    // enough) the oldest requests and log lines themselves.
    Result<companion::CompanionMessage> buildMessage(std::uint64_t maxEnvelopeSize) const;

private:
    ProbeState& state_;
    const AppEnvironment& environment_;
    ScreenNameReader currentScreenName_;
    RulesStateReader rulesState_;
    ChecklistReader checklist_;
};

// The envelope of `payload` within `maxEnvelopeSize`, trimming `payload` as buildMessage()
// says: whole, as FullSyncFrame writes it piece by piece.
Result<companion::CompanionMessage> fitFullSync(companion::ProbeFullSyncPayload payload, std::uint64_t maxEnvelopeSize);

}  // namespace tessik::probe
