#include "FakeBackEnds.h"
#include "RawHttp.h"
#include "http/HTTPRoutes.h"
#include "http/HTTPServer.h"
#include "http/HTTPWire.h"
#include "transport/MCPServer.h"

#include "common/ApiToken.h"
#include "testing/TemporaryDirectory.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

namespace tessik::mcp::http {
namespace {

using json::Json;
using mcp::testing::FakeBackEnds;
using testing::roundTrip;
using testing::RawConnection;

const std::string kToken(64, 'c');

// `request` with the API's credential after its request line.
std::string withToken(std::string request) {
    auto lineEnd = request.find("\r\n");
    if (lineEnd != std::string::npos) request.insert(lineEnd + 2, "Authorization: Bearer " + kToken + "\r\n");
    return request;
}

struct Reply {
    std::string head;  // status line and headers, up to the empty line
    std::string body;
};

Reply split(const std::string& reply) {
    auto end = reply.find("\r\n\r\n");
    if (end == std::string::npos) return {reply, ""};
    return {reply.substr(0, end + 4), reply.substr(end + 4)};
}

// The exact head of a 200 reply carrying `body`.
std::string okHead(const std::string& body) {
    return fmt::format("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: {}\r\n\r\n", body.size());
}

class HTTPServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        backEnds.bridge.defaultBundleId = "com.example.shop";
        backEnds.bridge.defaultSimulatorId = "SIM-1";
        ASSERT_TRUE(server.start());
        port = server.port();
    }

    std::string get(const std::string& path, const std::string& headers = {}) {
        return roundTrip(port, withToken(fmt::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n{}\r\n", path, port, headers)));
    }
    std::string post(const std::string& path, const std::string& body, const std::string& method = "POST") {
        return roundTrip(port, withToken(fmt::format("{} {} HTTP/1.1\r\nHost: localhost:{}\r\nContent-Type: "
                                                    "application/json\r\nContent-Length: {}\r\n\r\n{}",
                                                    method, path, port, body.size(), body)));
    }
    // The body of a 200 reply, after checking its head byte for byte.
    Json okBody(const std::string& reply) {
        auto [head, body] = split(reply);
        EXPECT_EQ(head, okHead(body));
        return Json::parse(body);
    }

    FakeBackEnds backEnds;
    MCPServer mcpServer{backEnds.services(), {}};
    HTTPServer server{mcpServer, backEnds.services(),
                      {.port = 0, .token = kToken, .workers = 4, .readTimeout = std::chrono::seconds(2)}};
    std::uint16_t port = 0;
};

TEST_F(HTTPServerTest, StatusAnswersWithTheExactHeadersAndTheSessionDefaults) {
    backEnds.client.connected = true;
    auto reply = get("/status");
    EXPECT_EQ(okBody(reply), (Json{{"ok", true},
                                   {"server", "TessikMCP"},
                                   {"port", port},
                                   {"android", false},
                                   {"simulatorId", "SIM-1"},
                                   {"bundleId", "com.example.shop"},
                                   {"tessikConnected", true}}));
    // REST bodies are pretty-printed.
    EXPECT_NE(split(reply).body.find("\n  \""), std::string::npos);
}

// Safe form: no CORS headers at all (there was "Access-Control-Allow-Origin: *"); the only
// origin allowed is the API's own, which needs none.
TEST_F(HTTPServerTest, SafeFormOptionsGetsNoContentAndNoCorsHeaders) {
    EXPECT_EQ(roundTrip(port, withToken("OPTIONS /anything HTTP/1.1\r\n\r\n")), "HTTP/1.1 204 No Content\r\n\r\n");
}

// A body that is not JSON is told so, as on standard input (it was answered 200 "{}").
TEST_F(HTTPServerTest, McpPostOfSomethingNotJsonAnswersTheParseError) {
    auto [head, body] = split(post("/mcp", "not json"));
    EXPECT_EQ(body, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})");
    EXPECT_EQ(head, okHead(body));
}

TEST_F(HTTPServerTest, McpPostAnswersCompactJsonRpc) {
    auto reply = post("/mcp", R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
    auto [head, body] = split(reply);
    EXPECT_EQ(body, R"({"jsonrpc":"2.0","id":1,"result":{}})");
    EXPECT_EQ(head, okHead(body));
}

TEST_F(HTTPServerTest, UnknownRoutesGetTheNotFoundObject) {
    struct Case {
        std::string requestLine;
        std::string path;
        std::string method;
    };
    const Case kCases[] = {
        {"GET /nowhere?x=1", "/nowhere", "GET"},
        {"get /status", "/status", "get"},                              // methods are case-sensitive
        {"POST /mcp?x=1", "/mcp", "POST"},                              // the query keeps it from the MCP server
        {"DELETE /tessik/mock-rule", "/tessik/mock-rule", "DELETE"},  // the prefix needs its slash
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.requestLine);
        auto reply = roundTrip(port, withToken(c.requestLine + " HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(okBody(reply), (Json{{"error", "Not found"},
                                       {"path", c.path},
                                       {"method", c.method},
                                       {"hint", "GET /status for server info, GET /screenshot for screen capture"}}));
    }
    EXPECT_TRUE(backEnds.log.entries().empty());
}

TEST_F(HTTPServerTest, RoutesHandTheirArgumentsToTheTools) {
    struct Case {
        std::string method;
        std::string path;
        std::string body;
        std::string call;  // what the back end saw
    };
    const Case kCases[] = {
        {"GET", "/tessik/network-logs?limit=7", "", R"(handler tessik_get_network_logs {"limit":7} bundleId=com.example.shop)"},
        {"GET", "/tessik/app-logs", "", R"(handler tessik_get_app_logs {"limit":20} bundleId=com.example.shop)"},
        {"GET", "/tessik/request/", "", R"(handler tessik_get_request_detail {"request_id":""} bundleId=com.example.shop)"},
        {"GET", "/tessik/request/R7?x", "", R"(handler tessik_get_request_detail {"request_id":"R7"} bundleId=com.example.shop)"},
        {"DELETE", "/tessik/mock-rule/abc?x", "", R"(handler tessik_remove_mock_rule {"rule_id":"abc"} bundleId=com.example.shop)"},
        {"POST", "/tessik/mock-rule", R"({"url_pattern":"login"})", R"(handler tessik_add_mock_rule {"url_pattern":"login"} bundleId=com.example.shop)"},
        {"POST", "/tessik/find-element", "[1,2]", R"(handler tessik_find_element {} bundleId=com.example.shop)"},
        {"GET", "/tessik/rules", "", R"(handler tessik_get_rules {} bundleId=com.example.shop)"},
        {"POST", "/tap", R"({"x":100,"y":200})", "tap x=100 y=200 label=- id=- postDelay=-"},
        {"POST", "/swipe", R"({"x1":1,"y1":2,"x2":"3","duration":0.5})", "swipe 1,2 -> 0,0 duration=0.5"},
        {"POST", "/type", R"({"text":"hello"})", "typeText 'hello'"},
        {"POST", "/button", "", "button home duration=-"},
        {"POST", "/button", R"({"type":"lock"})", "button lock duration=-"},
        {"POST", "/devices/defaults", R"({"bundleId":"b"})", R"(setDefaults {"bundleId":"b"})"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.method + " " + c.path);
        backEnds.log.clear();
        auto answer = okBody(post(c.path, c.body, c.method));
        EXPECT_TRUE(answer.contains("result"));
        EXPECT_EQ(backEnds.log.entries(), std::vector<std::string>{c.call});
    }
}

TEST_F(HTTPServerTest, TypingOnAndroidGoesThroughAdb) {
    backEnds.bridge.androidMode = true;
    okBody(post("/type", R"({"text":"hi"})"));
    EXPECT_EQ(backEnds.log.entries(), std::vector<std::string>{"adbType 'hi'"});
}

TEST_F(HTTPServerTest, DevicesAndScreenshotAnswerFromTheBridge) {
    EXPECT_EQ(okBody(get("/devices")), (Json{{"simulators", R"({"devices":{}})"}}));
    backEnds.bridge.simulatorList.reset();
    EXPECT_EQ(okBody(get("/devices")), (Json{{"simulators", "Failed to list simulators"}}));
    EXPECT_EQ(okBody(get("/screenshot")), (Json{{"text", "bridge screenshot"}, {"image", "QUJD"}}));
    backEnds.bridge.screenshotOutput.imageBase64.reset();
    EXPECT_EQ(okBody(get("/screenshot")), (Json{{"text", "bridge screenshot"}}));
}

// Safe form: the server is for programs on this machine; web pages (even those served from
// another local port: they were let in) and rebound DNS names are refused before any route
// runs, and so is each of repeated headers (only the first was checked). The Host check
// ignores case and takes a Host without its port (both were refused).
TEST_F(HTTPServerTest, SafeFormRefusesForeignOriginsAndHosts) {
    const std::string own = std::to_string(port);
    struct Case {
        std::string headers;
        std::string statusLine;
    };
    const Case kCases[] = {
        {"Origin: http://evil.example\r\n", "HTTP/1.1 403 Forbidden"},
        {"Origin: http://localhost.evil.example\r\n", "HTTP/1.1 403 Forbidden"},
        {"Origin: null\r\n", "HTTP/1.1 403 Forbidden"},
        {"Origin: http://localhost:3000\r\n", "HTTP/1.1 403 Forbidden"},
        {"Origin: http://127.0.0.1\r\n", "HTTP/1.1 403 Forbidden"},
        {"Origin: https://localhost:" + own + "\r\n", "HTTP/1.1 403 Forbidden"},
        {"Origin: http://localhost:" + own + "\r\nOrigin: http://evil.example\r\n", "HTTP/1.1 403 Forbidden"},
        {"Host: evil.example\r\n", "HTTP/1.1 403 Forbidden"},
        {"Origin: http://localhost:" + own + "\r\n", "HTTP/1.1 200 OK"},
        {"Origin: HTTP://LocalHost:" + own + "\r\n", "HTTP/1.1 200 OK"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.headers);
        auto reply = get("/tessik/status", c.headers);
        EXPECT_EQ(reply.substr(0, reply.find("\r\n")), c.statusLine);
        EXPECT_EQ(reply.find("Access-Control"), std::string::npos);
    }
    const std::pair<std::string, bool> kHosts[] = {
        {"evil.example:" + own, false}, {"127.0.0.1:1", false}, {"localhost:" + own + "0", false},
        {"localhost", true},            {"LOCALHOST:" + own, true}, {"127.0.0.1", true},
    };
    for (const auto& [host, allowed] : kHosts) {
        SCOPED_TRACE(host);
        auto reply = roundTrip(port, withToken("OPTIONS /status HTTP/1.1\r\nHost: " + host + "\r\n\r\n"));
        EXPECT_EQ(reply.starts_with("HTTP/1.1 403 Forbidden\r\n"), !allowed) << reply;
    }
    // Only the two allowed requests reached the tool.
    EXPECT_EQ(backEnds.log.entries().size(), 2u);
}

// Safe form: every local account reaches loopback, so only a client showing the user's
// token is served; the rest get 401 and nothing runs (any account could drive every tool).
TEST_F(HTTPServerTest, SafeFormRequestsWithoutTheTokenAreRefusedAndDoNothing) {
    const std::string requests[] = {
        "POST /tap HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}",
        "POST /tap HTTP/1.1\r\nAuthorization: Bearer " + std::string(64, 'd') + "\r\nContent-Length: 2\r\n\r\n{}",
        "POST /tap HTTP/1.1\r\nAuthorization: Bearer " + kToken + "x\r\nContent-Length: 2\r\n\r\n{}",
        "POST /tap HTTP/1.1\r\nAuthorization: Basic " + kToken + "\r\nContent-Length: 2\r\n\r\n{}",
        "POST /tap HTTP/1.1\r\nAuthorization: " + kToken + "\r\nContent-Length: 2\r\n\r\n{}",
        "POST /tap HTTP/1.1\r\nAuthorization: Bearer\r\nContent-Length: 2\r\n\r\n{}",
        "GET /status HTTP/1.1\r\n\r\n",
        "OPTIONS /tap HTTP/1.1\r\n\r\n",
        "POST /mcp HTTP/1.1\r\nContent-Length: 57\r\n\r\n"
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{}})",
    };
    for (const auto& request : requests) {
        SCOPED_TRACE(request.substr(0, 60));
        auto reply = roundTrip(port, request);
        EXPECT_TRUE(reply.starts_with("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Bearer\r\n")) << reply;
    }
    EXPECT_TRUE(backEnds.log.entries().empty());
    // Repeated credentials are refused too; the scheme's name is not case-sensitive.
    auto twice = roundTrip(port, withToken(withToken("GET /status HTTP/1.1\r\n\r\n")));
    EXPECT_TRUE(twice.starts_with("HTTP/1.1 401 ")) << twice;
    auto lower = roundTrip(port, "GET /status HTTP/1.1\r\nAuthorization: bearer " + kToken + "\r\n\r\n");
    EXPECT_TRUE(lower.starts_with("HTTP/1.1 200 ")) << lower;
}

TEST_F(HTTPServerTest, ABodyInALaterSegmentIsRead) {
    RawConnection connection(port);
    std::string body = R"({"simulatorId":"SIM-2"})";
    connection.send(withToken(fmt::format("POST /devices/defaults HTTP/1.1\r\nContent-Length: {}\r\n\r\n", body.size())));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    connection.send(body);
    okBody(connection.receiveAll());
    EXPECT_EQ(backEnds.log.entries(), std::vector<std::string>{R"(setDefaults {"simulatorId":"SIM-2"})"});
}

TEST_F(HTTPServerTest, ABodyAfterExpectContinueIsRead) {
    RawConnection connection(port);
    std::string body = R"({"x":5,"y":6})";
    connection.send(withToken(fmt::format("POST /tap HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: {}\r\n\r\n", body.size())));
    EXPECT_EQ(connection.receive(25), "HTTP/1.1 100 Continue\r\n\r\n");
    connection.send(body);
    okBody(connection.receiveAll());
    EXPECT_EQ(backEnds.log.entries(), std::vector<std::string>{"tap x=5 y=6 label=- id=- postDelay=-"});
}

TEST_F(HTTPServerTest, OversizedAndMalformedRequestsAreRefused) {
    struct Case {
        std::string request;
        std::string statusLine;
    };
    const Case kCases[] = {
        {"POST /tap HTTP/1.1\r\nContent-Length: 65537\r\n\r\n{}", "HTTP/1.1 413 Payload Too Large"},
        {"GET /status HTTP/1.1\r\nX-Big: " + std::string(70000, 'a') + "\r\n\r\n", "HTTP/1.1 413 Payload Too Large"},
        {"GARBAGE\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"GET /status HTTP/9\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"POST /tap HTTP/1.1\r\nContent-Length: 2\r\n\r\n\xff\xfe", "HTTP/1.1 400 Bad Request"},
        {"POST /tap HTTP/1.1\r\nContent-Length: x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
        {"POST /mcp HTTP/1.1\r\nContent-Length: 1200\r\n\r\n" + std::string(600, '[') + std::string(600, ']'),
         "HTTP/1.1 400 Bad Request"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.request.substr(0, 40));
        auto reply = roundTrip(port, withToken(c.request));
        EXPECT_EQ(reply.substr(0, reply.find("\r\n")), c.statusLine);
    }
    EXPECT_TRUE(backEnds.log.entries().empty());
}

TEST_F(HTTPServerTest, ASlowClientDoesNotHoldUpOthers) {
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 8; ++i) {  // twice as many as there are workers
        idle.push_back(std::make_unique<RawConnection>(port));
        idle.back()->send("GET /status HTTP/1.1\r\n");
    }
    EXPECT_EQ(okBody(get("/status"))["ok"], true);
}

// Safe form: idle connections cannot crowd out a good client (513 held made most requests
// answer 503): at the cap the oldest connection still waiting for its headers is closed.
TEST_F(HTTPServerTest, SafeFormAGoodClientIsServedWhile600IdleConnectionsAreHeld) {
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 600; ++i) {
        idle.push_back(std::make_unique<RawConnection>(port));
        idle.back()->send("GET /status HTTP/1.1\r\n");
    }
    for (int i = 0; i < 20; ++i) EXPECT_EQ(okBody(get("/status"))["ok"], true);
    // The oldest idle ones were closed to make room.
    EXPECT_EQ(idle.front()->receiveAll(), "");
}

// Safe form: the request line and headers must come within a short time, not the 10 s the
// whole request may take.
TEST_F(HTTPServerTest, SafeFormHeadersThatDoNotComeInTimeCloseTheConnection) {
    HTTPServer quick{mcpServer, backEnds.services(),
                     {.port = 0, .token = kToken, .headerTimeout = std::chrono::milliseconds(200)}};
    ASSERT_TRUE(quick.start());
    RawConnection slow(quick.port());
    slow.send("GET /status HTTP/1.1\r\n");
    auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(slow.receiveAll(), "");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
}

// Safe form: the cap follows the descriptor limit, keeping room for the process's other
// files (with a 256-descriptor limit, 306 idle connections spun the accept loop).
TEST(HTTPServerCap, TheConnectionCapKeepsDescriptorsForTheRestOfTheProcess) {
    const std::pair<std::size_t, std::size_t> kCases[] = {
        {256, 192}, {1024, 512}, {20000, 512}, {100, 36}, {64, 8}, {0, 8},
    };
    for (const auto& [limit, cap] : kCases) EXPECT_EQ(HTTPServer::connectionCap(limit), cap) << limit;
}

TEST_F(HTTPServerTest, ASecondServerCannotTakeThePort) {
    HTTPServer second{mcpServer, backEnds.services(), {.port = port, .token = kToken}};
    EXPECT_FALSE(second.start());
    EXPECT_EQ(okBody(get("/status"))["port"], port);
}

// A tool may block for seconds, so only what runs none is answered on the I/O threads.
TEST(HTTPRoutesTiming, OnlyRepliesThatRunNoToolAreQuick) {
    struct Case {
        const char* name;
        HTTPRequest request;
        bool quick;
    };
    const Case kCases[] = {
        {"OPTIONS", {"OPTIONS", "/tap", Json::object()}, true},
        {"status", {"GET", "/status?x=1", Json::object()}, true},
        {"MCP ping", {"POST", "/mcp", Json{{"jsonrpc", "2.0"}, {"id", 1}, {"method", "ping"}}}, true},
        {"MCP tool list", {"POST", "/mcp", Json{{"method", "tools/list"}}}, true},
        {"MCP tool call", {"POST", "/mcp", Json{{"method", "tools/call"}}}, false},
        {"MCP without a method", {"POST", "/mcp", Json::object()}, false},
        {"devices", {"GET", "/devices", Json::object()}, false},
        {"a tool route", {"GET", "/tessik/status", Json::object()}, false},
        {"tap", {"POST", "/tap", Json::object()}, false},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(HTTPRoutes::isQuick(c.request), c.quick);
    }
}

TEST(HTTPWire, LimitIsReadFromTheFirstFiveCharactersAfterTheLastLimit) {
    const std::pair<const char*, std::int64_t> kCases[] = {
        {"/tessik/network-logs?limit=7", 7},      {"/tessik/network-logs?limit=123456", 12345},
        {"/tessik/network-logs?limit=abc", 20},   {"/tessik/network-logs?limit=", 20},
        {"/tessik/network-logs", 20},             {"/tessik/network-logs?limit=5&level=error", 20},
        {"/tessik/network-logs?a=limit=3", 3},    {"/tessik/network-logs?limit=-4", -4},
        {"/tessik/network-logs?limit=1&limit=9", 9},
    };
    for (const auto& [path, limit] : kCases) EXPECT_EQ(limitFromPath(path), limit) << path;
}

// A TESSIK_PORT that names no port is logged and replaced by the default.
TEST(HTTPWire, PortFromEnvironmentFallsBackOnAnythingButAPort) {
    const std::pair<const char*, std::uint16_t> kCases[] = {
        {nullptr, 8686}, {"", 8686},    {"9000", 9000}, {"+9001", 9001}, {"word", 8686},
        {"0", 8686},     {"-1", 8686}, {"70000", 8686}, {"90 00", 8686},
    };
    for (const auto& [value, port] : kCases) EXPECT_EQ(portFromEnvironment(value), port) << (value ? value : "unset");
}

// Mended: Varnel writes a new token as it starts its own TessikMCP, and a server started
// earlier (by hand) refused every client that read the file. A newer token the user wrote
// there is taken once a request differs from the one held; a file others may read is not
// trusted, as read() trusts none; without a folder the token stays fixed.
TEST(AdmittedTokenTest, ANewerTokenTheUserWroteIsTakenAndNoOther) {
    tessik::testing::TemporaryDirectory folder("admitted-token");
    auto file = apitoken::path(folder.path());
    auto write = [&](const std::string& token, std::filesystem::perms perms) {
        std::filesystem::remove(file);
        std::ofstream(file) << token << "\n";
        std::filesystem::permissions(file, perms);
    };
    const std::string first(64, 'a'), readable(64, 'b'), newer(64, 'd');
    auto bearer = [](const std::string& token) { return apitoken::bearer(token); };
    write(first, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    apitoken::AdmittedToken admitted(first, folder.path());
    apitoken::AdmittedToken fixed(first);
    EXPECT_TRUE(admitted.admits(bearer(first)));

    write(readable, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                        std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    EXPECT_FALSE(admitted.admits(bearer(readable))) << "a token others may read is not the user's alone";
    EXPECT_TRUE(admitted.admits(bearer(first)));

    write(newer, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    EXPECT_TRUE(admitted.admits(bearer(newer)));
    EXPECT_FALSE(admitted.admits(bearer(first))) << "the older token ends as the newer is taken";
    EXPECT_EQ(admitted.current(), newer);
    EXPECT_FALSE(fixed.admits(bearer(newer)));
    EXPECT_TRUE(fixed.admits(bearer(first)));
}

}  // namespace
}  // namespace tessik::mcp::http
