/*
 * Builds the two fixed tool lists, as JSON, that tell a client which tools exist and which
 * arguments they take. Every entry passes through one builder that turns a name, a description and
 * parameters into a descriptor with an input schema, and the descriptors are then gathered into an
 * array. Each list is kept in a function-local static of its own, so it is built once, on first
 * use. Only data is made here: no argument is checked and no tool is run, so names, types and
 * stated defaults have to be kept in step with the handlers by hand.
 */
#include "tools/ToolCatalogue.h"

namespace tessik::mcp {

namespace {

// Gives the JSON Schema word for a parameter type. The views point at string literals, so they
// stay valid however long a caller keeps them. There is no word for arrays or objects: a
// structured argument such as the steps of tessik_assert_flow is declared as a string that itself
// holds JSON.
std::string_view typeName(Parameter::Type type) {
    // Without a default case a compiler can warn when a new enumerator has no word here. Add the
    // case together with the enumerator, or the new type is announced as a string.
    switch (type) {
        case Parameter::String: return "string";
        // Covers whole numbers as well as fractions, so the schema does not tell a client that a
        // limit must be whole. That is settled when the tool reads the argument: a limit of 2.5
        // counts as absent, and tessik_timeline then uses its default of 50.
        case Parameter::Number: return "number";
        case Parameter::Boolean: return "boolean";
    }
    // Reached only by a value that matches no case above; it gives such a value a valid schema
    // word and keeps the function from ending without a result.
    return "string";
}

// Gathers descriptors in the order they are written, which is the order a client sees. The
// elements of an initializer list are const, so each one is copied into the array; that cost is
// paid once per list, because the callers store the result in a static.
json::Json list(std::initializer_list<json::Json> tools) {
    // Started explicitly as an array, so that the result is an array whatever the number of
    // descriptors, and an empty list would give [] rather than null.
    json::Json array = json::Json::array();
    for (const auto& descriptor : tools) array.push_back(descriptor);
    return array;
}

}  // namespace

// Builds one descriptor with the keys name, description and inputSchema. For
// tessik_remove_mock_rule the schema is an object whose properties hold one key, rule_id, with
// type "string" and its description. The schema carries no "required" list, so it marks no
// argument as mandatory; whether one may be left out, and what then applies, is told only in the
// description text. Callers pass the parameters as a braced list, or nothing for a tool without
// arguments.
json::Json tool(std::string_view name, std::string_view description, std::initializer_list<Parameter> properties) {
    // Started as an object, so a tool without parameters, such as tessik_status, still gets
    // "properties": {} and not null.
    json::Json schemaProperties = json::Json::object();
    // Properties are keyed by parameter name, so names must be unique within one tool: a second
    // parameter of the same name would replace the first without an error. The name is also the
    // key under which the handler looks the argument up, so its spelling and case must match there
    // exactly.
    for (const auto& parameter : properties)
        schemaProperties[std::string(parameter.name)] = {{"type", typeName(parameter.type)},
                                                         {"description", parameter.description}};
    // The nested braces are read as key and value pairs, which makes the result an object and not
    // an array of arrays. The properties are moved in because they are not used again.
    return {{"name", name},
            {"description", description},
            {"inputSchema", {{"type", "object"}, {"properties", std::move(schemaProperties)}}}};
}

// The tessik_* tools. TessikToolHandler finds a tool by the exact name it is called with, so a
// name listed here without a row in its table is answered with "Unknown tool: ". The defaults in
// the descriptions are plain text repeated from the code: the 30 seconds and 50 events of
// tessik_timeline and the 20 frames of tessik_get_websocket_logs are set again in those functions,
// and a change there must be made here too.
const json::Json& toolDefinitions() {
    // Initialised on the first call; the language makes other threads that arrive meanwhile wait,
    // so no lock is needed. Nothing may depend on run-time state in here, since a later change
    // would not reach the finished list.
    static const json::Json tools = list({
        tool("tessik_status",
             "Check if Tessik is connected and get summary of available data"),
        tool("tessik_get_network_logs",
             "Get recent HTTP network requests captured by Tessik (URL, method, status, duration, screen). Includes native URLSession and WebView (fetch/XHR) traffic.",
             {{"limit", Parameter::Number, "Max requests to return (default 20)"},
              {"screen", Parameter::String, "Filter by screen name (e.g. 'Confirm Booking Details')"},
              {"source", Parameter::String, "Filter by source: 'webview' for WebView-only traffic, 'native' for URLSession-only. Omit for all."}}),
        tool("tessik_get_request_detail",
             "Get full details of a specific HTTP request — headers, request body, response body, timing",
             {{"request_id", Parameter::String, "UUID of the request (from tessik_get_network_logs)"}}),
        tool("tessik_get_app_logs",
             "Get structured app log entries captured by Tessik (with level, category, file, line, screen)",
             {{"limit", Parameter::Number, "Max entries (default 50)"},
              {"level", Parameter::String, "Filter by level: DEBUG, INFO, WARN, ERROR"},
              {"screen", Parameter::String, "Filter by screen name (e.g. 'Confirm Booking Details')"}}),
        tool("tessik_get_environment",
             "Get current API environment and all registered environments"),
        tool("tessik_switch_environment",
             "Switch the app's API environment (e.g., to staging, production, local)",
             {{"environment_name", Parameter::String, "Name of the environment to switch to"}}),
        tool("tessik_replay_request",
             "Replay a previously captured HTTP request",
             {{"request_id", Parameter::String, "UUID of the request to replay"}}),
        tool("tessik_get_qa_checklist",
             "Get QA checklist items with pass/fail status"),
        tool("tessik_mark_qa",
             "Mark a QA checklist item as passed or failed",
             {{"item_id", Parameter::String, "UUID of the QA item"},
              {"status", Parameter::String, "PASSED or FAILED"},
              {"notes", Parameter::String, "Optional notes"}}),
        tool("tessik_get_user_defaults",
             "Browse the app's persisted key-value storage. iOS: NSUserDefaults. Android: SharedPreferences (read via adb run-as). Routing is automatic based on the active sim/emulator — call this for both platforms.",
             {{"filter", Parameter::String, "Optional key filter (contains match). On Android, can also be the SharedPreferences file name."}}),
        tool("tessik_get_websocket_logs",
             "Get WebSocket connections and recent frames",
             {{"limit", Parameter::Number, "Max frames per connection (default 20)"}}),
        tool("tessik_get_rules",
             "Get active network rules (URL rewrites, mocks, intercepts)"),
        tool("tessik_find_element",
             "PREFERRED for tapping: Find UI elements by text — returns label, type, exact frame, and center coordinates. Use this before tap/gesture to get accurate coordinates. Faster and more reliable than snapshot_ui.",
             {{"text", Parameter::String, "Text to search for (partial match)"},
              {"exact", Parameter::Boolean, "Exact match only (default: false)"}}),
        tool("tessik_screen_text",
             "PREFERRED for text verification: Get ALL visible text on the current screen — fast, no image needed. Use this to verify text content, check labels, confirm navigation."),
        tool("tessik_screen_html",
             "PREFERRED for understanding screen layout: Returns the screen as compact HTML with tap coordinates. Each element has c=\"x,y\" for tapping."),
        tool("tessik_check_event",
             "FASTEST way to verify analytics: Ask 'did event X fire?' — returns PASS/FAIL instantly. Use instead of reading all app logs.",
             {{"event_name", Parameter::String, "Event name to search for (partial match, e.g. 'Landed on cart')"},
              {"property", Parameter::String, "Optional: check if this property exists in the event"},
              {"value", Parameter::String, "Optional: check if property equals this value"},
              {"since_seconds", Parameter::Number, "Only check events from the last N seconds"}}),
        tool("tessik_get_value",
             "FASTEST way to read a screen value: Ask 'what is Total Payable?' — returns the value instantly. Use instead of screen_html when you just need one value.",
             {{"text", Parameter::String, "Text label to find (e.g. 'Total Payable', 'Fare', 'Balance')"}}),
        tool("tessik_assert_request",
             "PREFERRED for API validation: Assert that a specific API call was made with expected results. Returns PASS/FAIL. Use after user actions to verify the correct API was called — e.g. 'confirm POST /bookings returned 201'. This is a key advantage over UI-only testing.",
             {{"url_pattern", Parameter::String, "URL substring to match (e.g. '/api/v1/bookings')"},
              {"method", Parameter::String, "HTTP method to match (GET, POST, etc.)"},
              {"min_status", Parameter::Number, "Minimum expected status code (default 200)"},
              {"max_status", Parameter::Number, "Maximum expected status code (default 299)"},
              {"body_contains", Parameter::String, "Assert response body contains this string"},
              {"since_seconds", Parameter::Number, "Only check requests from the last N seconds"}}),
        tool("tessik_current_screen",
             "PREFERRED for screen checks: Get the current screen name — instant, no UI traversal. Use this to check which screen you're on before taking any action."),
        tool("tessik_screenshot",
             "Take a screenshot via Tessik — captures the app window from inside the process. Use when you need to visually verify something that text/HTML tools can't capture (animations, colors, images). Returns base64 PNG + current screen name."),
        tool("tessik_get_recorded_flows",
             "Get recorded user flows from Tessik — replayable navigation paths recorded on the device"),
        tool("tessik_timeline",
             "Unified timeline: correlates network requests, logs, and screen transitions in chronological order. Best for understanding 'what happened when?' after a user action.",
             {{"since_seconds", Parameter::Number, "Show events from last N seconds (default 30)"},
              {"limit", Parameter::Number, "Max events to return (default 50)"}}),
        tool("tessik_get_cookies",
             "Get HTTP cookies stored by the app (HTTPCookieStorage)"),
        tool("tessik_assert_element",
             "Assert a UI element exists with expected state. Returns PASS/FAIL. Example: assert_element(text:'Save', state:'enabled')",
             {{"text", Parameter::String, "Element text to find"},
              {"state", Parameter::String, "Expected state: 'exists', 'enabled', 'disabled', 'selected'"}}),
        tool("tessik_verify_screen",
             "Verify the current screen contains expected text. Returns PASS/FAIL with details.",
             {{"contains", Parameter::String, "Text that should be visible on screen"},
              {"not_contains", Parameter::String, "Text that should NOT be visible"}}),
        tool("tessik_assert_flow",
             "Assert a sequence of expected API calls and events in order. Each step is checked against cached data. Returns structured PASS/FAIL per step. Use after a user action to verify the entire expected backend flow.",
             {{"steps", Parameter::String, "JSON array of steps. Each: {\"type\":\"request\",\"url_pattern\":\"/api/x\",\"method\":\"POST\",\"status\":201} or {\"type\":\"event\",\"event_name\":\"booking_created\"} or {\"type\":\"screen\",\"screen_name\":\"Confirmation\"}"}}),
        tool("tessik_add_mock_rule",
             "Add a mock rule: intercept matching API requests and return a fake response. Use this to test error handling, simulate API failures, or unblock blocked APIs. The mock stays active until removed.",
             {{"url_pattern", Parameter::String, "URL substring to match (e.g. '/api/init', '/v1/bookings')"},
              {"status_code", Parameter::Number, "HTTP status code to return (e.g. 200, 404, 500)"},
              {"response_body", Parameter::String, "Response body JSON string to return"},
              {"method", Parameter::String, "HTTP method to match (GET, POST, etc.). Omit to match all methods."},
              {"name", Parameter::String, "Human-readable name for this mock rule"}}),
        tool("tessik_remove_mock_rule",
             "Remove a mock rule by its ID (get IDs from tessik_get_rules)",
             {{"rule_id", Parameter::String, "UUID of the rule to remove"}}),
        // Told as it happens: the probe fails matching requests, and no tool approves one.
        tool("tessik_add_intercept_rule",
             "Add an intercept rule: matching requests fail at once with an error instead of being sent (nothing holds them for approval). Use to test how the app handles a request that fails.",
             {{"url_pattern", Parameter::String, "URL substring to match"},
              {"method", Parameter::String, "HTTP method to match. Omit to match all."},
              {"name", Parameter::String, "Human-readable name"}}),
        tool("tessik_remove_intercept_rule",
             "Remove an intercept rule by its ID",
             {{"rule_id", Parameter::String, "UUID of the rule to remove"}}),
        tool("tessik_perf_snapshot",
             "Get a performance snapshot: current FPS, memory usage (MB), average FPS, and peak memory. Use to detect jank, memory leaks, or performance regressions after user actions."),
        tool("tessik_accessibility_audit",
             "Run an accessibility audit on the current screen. Checks for missing labels on buttons, undersized touch targets (<44x44), and images without descriptions. Returns issues with severity and element coordinates."),
        tool("tessik_visual_check",
             "Compare current screen with a saved baseline screenshot. First run saves baseline, subsequent runs compare. Returns diff percentage and PASS/FAIL.",
             {{"screen_name", Parameter::String, "Screen name for baseline (uses current if omitted)"},
              {"threshold", Parameter::Number, "Max diff percentage to pass (default 5)"},
              {"save_baseline", Parameter::Boolean, "Force save current as new baseline"}}),
        tool("tessik_webview_console",
             "Get JavaScript console logs from WebViews in the app. Returns console.log, console.error, console.warn messages.",
             {{"level", Parameter::String, "Filter by level: 'log', 'error', 'warn', 'debug'. Omit for all."},
              {"limit", Parameter::Number, "Max entries to return (default 50)"}}),
        tool("tessik_get_crash_log",
             "Read the last crash log from the app. Returns stack trace, exception type, last screen, and last API call. Use after the app crashes during testing."),
        tool("tessik_rebuild_app",
             "Rebuild and redeploy the app to simulator. Use after making code fixes in dev mode. Stops app, builds with xcodebuild, installs, relaunches with probe.",
             {{"scheme", Parameter::String, "Xcode scheme name"},
              {"project_path", Parameter::String, "Path to .xcodeproj or .xcworkspace"}})
    });
    // The reference stays good until the statics are destroyed at program exit, so a caller need
    // not copy the list. It is const because every caller shares the same object; one that wants
    // to add or drop tools has to work on its own copy.
    return tools;
}

// The device tools, whose names carry no tessik_ prefix. They form a list of their own, so a
// caller can announce the tessik_* tools without them. The list is the same whatever is installed
// on the machine: without AXe it still names tools such as touch and button, although only tap,
// swipe and typing remain then.
const json::Json& simulatorToolDefinitions() {
    // Some texts repeat values held elsewhere. Port 54321 in connectMode is the default of
    // SimulatorToolSettings::usbTunnelPort, and setting another port there does not alter this
    // text. The effect of an Android serial also reaches beyond the tools named under
    // androidSerial: when the simulator bridge's defaults hold one, TessikToolHandler gives the
    // Android answer for each tessik_* tool that has one, without asking whether the capture is
    // active.
    static const json::Json tools = list({
        tool("session_set_defaults",
             "Set simulator and app defaults for this session",
             {{"simulatorId", Parameter::String, "Simulator UDID (iOS)"},
              {"bundleId", Parameter::String, "App bundle identifier"},
              {"scheme", Parameter::String, "Xcode scheme name"},
              {"connectMode", Parameter::String, "'bonjour' (default) or 'usb' (direct TCP on port 54321 for real device via USB tunnel)"},
              {"androidSerial", Parameter::String, "Android emulator serial (e.g. emulator-5554). When set, routes screenshot/tap/swipe through ADB."}}),
        tool("session_show_defaults",
             "Show current session defaults"),
        tool("tap",
             "Tap on screen by coordinates or accessibility label",
             {{"x", Parameter::Number, "X coordinate"},
              {"y", Parameter::Number, "Y coordinate"},
              {"label", Parameter::String, "Tap element by accessibility label (alternative to x,y)"},
              {"postDelay", Parameter::Number, "Delay after tap in seconds"}}),
        tool("swipe",
             "Swipe gesture from one point to another",
             {{"x1", Parameter::Number, "Start X"},
              {"y1", Parameter::Number, "Start Y"},
              {"x2", Parameter::Number, "End X"},
              {"y2", Parameter::Number, "End Y"},
              {"duration", Parameter::Number, "Swipe duration in seconds"}}),
        tool("type_text",
             "Type text into the focused field",
             {{"text", Parameter::String, "Text to type"}}),
        tool("touch",
             "Precise touch down/up events for toggles and long press",
             {{"x", Parameter::Number, "X coordinate"},
              {"y", Parameter::Number, "Y coordinate"},
              {"down", Parameter::Boolean, "Perform touch down"},
              {"up", Parameter::Boolean, "Perform touch up"},
              {"delay", Parameter::Number, "Delay between down and up (for long press)"}}),
        tool("screenshot",
             "Take a simulator screenshot"),
        tool("launch_app_sim",
             "Launch an app on the simulator. Set inject_probe=true for apps WITHOUT Tessik SDK to enable network logs and UI inspection.",
             {{"bundleId", Parameter::String, "Bundle identifier (uses default if not set)"},
              {"simulatorId", Parameter::String, "Simulator UDID (uses default if not set)"},
              {"inject_probe", Parameter::Boolean, "Inject TessikProbe for deep inspection (network, UI, logs) without SDK integration"}}),
        tool("stop_app_sim",
             "Stop a running app",
             {{"bundleId", Parameter::String, "Bundle identifier"}}),
        tool("list_sims",
             "List available simulators"),
        tool("boot_sim",
             "Boot a simulator",
             {{"simulatorId", Parameter::String, "Simulator UDID to boot"}}),
        tool("open_sim",
             "Open the Simulator.app window"),
        tool("snapshot_ui",
             "Get accessibility tree of the simulator screen"),
        tool("button",
             "Press a hardware button (home, lock, siri)",
             {{"buttonType", Parameter::String, "Button: home, lock, siri, side-button, apple-pay"},
              {"duration", Parameter::Number, "Hold duration in seconds"}})
    });
    // Independent of the static in toolDefinitions, so the two getters may be called in either
    // order, or one of them not at all. The same terms hold for this reference: shared, read-only
    // and valid until program exit.
    return tools;
}

}  // namespace tessik::mcp
