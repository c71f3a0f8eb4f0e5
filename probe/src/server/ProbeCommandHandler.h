#pragma once

// The probe's command layer: picks the handler by the message kind, lets the part that
// does the work run and, for the commands that have one, sends exactly one reply. Rule,
// store, deep-link, checklist, replay and overlay commands are never answered (rules and
// checklist changes go out as events); kinds without a handler are ignored. A reply
// carries the command's `requestId` when it had one.

#include "companion/CompanionMessage.h"
#include "overlay/ActivityOverlay.h"
#include "perf/ProbePerfMonitor.h"
#include "screen/ProbeScreenTracker.h"
#include "server/ProbeRuleCommands.h"
#include "state/ProbeChecklist.h"
#include "state/ProbeState.h"

#include <functional>

namespace simkit {
class Application;
}

namespace tessik::probe {

class ProbeCommandHandler {
public:
    using Sender = std::function<void(const companion::CompanionMessage&)>;

    // `application` is the app whose key window the inspection and input commands use;
    // `overlay` shows what each command does.
    ProbeCommandHandler(ProbeState& state, ProbeChecklist& checklist, ProbePerfMonitor& perfMonitor,
                        const ProbeScreenTracker& screens, const simkit::Application& application,
                        ActivityOverlay& overlay, Sender send);

    // Runs on the main thread, one message at a time.
    void handle(const companion::CompanionMessage& message);

private:
    void handlePerfSnapshot(const companion::CompanionMessage& command);
    void handleScreenText(const companion::CompanionMessage& command);
    void handleSnapshot(const companion::CompanionMessage& command);
    void handleScreenshot(const companion::CompanionMessage& command);

    // ScreenCommands.cpp
    void handleFindElement(const companion::CompanionMessage& command);
    void handleScreenHTML(const companion::CompanionMessage& command);
    void handleAccessibilityAudit(const companion::CompanionMessage& command);

    // InputCommands.cpp
    void handleTap(const companion::CompanionMessage& command);
    void handleSwipe(const companion::CompanionMessage& command);
    void handleTypeText(const companion::CompanionMessage& command);

    // ActivityCommands.cpp
    void handleGetWebViewConsole(const companion::CompanionMessage& command);
    void handleShowOverlay(const companion::CompanionMessage& command);

    // AppStateCommands.cpp
    void handleMarkQA(const companion::CompanionMessage& command);
    void handleReplayRequest(const companion::CompanionMessage& command);

    // A record that cannot be encoded is not answered.
    template <typename Record>
    void reply(const companion::CompanionMessage& command, companion::CompanionMessageType kind, const Record& record) {
        auto message = companion::CompanionMessage::make(kind, record);
        if (!message) return;
        message->requestId = command.requestId;
        send_(*message);
    }

    ProbeState& state_;
    ProbeChecklist& checklist_;
    ProbePerfMonitor& perfMonitor_;
    const ProbeScreenTracker& screens_;
    const simkit::Application& application_;
    ActivityOverlay& overlay_;
    Sender send_;
    ProbeRuleCommands ruleCommands_{ProbeMockRules::shared(), ProbeInterceptRules::shared(), send_};
};

}  // namespace tessik::probe
