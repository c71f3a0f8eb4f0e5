/*
 * Answers tool calls about an Android app by passing their arguments to call.android and returning
 * its text. Some absent arguments get a default on the way, others are passed on as absent. The
 * tools that look for something on the screen first check that they were given a screen dump, and
 * otherwise return the reply as it is.
 */
#include "ToolGroups.h"
#include "ToolText.h"
#include "bridges/AndroidCapture.h"

namespace tessik::mcp::tools {

std::string androidStatus(const ToolCall& call) { return call.android.status(); }

// Without a limit 20 is asked for, while a missing pattern stays absent and does not become an
// empty one.
std::string androidNetworkLogs(const ToolCall& call) {
    return call.android.networkLogs(call.args.integer("limit").value_or(20), call.args.text("url_pattern"));
}

std::string androidRequestDetail(const ToolCall& call) {
    return call.android.requestDetail(call.args.text("request_id").value_or(""));
}

std::string androidAppLogs(const ToolCall& call) {
    return call.android.appLogs(call.args.integer("limit").value_or(20), call.args.text("level"));
}

std::string androidAssertRequest(const ToolCall& call) {
    return call.android.assertRequest(call.args.text("url_pattern").value_or(""), call.args.text("method"));
}

std::string androidScreenHTML(const ToolCall& call) { return call.android.screenHTML(call.androidSerial); }

// A failed dump is said as such, never read as an empty screen.
std::string androidScreenText(const ToolCall& call) {
    auto screen = call.android.screenHTML(call.androidSerial);
    if (!bridges::AndroidCapture::isScreenDump(screen)) return screen;
    auto labels = androidScreenLabels(screen);
    if (labels.empty()) return "No text on the screen.";
    return joinLines(labels);
}

std::string androidFindElement(const ToolCall& call) {
    auto text = call.args.text("text").value_or("");
    auto screen = call.android.screenHTML(call.androidSerial);
    // Searching a failure text would end in "Element not found" and hide the real reason.
    if (!bridges::AndroidCapture::isScreenDump(screen)) return screen;
    auto center = androidElementCenter(screen, text);
    if (!center) return "Element not found: " + text;
    return "Found: " + text + " at center=(" + *center + ")";
}

std::string androidUserDefaults(const ToolCall& call) { return call.android.readPrefs(call.args.text("filter")); }

std::string androidAddMockRule(const ToolCall& call) {
    // The rule's identity is chosen here so that the answer can name it for removal.
    json::Json arguments = call.args.json();
    auto ruleId = call.args.text("rule_id");
    // Only the copy of the arguments gets the new id; an id from the caller is kept as given.
    if (!ruleId) {
        ruleId = "mock-" + Uuid::random().toString();
        arguments["rule_id"] = *ruleId;
    }
    std::string answer = call.android.addMockRule(arguments);
    // Any other answer is passed on without an id, so the caller is not told to remove a rule
    // whose adding was not confirmed.
    if (!answer.starts_with("Mock rule added:")) return answer;
    return joinLines({answer, "Rule id: " + *ruleId});
}

std::string androidRemoveMockRule(const ToolCall& call) {
    return call.android.removeMockRule(call.args.text("rule_id").value_or(""));
}

}  // namespace tessik::mcp::tools
