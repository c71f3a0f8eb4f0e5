// The screen inspectors that read the accessibility scan: find, screen HTML and audit.

#include "server/ProbeCommandHandler.h"

#include "views/ProbeAccessibilityAuditor.h"
#include "views/ProbeAccessibilityScanner.h"
#include "views/ScreenHtml.h"
#include "views/WholePoints.h"

#include "companion/models/ProbeCommands.h"
#include "companion/models/ProbeResponses.h"

namespace tessik::probe {

using companion::CompanionMessage;
using companion::CompanionMessageType;

// A payload that does not decode as a FindCommand ends the handler after the overlay call, with no
// response sent. An absent `exact` counts as false, so the search is then by substring.
void ProbeCommandHandler::handleFindElement(const CompanionMessage& command) {
    overlay_.showScan();
    auto find = command.decodePayload<companion::FindCommand>();
    if (!find) return;
    companion::FindResponse response{screens_.currentScreenName(), find->text, {}};
    // The elements belong to this loop alone, so label and type can be moved out. `frame` refers
    // into the same element and is untouched by those moves.
    for (auto& element : ProbeAccessibilityScanner::find(application_, find->text, find->exact.value_or(false))) {
        const auto& frame = element.frame;
        response.results.push_back(companion::FoundElement{
            std::move(element.label), std::move(element.type), wholePoints(frame.origin.x), wholePoints(frame.origin.y),
            wholePoints(frame.width()), wholePoints(frame.height()), wholePoints(frame.midX()), wholePoints(frame.midY()),
            element.isButton});
    }
    reply(command, CompanionMessageType::responseFindElement, response);
}

void ProbeCommandHandler::handleScreenHTML(const CompanionMessage& command) {
    overlay_.showScan();
    auto elements = ProbeAccessibilityScanner::scanAll(application_);
    auto name = screens_.currentScreenName();
    // The HTML has to be built before the reply, which moves `name` away. `elements` is not moved
    // from, so its size still gives the count there.
    auto html = screenHtml(name, elements);
    reply(command, CompanionMessageType::responseScreenHTML,
          companion::ScreenHTMLResponse{std::move(name), std::move(html), static_cast<std::int64_t>(elements.size())});
}

void ProbeCommandHandler::handleAccessibilityAudit(const CompanionMessage& command) {
    overlay_.showScan();
    auto issues = ProbeAccessibilityAuditor::audit(application_);
    // Counted first because the reply moves `issues`: braced initialisers run left to right, so
    // size() in the last place would read a moved-from vector.
    auto count = static_cast<std::int64_t>(issues.size());
    reply(command, CompanionMessageType::responseAccessibilityAudit,
          companion::AccessibilityAuditResponse{screens_.currentScreenName(), std::move(issues), count});
}

}  // namespace tessik::probe
