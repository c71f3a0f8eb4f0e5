#pragma once

// A command handler over its own store, tracker, app and overlay, with every reply kept.

#include "ViewTesting.h"

#include "overlay/RecordingOverlay.h"
#include "server/ProbeCommandHandler.h"

#include "common/JsonCoding.h"
#include "simkit/ClassRegistry.h"
#include "simkit/MethodTable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessik::probe::testing {

struct HandlerFixture {
    ProbeState state;
    // What the app registered; read on the checklist's first use.
    std::vector<companion::TransferableQAResult> registeredChecklist;
    ProbeChecklist checklist{[this] { return registeredChecklist; }};
    ProbePerfMonitor monitor{[] { return std::optional<std::uint64_t>(2 * 1'048'576); }};
    std::vector<companion::CompanionMessage> sent;
    // How many effects the overlay had shown when each reply went out.
    std::vector<std::size_t> effectsWhenSent;
    simkit::MethodTable methods;
    simkit::ClassRegistry classes;
    ProbeScreenTracker screens{state, methods, classes};
    TestApp app;
    RecordingOverlay overlay;
    ProbeCommandHandler handler{state, checklist, monitor, screens, app.application, overlay, [this](const companion::CompanionMessage& m) {
                                    sent.push_back(m);
                                    effectsWhenSent.push_back(overlay.calls().size());
                                }};

    void showScreen(const std::string& controllerClass) { screens.controllerDidAppear(NamedController(controllerClass)); }

    // Handles a command whose payload is `json` as text (any text, also not JSON).
    void handle(companion::CompanionMessageType kind, const std::string& json) {
        companion::CompanionMessage message = companion::CompanionMessage::empty(kind);
        message.payload.assign(json.begin(), json.end());
        handler.handle(message);
    }

    // The only reply so far, decoded; fails the test when there is not exactly one.
    template <typename Record>
    std::optional<Record> onlyReply(companion::CompanionMessageType kind) const {
        if (sent.size() != 1 || sent[0].type != kind) return std::nullopt;
        auto record = sent[0].decodePayload<Record>();
        if (!record) return std::nullopt;
        return std::move(record.value());
    }
};

}  // namespace tessik::probe::testing
