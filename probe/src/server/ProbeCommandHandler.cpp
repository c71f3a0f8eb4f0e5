#include "server/ProbeCommandHandler.h"

#include "companion/models/ProbeResponses.h"

namespace tessik::probe {

using companion::CompanionMessage;
using companion::CompanionMessageType;
using companion::PerfSnapshotResponse;

ProbeCommandHandler::ProbeCommandHandler(ProbeState& state, ProbePerfMonitor& perfMonitor, Sender send)
    : state_(state), perfMonitor_(perfMonitor), send_(std::move(send)) {}

void ProbeCommandHandler::handle(const CompanionMessage& message) {
    switch (message.type) {
    case CompanionMessageType::commandClearStore:
        state_.clear();
        break;
    case CompanionMessageType::commandPerfSnapshot:
        handlePerfSnapshot(message);
        break;
    default:
        // Events, replies and the in-app companion's commands are not for the probe.
        break;
    }
}

void ProbeCommandHandler::handlePerfSnapshot(const CompanionMessage& command) {
    auto snapshot = perfMonitor_.snapshot();
    reply(command, CompanionMessageType::responsePerfSnapshot,
          PerfSnapshotResponse{snapshot.fps, snapshot.memoryMB, snapshot.avgFPS, snapshot.peakMemoryMB, state_.currentScreen()});
}

template <typename Record>
void ProbeCommandHandler::reply(const CompanionMessage& command, CompanionMessageType kind, const Record& record) {
    // A record that cannot be encoded (a value that is not finite) is not answered.
    auto message = CompanionMessage::make(kind, record);
    if (!message) return;
    message->requestId = command.requestId;
    send_(*message);
}

}  // namespace tessik::probe
