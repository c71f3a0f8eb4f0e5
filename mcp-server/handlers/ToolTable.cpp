/*
 * Holds the catalogue that ties each tessik_* name to the functions that answer it, and looks
 * entries up by name. A row gives the probe function first and the Android one second; a null or
 * omitted second function means the tool has no Android answer. The optional overlay and the names
 * of whole-number arguments follow, so a row that needs arguments but no overlay must put
 * std::nullopt in between. The table is constant and nothing here calls the functions: findTool
 * hands out a row, and choosing between its two functions is left to the caller.
 */
#include "ToolTable.h"

#include "ToolGroups.h"

#include <algorithm>

namespace tessik::mcp::tools {

namespace {

// Keeps a view of its argument, not a copy, so pass text that lives as long as the table, as the
// literals below do. data("network") gives category "data" with detail "network".
constexpr Overlay data(std::string_view detail) { return {"data", detail}; }
// The same pairing under the category "verify". Rows that need another category write the Overlay
// out, as tessik_current_screen does with "scan".
constexpr Overlay verify(std::string_view detail) { return {"verify", detail}; }

// Every tessik_* tool, in the catalogue's order.
const ToolEntry kTools[] = {
    {"tessik_status", status, androidStatus},
    {"tessik_get_network_logs", networkLogs, androidNetworkLogs, data("network"), {"limit"}},
    {"tessik_get_request_detail", requestDetail, androidRequestDetail, data("network")},
    {"tessik_get_app_logs", appLogs, androidAppLogs, data("logs"), {"limit"}},
    {"tessik_get_environment", environment, nullptr, Overlay{"environment", "env"}},
    {"tessik_switch_environment", switchEnvironment, nullptr, Overlay{"environment", "switching"}},
    {"tessik_replay_request", replayRequest, nullptr, data("network")},
    {"tessik_get_qa_checklist", qaChecklist, nullptr, data("QA checklist")},
    {"tessik_mark_qa", markQA},
    {"tessik_get_user_defaults", userDefaults, androidUserDefaults, data("defaults")},
    {"tessik_get_websocket_logs", websocketLogs, nullptr, data("websocket"), {"limit"}},
    {"tessik_get_rules", rules, nullptr, data("rules")},
    {"tessik_find_element", findElement, androidFindElement},
    {"tessik_screen_text", screenText, androidScreenText},
    {"tessik_screen_html", screenHTML, androidScreenHTML},
    {"tessik_check_event", checkEvent, nullptr, verify("event"), {"since_seconds"}},
    {"tessik_get_value", getValue, nullptr, verify("value")},
    {"tessik_assert_request", assertRequest, androidAssertRequest, verify("request"),
     {"min_status", "max_status", "since_seconds"}},
    {"tessik_current_screen", currentScreen, nullptr, Overlay{"scan", "screen"}},
    {"tessik_screenshot", screenshotText},
    {"tessik_get_recorded_flows", recordedFlows, nullptr, data("flows")},
    {"tessik_timeline", timeline, nullptr, data("timeline"), {"since_seconds", "limit"}},
    {"tessik_get_cookies", cookies, nullptr, data("cookies")},
    {"tessik_assert_element", assertElement, nullptr, verify("element")},
    {"tessik_verify_screen", verifyScreen, nullptr, verify("screen")},
    {"tessik_assert_flow", assertFlow, nullptr, verify("flow")},
    {"tessik_add_mock_rule", addMockRule, androidAddMockRule, std::nullopt, {"status_code"}},
    {"tessik_remove_mock_rule", removeMockRule, androidRemoveMockRule},
    {"tessik_add_intercept_rule", addInterceptRule},
    {"tessik_remove_intercept_rule", removeInterceptRule},
    {"tessik_perf_snapshot", perfSnapshot},
    {"tessik_accessibility_audit", accessibilityAudit},
    {"tessik_visual_check", visualCheck},
    {"tessik_webview_console", webViewConsole, nullptr, std::nullopt, {"limit"}},
    {"tessik_get_crash_log", crashLog},
    {"tessik_rebuild_app", rebuild},
};

}  // namespace

// Scans the table from the top and stops at the first equal name, so a second row with the same
// name would not be reached.
const ToolEntry* findTool(std::string_view name) {
    auto found = std::find_if(std::begin(kTools), std::end(kTools), [name](const ToolEntry& t) { return t.name == name; });
    // Turns the iterator into a plain pointer into the static table: it stays valid for the whole
    // run and the caller must not free it.
    return found == std::end(kTools) ? nullptr : &*found;
}

}  // namespace tessik::mcp::tools
