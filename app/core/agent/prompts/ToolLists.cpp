/*
 * Builds the deny and allow lists of a run from its mode, dev mode and what was found on the
 * machine, then joins them for the command line. Both lists grow by appending group after group,
 * and they may overlap: a tool in both is denied. A change to one list therefore has to be checked
 * against the other and against the tools the prompts tell the agent to use.
 */
#include "core/agent/prompts/ToolLists.h"

#include <initializer_list>
#include <string_view>

namespace varnel::ToolLists {

namespace {

// An empty prefix gives the agent's own tools; a server prefix gives that server's full tool
// names.
void add(std::vector<std::string>& list, std::string_view prefix, std::initializer_list<std::string_view> names) {
    for (auto name : names) list.push_back(std::string(prefix) + std::string(name));
}

}  // namespace

std::vector<std::string> disallowed(TestingMode mode, bool devModeEnabled, bool androidWithCLI) {
    std::vector<std::string> list;
    if (devModeEnabled) {
        // Edit, Read, Grep, Glob and Bash stay off the deny list here, because the codebase prompt
        // has the agent debug and fix the project.
        add(list, "", {"Write", "NotebookEdit", "ToolSearch"});
    } else {
        add(list, "", {"Write", "Edit", "NotebookEdit", "ToolSearch", "Read", "Grep", "Glob", "Agent", "LSP"});
        // With the Android tool installed Bash stays open even outside dev mode; `allowed` names
        // it under the same flag.
        if (!androidWithCLI) add(list, "", {"Bash"});
    }
    if (mode == TestingMode::realDevice) {
        // TessikMCP's tap, swipe, type_text and touch stay usable: both real-device texts
        // tell the agent to use them, and a denied tool stays denied even when allowed.
        add(list, kTessikPrefix,
            {"screenshot", "button", "launch_app_sim", "stop_app_sim", "list_sims", "boot_sim", "open_sim",
             "snapshot_ui"});
        add(list, kSimulatorServerPrefix, {"tap", "swipe", "screenshot", "snapshot_ui"});
    }
    // TessikMCP's tap, swipe, type_text, touch, screenshot and button remain usable on Android.
    // Five of the tools denied here, such as boot_sim, are also in the allow list for this mode,
    // and the denial wins.
    if (mode == TestingMode::android) {
        add(list, kTessikPrefix, {"launch_app_sim", "stop_app_sim", "list_sims", "boot_sim", "open_sim", "snapshot_ui"});
        add(list, kSimulatorServerPrefix,
            {"build_sim", "build_run_sim", "test_sim", "clean", "list_schemes", "discover_projs",
             "show_build_settings", "list_sims", "boot_sim", "open_sim", "launch_app_sim", "stop_app_sim",
             "install_app_sim", "screenshot", "snapshot_ui", "tap", "swipe", "type_text", "session_set_defaults",
             "session_show_defaults", "launch_app_logs_sim", "record_sim_video", "get_app_bundle_id",
             "get_sim_app_path"});
        add(list, "", {"Skill"});
    }
    return list;
}

std::vector<std::string> allowed(TestingMode mode, bool androidWithCLI, bool tessikAvailable) {
    std::vector<std::string> list;
    // These input tools are allowed in every mode, which is why the real-device denials must leave
    // them out.
    add(list, kTessikPrefix, {"session_set_defaults", "tap", "swipe", "type_text", "touch"});
    if (androidWithCLI) add(list, "", {"Bash"});
    const bool realDevice = mode == TestingMode::realDevice;
    if (!realDevice) {
        add(list, kTessikPrefix,
            {"screenshot", "launch_app_sim", "stop_app_sim", "list_sims", "boot_sim", "snapshot_ui", "button"});
    }
    // A real device gets the probe tools without regard to the flag, in step with
    // `chooseSystemPrompt`, which gives it the matching guide.
    if (realDevice || tessikAvailable) {
        add(list, kTessikPrefix,
            {"tessik_screen_html",        "tessik_find_element",         "tessik_screen_text",
             "tessik_current_screen",     "tessik_check_event",          "tessik_get_value",
             "tessik_assert_request",     "tessik_get_app_logs",         "tessik_get_network_logs",
             "tessik_get_request_detail", "tessik_screenshot",           "tessik_status",
             "tessik_get_environment",    "tessik_switch_environment",   "tessik_get_recorded_flows",
             "tessik_timeline",           "tessik_get_cookies",          "tessik_assert_element",
             "tessik_verify_screen",      "tessik_assert_flow",          "tessik_add_mock_rule",
             "tessik_remove_mock_rule",   "tessik_add_intercept_rule",   "tessik_remove_intercept_rule",
             "tessik_perf_snapshot",      "tessik_accessibility_audit",  "tessik_visual_check",
             "tessik_webview_console",    "tessik_get_crash_log",        "tessik_rebuild_app"});
    }
    return list;
}

std::string joined(const std::vector<std::string>& tools) {
    std::string text;
    for (const auto& tool : tools) {
        if (!text.empty()) text += ',';
        text += tool;
    }
    return text;
}

}  // namespace varnel::ToolLists
