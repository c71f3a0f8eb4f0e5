// The commands that act on the app's own state: verdicts on the QA checklist and the replay
// of a captured request. Neither has a reply; the app reports what changed as it does for
// any change (the whole checklist, or the replayed request as a new capture), so a client
// that waits for that report knows the command took effect.

#include "server/ProbeCommandHandler.h"

#include "ProbeLog.h"

#include "companion/models/Commands.h"
#include "simkit/net/Session.h"

namespace tessik::probe {

using companion::CompanionMessage;
using companion::CompanionMessageType;

void ProbeCommandHandler::handleMarkQA(const CompanionMessage& command) {
    auto decoded = command.decodePayload<companion::MarkQACommand>();
    if (!decoded) return;
    if (!checklist_.apply(command.type, *decoded)) {
        logLine("[TessikProbe] No QA item " + decoded->itemId.toString());
        return;
    }
    auto event = CompanionMessage::make(CompanionMessageType::eventQAUpdate, checklist_.items());
    if (event) send_(*event);
}

void ProbeCommandHandler::handleReplayRequest(const CompanionMessage& command) {
    auto decoded = command.decodePayload<companion::ReplayRequestCommand>();
    if (!decoded) return;
    auto url = simkit::net::Url::parse(decoded->url);
    if (!url) {
        logLine("[TessikProbe] Replay ignored, not a URL: " + decoded->url);
        return;
    }
    overlay_.showDataPulse("replay");
    simkit::net::UrlRequest request(*url);
    request.setMethod(decoded->method);
    for (const auto& [name, value] : decoded->headers) request.headers().set(name, value);
    if (decoded->body) request.setBody(decoded->body);
    // Through the app's own shared session, so the interceptor captures the replay as a
    // new request and its rules apply to it as to any other.
    simkit::net::Session::shared()->dataTask(std::move(request))->resume();
}

}  // namespace tessik::probe
