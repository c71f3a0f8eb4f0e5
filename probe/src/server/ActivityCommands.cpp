// The web-console command, which reads the console capture's buffer, and the overlay
// commands, which only show something.

#include "server/ProbeCommandHandler.h"

#include "ProbeLog.h"
#include "web/ProbeWebViewConsoleCapture.h"

#include "companion/models/ProbeCommands.h"
#include "companion/models/ProbeResponses.h"

#include <algorithm>

namespace tessik::probe {

using companion::CompanionMessage;
using companion::CompanionMessageType;

namespace {

constexpr std::int64_t kDefaultConsoleLimit = 50;

}  // namespace

// Entries are filtered by level first and cut to the limit after, so the limit counts matching
// entries only. Both steps work on a local list, so the strings can be moved out of it into the
// reply.
void ProbeCommandHandler::handleGetWebViewConsole(const CompanionMessage& command) {
    overlay_.showDataPulse("webview console");
    // An undecodable request is answered as one without a level or a limit.
    auto decoded = command.decodePayload<companion::GetConsoleCmd>();
    auto request = decoded ? std::move(decoded.value()) : companion::GetConsoleCmd{};
    auto entries = ProbeWebViewConsoleCapture::entries();
    companion::WebViewConsoleResponse response;
    // Taken before the filter, so the client learns the whole buffer's size even when the level or
    // the limit leaves few entries.
    response.totalCount = static_cast<std::int64_t>(entries.size());
    if (request.level)
        std::erase_if(entries, [&](const ProbeWebViewConsoleCapture::ConsoleEntry& entry) { return entry.level != *request.level; });
    // A negative limit asks for nothing; one past the buffer's size asks for all of it.
    auto limit = static_cast<std::size_t>(std::max<std::int64_t>(0, request.limit.value_or(kDefaultConsoleLimit)));
    // Keeps the end of the list: 80 entries with a limit of 50 start at index 30, a limit of 200
    // starts at 0, and a limit of 0 starts at 80, which sends none.
    auto first = entries.size() - std::min(limit, entries.size());
    for (auto it = entries.begin() + static_cast<std::ptrdiff_t>(first); it != entries.end(); ++it)
        response.entries.push_back(
            companion::ConsoleEntryResponse{it->timestamp, std::move(it->level), std::move(it->message), std::move(it->url)});
    reply(command, CompanionMessageType::responseWebViewConsole, response);
}

void ProbeCommandHandler::handleShowOverlay(const CompanionMessage& command) {
    auto request = command.decodePayload<companion::OverlayCommand>();
    if (!request) {
        logLine("[TessikProbe] handleShowOverlay: decode failed");
        return;
    }
    const auto& category = request->category;
    const auto& detail = request->detail;
    logLine("[TessikProbe] handleShowOverlay: " + category + " / " + detail.value_or("-"));
    // An unlisted category needs a detail, which is then shown as a reading orb; without one
    // nothing appears. A verify request that does not say whether it passed is shown as passed.
    if (category == "scan")
        overlay_.showScan();
    else if (category == "capture")
        overlay_.showCaptureFlash();
    else if (category == "data")
        overlay_.showDataPulse(detail.value_or("data"));
    else if (category == "verify")
        overlay_.showVerifyResult(request->passed.value_or(true), detail.value_or(""));
    else if (category == "environment")
        overlay_.showEnvironmentSwitch(detail.value_or("env"));
    else if (detail)
        overlay_.showOrb(ProbeToolCategory::reading, *detail);
}

}  // namespace tessik::probe
