/*
 * Lists the QA checklist the app reports and changes the verdict of one item in it. Listing
 * formats a single state snapshot. Marking finds the item in such a snapshot, sends a command and
 * then watches later states until the item shows the result. The checklist is never edited here;
 * the app's next reported state is what counts.
 */
#include "ToolGroups.h"
#include "ToolText.h"
#include "client/TessikClient.h"
#include "companion/models/Commands.h"

namespace tessik::mcp::tools {

namespace {

// The match is exact: an empty status, or "passed" in lower case, gets the hourglass like an item
// without a verdict.
std::string_view statusIcon(const std::string& status) {
    if (status == "PASSED") return "✅";
    if (status == "FAILED") return "❌";
    return "⏳";
}

}  // namespace

std::string qaChecklist(const ToolCall& call) {
    auto state = call.client.state();
    if (state.qaResults.empty()) return "No QA checklist items registered.";
    std::vector<std::string> lines{"QA Checklist (build " + state.buildNumber + "):"};
    for (const auto& item : state.qaResults) {
        lines.push_back(std::string(statusIcon(item.status)) + " [" + shortId(item.id) + "] " + item.title + " — " +
                        item.status);
        if (!item.notes.empty()) lines.push_back("   Notes: " + item.notes);
        if (!item.endpoints.empty()) lines.push_back("   Endpoints: " + joined(item.endpoints, ", "));
        if (!item.failNotes.empty()) lines.push_back("   Fail reason: " + item.failNotes);
    }
    return joinLines(lines);
}

std::string markQA(const ToolCall& call) {
    // Marking is a side effect: without an identifier no item is picked for the agent.
    auto id = call.args.text("item_id").value_or("");
    if (id.empty()) return "Error: item_id is required";
    auto status = call.args.text("status").value_or("");
    auto notes = call.args.text("notes");
    // `item` points into this local list, so the list must stay alive and unchanged until the last
    // use of `item`.
    auto items = call.client.state().qaResults;
    const auto* item = findByIdPrefix(items, id);
    if (item == nullptr) return "QA item not found.";

    using enum companion::CompanionMessageType;
    // A missing or unrecognised status falls through to a reset, so "passed" in lower case clears
    // a verdict instead of giving one.
    auto kind = status == "PASSED" ? commandMarkQAPassed : status == "FAILED" ? commandMarkQAFailed : commandResetQAItem;
    call.client.sendCommand(kind, companion::MarkQACommand{item->id, notes, std::nullopt});

    // The answer waits for the app's checklist to show the change, so that it is told only
    // what happened and the next checklist call shows it too.
    auto shows = [&](const companion::TransferableQAResult& now) {
        if (kind == commandMarkQAPassed) return now.status == "PASSED";
        // The reason is compared too: an item already FAILED for another reason would otherwise
        // count as confirmed before the new one arrived. Missing notes match an empty reason.
        if (kind == commandMarkQAFailed) return now.status == "FAILED" && now.failNotes == notes.value_or("");
        return now.status != "PASSED" && now.status != "FAILED";
    };
    std::string shown = item->status;
    bool confirmed = call.client.waitForState(
        [&](const client::ReportedAppState& state) {
            // Each state is searched afresh by the full id. `shown` keeps the last status seen,
            // which the time-out answer quotes even if the item has since left the list.
            const auto* now = findByIdPrefix(state.qaResults, item->id.toString());
            if (now != nullptr) shown = now->status;
            return now != nullptr && shows(*now);
        },
        call.waits.request);
    if (!confirmed) {
        auto asked = kind == commandResetQAItem ? "Asked the app to reset '" + item->title + "'"
                                                : "Asked the app to mark '" + item->title + "' as " + status;
        return notConfirmed(asked, call.waits.request) +
               "; it still shows " + (shown.empty() ? std::string("no status") : shown) + ".";
    }
    if (kind != commandResetQAItem) return "Marked '" + item->title + "' as " + status;
    auto answer = "Reset '" + item->title + "' to " + shown;
    // Only the two exact words give a verdict; say so when the agent meant another.
    if (!status.empty() && status != shown) answer += " (\"" + status + "\" is neither PASSED nor FAILED)";
    return answer;
}

}  // namespace tessik::mcp::tools
