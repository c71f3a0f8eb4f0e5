/*
 * Lists the QA checklist held in the client's state and sends the command that changes one item's
 * status. Both handlers need a connected client and answer with the fixed not-connected text
 * otherwise. The list shows shortened ids, and marking looks an item up by id prefix, so an id
 * copied from the list can be passed back.
 */
#include "ToolGroups.h"
#include "ToolText.h"
#include "client/TessikClient.h"
#include "companion/models/Commands.h"

namespace tessik::mcp::tools {

namespace {

// A status other than these two exact spellings gets the hourglass.
std::string_view statusIcon(const std::string& status) {
    if (status == "PASSED") return "✅";
    if (status == "FAILED") return "❌";
    return "⏳";
}

}  // namespace

std::string qaChecklist(const ToolCall& call) {
    if (!call.client.isConnected()) return std::string(client::kNotConnectedText);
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
    if (!call.client.isConnected()) return std::string(client::kNotConnectedText);
    // Marking is a side effect: without an identifier no item is picked for the agent.
    auto id = call.args.text("item_id").value_or("");
    if (id.empty()) return "Error: item_id is required";
    auto status = call.args.text("status").value_or("");
    // A copy of the list that must live until the command is sent, since the item found below
    // points into it.
    auto items = call.client.state().qaResults;
    const auto* item = findByIdPrefix(items, id);
    if (item == nullptr) return "QA item not found.";

    using enum companion::CompanionMessageType;
    // Any other status, a missing or lower-case one included, sends the reset command.
    auto kind = status == "PASSED" ? commandMarkQAPassed : status == "FAILED" ? commandMarkQAFailed : commandResetQAItem;
    call.client.sendCommand(kind, companion::MarkQACommand{item->id, call.args.text("notes"), std::nullopt});
    return "Marked '" + item->title + "' as " + status;
}

}  // namespace tessik::mcp::tools
