/*
 * Translates between the model's tool calls and TessikMCP's HTTP API without sending anything
 * itself. The catalogue tells the model which names and inputs exist, the route lookup turns a
 * chosen name and its input into a method, path and body, and the reply reader reduces the
 * response to text and an optional image. Catalogue and route tables are tied only by the tool
 * names, so a name changed in one must change in the other. Values that end up in a path are
 * normalised or percent-encoded first.
 */
#include "core/agent/DirectTools.h"

#include "core/agent/JsonFields.h"
#include "core/platform/HttpClient.h"
#include "common/Text.h"

#include "common/Base64.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace varnel::DirectTools {

namespace {

// Describes one input property; the pointers refer to string literals and are copied into JSON by
// `tool`.
struct Parameter {
    const char* name;
    const char* type;
    const char* description;  // null: the entry has no "description"
};

// Builds the schema from the parameter list; an empty list still gives an empty "properties"
// object, so each definition has the same shape.
Json tool(const char* name, const char* description, std::initializer_list<Parameter> parameters) {
    Json properties = Json::object();
    for (const auto& p : parameters) {
        Json entry{{"type", p.type}};
        if (p.description != nullptr) entry["description"] = p.description;
        properties[p.name] = std::move(entry);
    }
    return Json{{"name", name},
                {"description", description},
                {"input_schema", Json{{"type", "object"}, {"properties", std::move(properties)}}}};
}

// "limit" as the server reads it: a whole number, else the default.
std::string limitText(const Json& input) {
    const Json* limit = JsonFields::member(input, "limit");
    if (limit != nullptr) {
        if (limit->is_number_integer()) return limit->dump();
        if (limit->is_number_float()) {
            // Models may write whole numbers as 5.0. That becomes "5", while 5.5 falls through to
            // "20", as does the string "5". The bound keeps the value exactly representable as a
            // double and well inside `long long`, where the cast is defined.
            double value = limit->get<double>();
            if (std::isfinite(value) && std::trunc(value) == value && std::fabs(value) < 1e15)
                return std::to_string(static_cast<long long>(value));
        }
    }
    return "20";
}

// Turns an id of any JSON type into one path segment: the string "a/b" becomes "a%2Fb" and the
// number 42 becomes "42". A missing id gives an empty segment.
std::string requestIdText(const Json& input) {
    const Json* id = JsonFields::member(input, "request_id");
    if (id == nullptr) return {};
    if (id->is_string()) return percentEncoded(id->get<std::string>());
    // Ids that are not strings are written as JSON text and then encoded, so the braces or quotes
    // of an object cannot appear raw in the path.
    return percentEncoded(id->dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace

// Each name offered here needs a route in `mapToolToHTTP`; without one the call would quietly
// become a GET of "/status". The reverse is not required: `tessik_screen_text` and
// `tessik_get_request_detail` have routes but are not offered.
Json buildToolDefinitions() {
    return Json::array({
        tool("session_set_defaults", "Set device defaults (simulatorId, bundleId, androidSerial)",
             {{"simulatorId", "string", "iOS Simulator UDID"},
              {"bundleId", "string", "App bundle identifier"},
              {"androidSerial", "string", "Android emulator serial"}}),
        tool("screenshot", "Take a device screenshot", {}),
        tool("tap", "Tap at coordinates or by label",
             {{"x", "number", "X coordinate"}, {"y", "number", "Y coordinate"}, {"label", "string", "Element label to tap"}}),
        tool("swipe", "Swipe gesture",
             {{"x1", "number", nullptr}, {"y1", "number", nullptr}, {"x2", "number", nullptr}, {"y2", "number", nullptr}}),
        tool("type_text", "Type text", {{"text", "string", "Text to type"}}),
        tool("button", "Press hardware button", {{"buttonType", "string", "home, back, menu"}}),
        tool("tessik_status", "Check Tessik connection and data summary", {}),
        tool("tessik_get_network_logs", "Get captured HTTP network requests",
             {{"limit", "number", "Max requests (default 20)"}}),
        tool("tessik_screen_html", "Get screen layout as HTML with element coordinates", {}),
        tool("tessik_find_element", "Find element by text, returns center coordinates",
             {{"text", "string", "Text to search for"}}),
        tool("tessik_assert_request", "Assert an API request was made",
             {{"url_pattern", "string", "URL pattern to match"}, {"method", "string", "HTTP method (GET, POST, etc.)"}}),
        tool("tessik_get_app_logs", "Get captured app logs", {{"limit", "number", "Max entries (default 20)"}}),
        tool("tessik_get_user_defaults", "Read SharedPreferences / UserDefaults", {}),
        tool("tessik_add_mock_rule", "Add mock API response rule",
             {{"url_pattern", "string", nullptr},
              {"status_code", "number", nullptr},
              {"response_body", "string", nullptr},
              {"method", "string", nullptr}}),
    });
}

// Looks through the POST table, then the GET table, then the routes whose path is built from the
// input. No name occurs twice, so the order does not affect the result.
HTTPCall mapToolToHTTP(std::string_view name, const Json& input) {
    static const std::pair<std::string_view, std::string_view> kPosts[] = {
        {"session_set_defaults", "/devices/defaults"},   {"tap", "/tap"},
        {"swipe", "/swipe"},                             {"type_text", "/type"},
        {"button", "/button"},                           {"tessik_find_element", "/tessik/find-element"},
        {"tessik_assert_request", "/tessik/assert-request"}, {"tessik_add_mock_rule", "/tessik/mock-rule"},
    };
    static const std::pair<std::string_view, std::string_view> kGets[] = {
        {"screenshot", "/screenshot"},
        {"tessik_status", "/tessik/status"},
        {"tessik_screen_html", "/tessik/screen-html"},
        {"tessik_screen_text", "/tessik/screen-text"},
        {"tessik_get_user_defaults", "/tessik/user-defaults"},
    };
    for (const auto& [tool, path] : kPosts) {
        // The input is forwarded as it came, without checking it against the schema; anything but
        // an object is replaced by an empty one.
        if (name == tool) return {"POST", std::string(path), input.is_object() ? input : Json::object()};
    }
    for (const auto& [tool, path] : kGets) {
        // The body keeps its default empty object, which the runner takes as "send no body".
        if (name == tool) return {"GET", std::string(path)};
    }
    if (name == "tessik_get_network_logs") return {"GET", "/tessik/network-logs?limit=" + limitText(input)};
    if (name == "tessik_get_app_logs") return {"GET", "/tessik/app-logs?limit=" + limitText(input)};
    if (name == "tessik_get_request_detail") return {"GET", "/tessik/request/" + requestIdText(input)};
    return {"GET", "/status"};
}

// Reads the image apart from the text, so one reply can carry both. For {"result": "ok", "text":
// "x"} the text is "ok", because "result" is looked at first. A body that is not a JSON object is
// passed on whole.
ToolReply readToolReply(std::string_view body) {
    ToolReply reply;
    auto parsed = tessik::json::parse(body);
    bool isObject = parsed && parsed->is_object();
    if (isObject) {
        // An "image" that does not decode is dropped, so it never reaches the model as an image
        // block. The decoded bytes are discarded and the Base64 text is kept.
        if (auto image = JsonFields::text(*parsed, "image"); image && tessik::base64Decode(*image)) reply.image = image;
        if (auto result = JsonFields::text(*parsed, "result")) {
            reply.text = std::move(*result);
            return reply;
        }
        if (auto text = JsonFields::text(*parsed, "text")) {
            reply.text = std::move(*text);
            return reply;
        }
    }
    // The text later goes into a JSON request, which has to be UTF-8; other bytes leave it empty.
    if (tessik::isValidUtf8(body)) reply.text = std::string(body);
    return reply;
}

bool isValidAddress(std::string_view url) { return isHttpAddress(url); }

std::string baseAddress(std::string_view url) {
    if (!url.empty() && url.back() == '/') url.remove_suffix(1);
    return std::string(url);
}

std::string percentEncoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // `unsigned char` matters: a byte above 0x7F could be negative as plain `char`, and the shift
    // below would then index outside `kHex`.
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // High half first: "/" is 0x2F, giving digits 2 and F, so "%2F". Characters of several
            // bytes are encoded byte by byte, "é" as "%C3%A9".
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

}  // namespace varnel::DirectTools
