/*
 * Turns each decoded client message into work on the app or the probe's state. handle picks a
 * handler by message type. The handlers here signal on the overlay, gather their data and pass a
 * record to reply, which copies the command's requestId and calls the sender. All of it runs
 * synchronously on the main thread, so the handlers share state_, overlay_ and the monitors
 * without locks.
 */
#include "server/ProbeCommandHandler.h"

#include "input/ProbeInputSynthesizer.h"
#include "views/ProbeAccessibilityScanner.h"
#include "views/ProbeViewHierarchySnapshot.h"
#include "views/WholePoints.h"

#include "common/Base64.h"
#include "companion/models/ProbeResponses.h"
#include "simkit/Renderer.h"
#include "simkit/Scene.h"
#include "simkit/system/UrlOpener.h"

namespace tessik::probe {

using companion::CompanionMessage;
using companion::CompanionMessageType;

// ruleCommands_ is not listed because its default initialiser in the class builds it. That copies
// send_, so send_ has to stay declared before it.
ProbeCommandHandler::ProbeCommandHandler(ProbeState& state, ProbeChecklist& checklist, ProbePerfMonitor& perfMonitor,
                                         const ProbeScreenTracker& screens, const simkit::Application& application,
                                         ActivityOverlay& overlay, Sender send)
    : state_(state),
      checklist_(checklist),
      perfMonitor_(perfMonitor),
      screens_(screens),
      application_(application),
      overlay_(overlay),
      send_(std::move(send)) {}

// ProbeServer::send directs a "response." message to one client only while replyTarget_ is set,
// which lasts as long as its command callback runs. Where the sender leads there, a reply has to
// go out before this returns, or every client would get it.
void ProbeCommandHandler::handle(const CompanionMessage& message) {
    switch (message.type) {
    case CompanionMessageType::commandClearStore:
        state_.clear();
        break;
    case CompanionMessageType::commandPerfSnapshot:
        handlePerfSnapshot(message);
        break;
    case CompanionMessageType::commandScreenText:
        handleScreenText(message);
        break;
    case CompanionMessageType::commandRequestSnapshot:
        handleSnapshot(message);
        break;
    case CompanionMessageType::commandRequestScreenshot:
        handleScreenshot(message);
        break;
    case CompanionMessageType::commandFireDeepLink:
        // The opener is passed in as a callback and runs only when the payload decodes and its
        // text parses as a URL.
        fireDeepLink(message, [](const simkit::net::Url& url) { simkit::UrlOpener::shared().open(url); });
        break;
    case CompanionMessageType::commandFindElement:
        handleFindElement(message);
        break;
    case CompanionMessageType::commandScreenHTML:
        handleScreenHTML(message);
        break;
    case CompanionMessageType::commandAccessibilityAudit:
        handleAccessibilityAudit(message);
        break;
    case CompanionMessageType::commandTap:
        handleTap(message);
        break;
    case CompanionMessageType::commandSwipe:
        handleSwipe(message);
        break;
    case CompanionMessageType::commandTypeText:
        handleTypeText(message);
        break;
    case CompanionMessageType::commandGetWebViewConsole:
        handleGetWebViewConsole(message);
        break;
    case CompanionMessageType::commandShowOverlay:
        handleShowOverlay(message);
        break;
    case CompanionMessageType::commandHideOverlay:
        overlay_.hideOrb();
        break;
    // The three checklist kinds share one handler. The message is passed whole, so its type still
    // tells them apart.
    case CompanionMessageType::commandMarkQAPassed:
    case CompanionMessageType::commandMarkQAFailed:
    case CompanionMessageType::commandResetQAItem:
        handleMarkQA(message);
        break;
    case CompanionMessageType::commandReplayRequest:
        handleReplayRequest(message);
        break;
    // ruleCommands_ returns false for a kind it does not know. That result is dropped, so such a
    // message ends here without a reply or a log line.
    default:
        // The rule commands have a home of their own; events, replies and the in-app
        // companion's other commands (environments) are not for the probe.
        ruleCommands_.handle(message);
        break;
    }
}

void ProbeCommandHandler::handlePerfSnapshot(const CompanionMessage& command) {
    overlay_.showDataPulse("perf");
    auto snapshot = perfMonitor_.snapshot();
    // The record is filled by position, so the order of these values has to follow the fields of
    // PerfSnapshotResponse: current values, then average and peak, then the screen's name.
    reply(command, CompanionMessageType::responsePerfSnapshot,
          companion::PerfSnapshotResponse{snapshot.fps, snapshot.memoryMB, snapshot.avgFPS, snapshot.peakMemoryMB,
                                          screens_.currentScreenName()});
}

void ProbeCommandHandler::handleScreenText(const CompanionMessage& command) {
    overlay_.showScan();
    reply(command, CompanionMessageType::responseScreenText,
          companion::ScreenTextResponse{screens_.currentScreenName(), ProbeAccessibilityScanner::allVisibleText(application_)});
}

// Sends the captured elements as one flat list, in capture order. An empty capture is still
// answered, with the screen's name and no elements.
void ProbeCommandHandler::handleSnapshot(const CompanionMessage& command) {
    overlay_.showScan();
    companion::SnapshotResponse response{screens_.currentScreenName(), {}};
    for (auto& element : ProbeViewHierarchySnapshot::capture(application_)) {
        // Origin and size are converted to whole points separately, so x plus width may differ
        // slightly from the converted right edge of the frame.
        response.elements.push_back(companion::SnapshotElement{
            std::move(element.label), std::move(element.identifier), std::move(element.type),
            wholePoints(element.frame.minX()), wholePoints(element.frame.minY()), wholePoints(element.frame.width()),
            wholePoints(element.frame.height()), element.isInteractive});
    }
    reply(command, CompanionMessageType::responseSnapshot, response);
}

// The flash comes first and shows even when no picture follows. Without a window, or when the PNG
// cannot be made or is empty, the method returns without a reply.
void ProbeCommandHandler::handleScreenshot(const CompanionMessage& command) {
    overlay_.showCaptureFlash();
    auto window = ProbeInputSynthesizer::appWindow(application_);
    if (!window) return;
    auto scene = window->windowScene();
    // The scale comes from the screen that shows the window. The main screen's scale stands in
    // only for a window that has no scene.
    double scale = scene ? scene->screen().scale : simkit::Screen::main().scale;
    auto png = simkit::encodePng(simkit::renderWindow(*window, scale));
    if (!png || png->empty()) return;
    // Base64 lets the PNG travel as text at the cost of a third more size: 300,000 bytes become
    // 400,000 characters.
    reply(command, CompanionMessageType::responseScreenshot,
          companion::ScreenshotResponse{screens_.currentScreenName(), base64Encode(png.value())});
}

}  // namespace tessik::probe
