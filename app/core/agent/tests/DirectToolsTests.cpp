/*
 * Checks the pure functions between the model and TessikMCP, with no server involved. A tool call
 * is followed in order: the catalogue offered to the model, the mapping of a tool name and its
 * input to method, path and body, and the reading of the reply into text and perhaps an image. The
 * address helpers that the requests are built on come last. Most checks are tables of cases, so a
 * new rule usually means a new row.
 */
#include "core/agent/DirectTools.h"

#include "testing/Files.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace varnel {
namespace {

using tessik::json::Json;
namespace DT = DirectTools;

// The catalogue as the model receives it; key order inside objects does not matter, the
// order of the tools does.
TEST(DirectToolsTest, CatalogueMatchesTheGoldenFile) {
    // Both sides go through nlohmann::json, which sorts object keys but leaves arrays as they are;
    // that is what makes key order irrelevant and tool order binding. The built catalogue is
    // dumped and parsed again because its own type keeps keys in written order.
    auto golden = nlohmann::json::parse(tessik::testing::readFile(std::string(VARNEL_AGENT_TEST_DATA) + "/direct-tool-catalogue.json"));
    auto built = nlohmann::json::parse(DT::buildToolDefinitions().dump());
    EXPECT_EQ(built, golden);

    ASSERT_EQ(built.size(), 14u);
    for (const auto& tool : built) {
        SCOPED_TRACE(tool["name"].get<std::string>());
        // With exactly three members, an extra field on a tool fails here with the tool's name in
        // the message.
        EXPECT_EQ(tool.size(), 3u);
        EXPECT_EQ(tool["input_schema"].size(), 2u) << "only type and properties, no required list";
        EXPECT_TRUE(tool["input_schema"]["properties"].is_object());
    }
    // These two tools list four parameters each with no description, so the names alone must tell
    // the model what to send.
    for (const char* name : {"swipe", "tessik_add_mock_rule"}) {
        for (const auto& tool : built) {
            if (tool["name"] != name) continue;
            EXPECT_EQ(tool["input_schema"]["properties"].size(), 4u);
            for (const auto& [parameter, entry] : tool["input_schema"]["properties"].items())
                EXPECT_FALSE(entry.contains("description")) << name << "." << parameter;
        }
    }
}

// Tools that act or search send their input whole as a POST body. Tools that only read become a
// GET and drop their input, except for the limit and the request id, which move into the address.
// A name without a route falls back to GET /status rather than failing.
TEST(DirectToolsTest, EachToolGoesToItsRoute) {
    struct Case {
        const char* name;
        const char* tool;
        const char* input;
        const char* method;
        const char* path;
        const char* body;  // the JSON sent, "" for none
    };
    // Worked through: a limit of 5.0 is whole and becomes limit=5, while 2.5 falls back to 20. In
    // the request id the letters, digits, dot, hyphen, underscore and tilde stay; a slash becomes
    // %2F, a space %20, and é, two bytes in UTF-8, becomes %C3%A9.
    const Case cases[] = {
        {"tap with coordinates", "tap", R"({"x":120,"y":300})", "POST", "/tap", R"({"x":120,"y":300})"},
        {"tap without input sends no body", "tap", "{}", "POST", "/tap", ""},
        {"the input passes whole", "tap", R"({"label":"Sign In","extra":[1]})", "POST", "/tap", R"({"label":"Sign In","extra":[1]})"},
        {"defaults", "session_set_defaults", R"({"bundleId":"a.b"})", "POST", "/devices/defaults", R"({"bundleId":"a.b"})"},
        {"swipe", "swipe", R"({"x1":1})", "POST", "/swipe", R"({"x1":1})"},
        {"type", "type_text", R"({"text":"hi"})", "POST", "/type", R"({"text":"hi"})"},
        {"button", "button", R"({"buttonType":"home"})", "POST", "/button", R"({"buttonType":"home"})"},
        {"find", "tessik_find_element", R"({"text":"Sign"})", "POST", "/tessik/find-element", R"({"text":"Sign"})"},
        {"assert", "tessik_assert_request", R"({"url_pattern":"/api"})", "POST", "/tessik/assert-request", R"({"url_pattern":"/api"})"},
        {"mock", "tessik_add_mock_rule", R"({"status_code":503})", "POST", "/tessik/mock-rule", R"({"status_code":503})"},
        {"screenshot ignores its input", "screenshot", R"({"x":1})", "GET", "/screenshot", ""},
        {"status", "tessik_status", "{}", "GET", "/tessik/status", ""},
        {"html", "tessik_screen_html", "{}", "GET", "/tessik/screen-html", ""},
        {"screen text is served though not offered", "tessik_screen_text", "{}", "GET", "/tessik/screen-text", ""},
        {"defaults store", "tessik_get_user_defaults", "{}", "GET", "/tessik/user-defaults", ""},
        {"network logs default", "tessik_get_network_logs", "{}", "GET", "/tessik/network-logs?limit=20", ""},
        {"network logs limit", "tessik_get_network_logs", R"({"limit":5})", "GET", "/tessik/network-logs?limit=5", ""},
        {"a whole float counts", "tessik_get_network_logs", R"({"limit":5.0})", "GET", "/tessik/network-logs?limit=5", ""},
        // Safe form: the limit reaches the query only as a whole number.
        {"limit as text is the default", "tessik_get_app_logs", R"({"limit":"5"})", "GET", "/tessik/app-logs?limit=20", ""},
        {"limit smuggling a query is the default", "tessik_get_app_logs", R"({"limit":"5&x=1"})", "GET", "/tessik/app-logs?limit=20", ""},
        {"fraction is the default", "tessik_get_app_logs", R"({"limit":2.5})", "GET", "/tessik/app-logs?limit=20", ""},
        {"true is the default", "tessik_get_app_logs", R"({"limit":true})", "GET", "/tessik/app-logs?limit=20", ""},
        {"request detail", "tessik_get_request_detail", R"({"request_id":"AB12-cd_3.x~"})", "GET", "/tessik/request/AB12-cd_3.x~", ""},
        {"no request id", "tessik_get_request_detail", "{}", "GET", "/tessik/request/", ""},
        // Safe form: the id is percent-encoded, so it cannot leave its path segment.
        {"request id is encoded", "tessik_get_request_detail", R"({"request_id":"../status?a=1#b c/é"})", "GET",
         "/tessik/request/..%2Fstatus%3Fa%3D1%23b%20c%2F%C3%A9", ""},
        {"numeric request id", "tessik_get_request_detail", R"({"request_id":42})", "GET", "/tessik/request/42", ""},
        {"unknown name asks for the status", "tessik_get_flows", R"({"a":1})", "GET", "/status", ""},
        {"names are exact", "Tap", R"({"x":1})", "GET", "/status", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto call = DT::mapToolToHTTP(c.tool, Json::parse(c.input));
        EXPECT_EQ(call.method, c.method);
        EXPECT_EQ(call.path, c.path);
        // Dumping even an empty JSON value gives characters, such as {}, so emptiness is tested
        // first. The comparison is by text, so it also requires the keys in the order the model
        // sent them: label before extra.
        EXPECT_EQ(call.body.empty() ? "" : call.body.dump(), c.body);
    }
}

// The text is looked for in a fixed order: a result that is a string, then a text member, then the
// raw body.
TEST(DirectToolsTest, TheModelGetsTheReplysText) {
    struct Case {
        const char* name;
        std::string body;
        std::string text;
        bool image;
    };
    // A result of 3 is a number, so the text "three" wins. A bad image costs only the image, and
    // the text beside it stays. 600 nested brackets are valid JSON but too deep, so the body comes
    // back unparsed, as plain words do.
    const Case cases[] = {
        {"result text", R"({"result":"Tapped","text":"other"})", "Tapped", false},
        {"only text", R"({"text":"Screenshot saved"})", "Screenshot saved", false},
        {"result not text falls to text", R"({"result":3,"text":"three"})", "three", false},
        {"neither: the raw JSON", R"({"ok":true,"port":8686})", R"({"ok":true,"port":8686})", false},
        {"not JSON: the whole body", "plain words", "plain words", false},
        {"not UTF-8: empty", std::string("\xff\xfe", 2), "", false},
        {"a screenshot keeps its image", R"({"text":"Captured","image":"iVBORw0KGgo="})", "Captured", true},
        {"an image that is not Base64 is dropped", R"({"text":"Captured","image":"not base64!"})", "Captured", false},
        {"nesting past 512 is raw text", std::string(600, '[') + std::string(600, ']'),
         std::string(600, '[') + std::string(600, ']'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = DT::readToolReply(c.body);
        EXPECT_EQ(reply.text, c.text);
        // Only the presence of an image is compared, not its decoded bytes.
        EXPECT_EQ(reply.image.has_value(), c.image);
    }
}

// Just one slash is cut, so an address ending in two keeps the first. A valid address needs an
// http or https scheme and no space or line break: a bare host with a port, a file address and the
// two with stray whitespace are refused.
TEST(DirectToolsTest, BaseAddressesLoseOneTrailingSlash) {
    EXPECT_EQ(DT::baseAddress("http://127.0.0.1:8686/"), "http://127.0.0.1:8686");
    EXPECT_EQ(DT::baseAddress("http://127.0.0.1:8686"), "http://127.0.0.1:8686");
    EXPECT_EQ(DT::baseAddress("http://h/base//"), "http://h/base/");
    EXPECT_TRUE(DT::isValidAddress("https://api.example.test/v1/messages"));
    for (const char* bad : {"", "localhost:8686/status", "file:///etc/passwd", "http://a b/", "http://a\n/"})
        EXPECT_FALSE(DT::isValidAddress(bad)) << bad;
}

}  // namespace
}  // namespace varnel
