/*
 * Maps each HTTP request to an answer from the MCP server, the device bridge or the tool handler.
 * reply is the way in: it deals with OPTIONS and POST /mcp itself and gives the rest to
 * routeRequest, which tries the fixed routes, then the tool table, then falls back to a not-found
 * object. For a table row, matches selects it, toolArguments builds the arguments and callTool
 * runs the tool. Bridge, client and tool handler may each be null, and every use here checks for
 * that first. REST answers, the not-found object included, all leave through okReply.
 */
#include "http/HTTPRoutes.h"

#include "http/HTTPWire.h"
#include "calls/Arguments.h"
#include "calls/DeviceBridge.h"
#include "calls/ProbeClient.h"
#include "calls/ToolHandler.h"
#include "transport/JsonRpc.h"
#include "transport/MCPServer.h"

#include <array>
#include <utility>

namespace tessik::mcp::http {

namespace {

// A route that runs one tool and answers {"result": its text}.
enum class Match { Exact, Prefix };
// Selects the part of the request that toolArguments turns into the tool's arguments. A new value
// needs its own case there, or the tool receives an empty object.
enum class Input {
    Body,   // the request's body object
    Empty,  // no arguments
    Limit,  // {"limit": n} read from the path
    Rest,   // {<key>: the path after the prefix}
};
// key is read for Input::Rest alone. Rest belongs with Match::Prefix: with an exact match nothing
// is left after the path, and the argument would be an empty string.
struct ToolRoute {
    std::string_view method;
    Match match;
    std::string_view path;
    std::string_view tool;
    Input input;
    std::string_view key = {};
};

// In the order they are tried, after /status, /devices, /devices/defaults and /screenshot.
constexpr std::array kToolRoutes{
    ToolRoute{"POST", Match::Exact, "/tap", "tap", Input::Body},
    ToolRoute{"POST", Match::Exact, "/swipe", "swipe", Input::Body},
    ToolRoute{"POST", Match::Exact, "/type", "type_text", Input::Body},
    ToolRoute{"POST", Match::Exact, "/button", "button", Input::Body},
    ToolRoute{"GET", Match::Exact, "/tessik/status", "tessik_status", Input::Empty},
    ToolRoute{"GET", Match::Exact, "/tessik/network-logs", "tessik_get_network_logs", Input::Limit},
    ToolRoute{"GET", Match::Prefix, "/tessik/request/", "tessik_get_request_detail", Input::Rest, "request_id"},
    ToolRoute{"GET", Match::Exact, "/tessik/app-logs", "tessik_get_app_logs", Input::Limit},
    ToolRoute{"GET", Match::Exact, "/tessik/screen-html", "tessik_screen_html", Input::Empty},
    ToolRoute{"GET", Match::Exact, "/tessik/screen-text", "tessik_screen_text", Input::Empty},
    ToolRoute{"POST", Match::Exact, "/tessik/find-element", "tessik_find_element", Input::Body},
    ToolRoute{"POST", Match::Exact, "/tessik/assert-request", "tessik_assert_request", Input::Body},
    ToolRoute{"GET", Match::Exact, "/tessik/user-defaults", "tessik_get_user_defaults", Input::Empty},
    ToolRoute{"POST", Match::Exact, "/tessik/mock-rule", "tessik_add_mock_rule", Input::Body},
    ToolRoute{"DELETE", Match::Prefix, "/tessik/mock-rule/", "tessik_remove_mock_rule", Input::Rest, "rule_id"},
    ToolRoute{"GET", Match::Exact, "/tessik/rules", "tessik_get_rules", Input::Empty},
};

// The path must come without its query, or exact routes would fail on "/tap?x=1". Methods compare
// with case, so "get" matches no row. A prefix row also accepts the bare prefix:
// "/tessik/request/" matches and yields an empty request_id.
bool matches(const ToolRoute& route, std::string_view method, std::string_view path) {
    if (route.method != method) return false;
    return route.match == Match::Exact ? path == route.path : path.starts_with(route.path);
}

// Takes the path twice: the full one, because the limit is read from its query, and the cut one,
// so that a query does not end up inside an id.
json::Json toolArguments(const ToolRoute& route, const std::string& path, std::string_view cutPath,
                         const json::Json& body) {
    switch (route.input) {
    case Input::Body: return body;
    case Input::Empty: return json::Json::object();
    case Input::Limit: return {{"limit", limitFromPath(path)}};
    // For "/tessik/request/42?x=1" the cut path is "/tessik/request/42", and dropping the 16
    // characters of the prefix gives {"request_id": "42"}. substr cannot start past the end, since
    // matches has already found the prefix.
    case Input::Rest: return {{std::string(route.key), std::string(cutPath.substr(route.path.size()))}};
    }
    return json::Json::object();
}

// Keeps the status fields strings: an id that is not set shows as "" and not as null.
json::Json orEmpty(const std::optional<std::string>& text) { return text.value_or(""); }

}  // namespace

// The MCP server is held by reference and must outlive this object.
HTTPRoutes::HTTPRoutes(const MCPServer& mcpServer, ToolServices services, std::uint16_t port)
    : mcpServer_(mcpServer), services_(services), port_(port) {}

// OPTIONS is answered for any path. "/mcp" is compared with the whole target, so "/mcp?x=1" is
// handled as a REST path and ends as not found.
std::string HTTPRoutes::reply(const HTTPRequest& request) const {
    if (request.method == "OPTIONS") return noContentReply();
    if (request.method == "POST" && request.path == "/mcp") {
        // The one place that looks at bodyIsJson. On the REST routes a body that is not JSON
        // simply acts as an empty object.
        if (!request.bodyIsJson) return okReply(json::dumpCompact(parseErrorReply()));
        // A notification has no JSON-RPC answer, but an HTTP request needs a reply.
        auto answer = mcpServer_.handleHTTPMCP(request.body);
        return okReply(answer ? json::dumpCompact(*answer) : "{}");
    }
    auto answer = routeRequest(request.method, request.path, request.body);
    return okReply(json::dumpPretty(answer));
}

// The HTTP server makes quick replies on its event loop, where a blocking call would hold up the
// other connections of that loop. Keep this in step with reply: a route that starts to block must
// give false here.
bool HTTPRoutes::isQuick(const HTTPRequest& request) {
    if (request.method == "OPTIONS") return true;
    if (request.method == "GET") return pathWithoutQuery(request.path) == "/status";
    if (request.method != "POST" || request.path != "/mcp") return false;
    // A missing or non-string "method" counts as not quick, so such a body goes to the worker
    // pool. "tools/list" is quick, "tools/call" is not.
    auto method = request.body.find("method");
    return method != request.body.end() && method->is_string() && *method != "tools/call";
}

json::Json HTTPRoutes::routeRequest(const std::string& method, const std::string& path, const json::Json& body) const {
    // Routes are compared without the query, but path is kept as well because the log routes read
    // their limit from it.
    const std::string route = pathWithoutQuery(path);
    auto result = [](std::string text) { return json::Json{{"result", std::move(text)}}; };
    DeviceBridge* bridge = services_.bridge;

    if (method == "GET" && route == "/status") return status();
    if (method == "GET" && route == "/devices") {
        // No bridge and a listing that failed both become nullopt, so the client sees the same
        // message for either.
        auto list = bridge != nullptr ? bridge->listSimulators() : std::nullopt;
        return {{"simulators", list.value_or("Failed to list simulators")}};
    }
    if (method == "POST" && route == "/devices/defaults") {
        return result(bridge != nullptr ? bridge->setDefaults(Arguments(body)) : "Error: Simulator bridge not available");
    }
    if (method == "GET" && route == "/screenshot") {
        if (bridge == nullptr) return {{"text", "Error: Simulator bridge not available"}};
        auto shot = bridge->screenshot();
        json::Json answer{{"text", shot.text}};
        // The "image" key is present only when there is a picture; otherwise the text alone tells
        // the outcome.
        if (shot.imageBase64) answer["image"] = *shot.imageBase64;
        return answer;
    }
    // The first matching row wins, so a broad prefix must stand after any narrower row it would
    // cover.
    for (const auto& toolRoute : kToolRoutes) {
        if (!matches(toolRoute, method, route)) continue;
        return result(callTool(std::string(toolRoute.tool), toolArguments(toolRoute, path, route, body)));
    }
    return {{"error", "Not found"},
            {"path", route},
            {"method", method},
            {"hint", "GET /status for server info, GET /screenshot for screen capture"}};
}

// Runs on the event loop, because isQuick counts GET /status as quick; keep slow work out of it.
// Without a bridge, "android" is false and both ids are empty strings.
json::Json HTTPRoutes::status() const {
    DeviceBridge* bridge = services_.bridge;
    return {{"ok", true},
            {"server", "TessikMCP"},
            {"port", port_},
            {"android", bridge != nullptr && bridge->isAndroidMode()},
            {"simulatorId", orEmpty(bridge != nullptr ? bridge->simulatorId() : std::nullopt)},
            {"bundleId", orEmpty(bridge != nullptr ? bridge->bundleId() : std::nullopt)},
            {"tessikConnected", services_.client != nullptr && services_.client->isConnected()}};
}

// The tessik_ test comes before the bridge test, so those tools still work without a bridge and
// are then called with no bundle id. Every other name needs the bridge.
std::string HTTPRoutes::callTool(const std::string& name, const json::Json& args) const {
    Arguments arguments(args);
    DeviceBridge* bridge = services_.bridge;
    if (name.starts_with("tessik_")) {
        if (services_.toolHandler == nullptr) return "Unknown tool: " + name;
        return services_.toolHandler->call(name, arguments, bridge != nullptr ? bridge->bundleId() : std::nullopt);
    }
    if (bridge == nullptr) return "Error: Simulator bridge not available";
    // Missing coordinates are passed on as missing, not as 0, so the bridge can tell a tap by
    // label from a tap at a point.
    if (name == "tap") return bridge->tap({.x = arguments.integer("x"), .y = arguments.integer("y"), .label = arguments.text("label")});
    if (name == "swipe") {
        // Unlike tap, a missing coordinate becomes 0: {"x1": 10, "y1": 400, "y2": 100} swipes from
        // (10, 400) to (0, 100). A missing duration stays unset for the bridge to decide.
        return bridge->swipe({.startX = arguments.integer("x1").value_or(0),
                              .startY = arguments.integer("y1").value_or(0),
                              .endX = arguments.integer("x2").value_or(0),
                              .endY = arguments.integer("y2").value_or(0),
                              .duration = arguments.number("duration")});
    }
    if (name == "type_text") {
        auto text = arguments.text("text").value_or("");
        // Typing has a separate bridge call for each platform; tap, swipe and button use one call
        // for both.
        return bridge->isAndroidMode() ? bridge->adbType(text) : bridge->typeText(text);
    }
    if (name == "button") {
        // "buttonType" wins over "type" when both are sent, and with neither the button is "home".
        auto button = arguments.text("buttonType");
        if (!button) button = arguments.text("type");
        return bridge->button(button.value_or("home"), std::nullopt);
    }
    // Reached when a name has no branch above. A new table row for a tool without the tessik_
    // prefix therefore needs a branch here too.
    return "Unknown tool: " + name;
}

}  // namespace tessik::mcp::http
