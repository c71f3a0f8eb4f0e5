// The input commands: each shows its effect once its payload has decoded, then acts
// through the input synthesizer and answers with its result, success or not.

#include "server/ProbeCommandHandler.h"

#include "input/ProbeInputSynthesizer.h"

#include "companion/models/ProbeCommands.h"
#include "companion/models/ProbeResponses.h"

namespace tessik::probe {

using companion::CompanionMessage;
using companion::CompanionMessageType;

namespace {

simkit::Point point(std::int64_t x, std::int64_t y) { return {static_cast<double>(x), static_cast<double>(y)}; }

}  // namespace

void ProbeCommandHandler::handleTap(const CompanionMessage& command) {
    auto tap = command.decodePayload<companion::TapCommand>();
    if (!tap) return;
    overlay_.showTap(point(tap->x, tap->y));
    reply(command, CompanionMessageType::responseTap, ProbeInputSynthesizer::tap(application_, tap->x, tap->y));
}

void ProbeCommandHandler::handleSwipe(const CompanionMessage& command) {
    auto swipe = command.decodePayload<companion::SwipeCommand>();
    if (!swipe) return;
    overlay_.showSwipe(point(swipe->x1, swipe->y1), point(swipe->x2, swipe->y2));
    reply(command, CompanionMessageType::responseSwipe,
          ProbeInputSynthesizer::swipe(application_, swipe->x1, swipe->y1, swipe->x2, swipe->y2, swipe->duration.value_or(0)));
}

void ProbeCommandHandler::handleTypeText(const CompanionMessage& command) {
    auto typing = command.decodePayload<companion::TypeTextCommand>();
    if (!typing) return;
    // The badge goes to the focused view's centre, in window points, when there is one.
    std::optional<simkit::Point> near;
    if (auto window = ProbeInputSynthesizer::appWindow(application_))
        if (auto responder = window->findFirstResponder(); responder && responder->superview())
            near = responder->superview()->convertPoint(responder->center(), nullptr);
    overlay_.showTypeText(near);
    reply(command, CompanionMessageType::responseTypeText, ProbeInputSynthesizer::typeText(application_, typing->text));
}

}  // namespace tessik::probe
