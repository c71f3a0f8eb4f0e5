/*
 * Runs MCPServer inside the test process on fake back ends and compares its JSON-RPC replies and
 * the calls the fakes logged. Requests enter at three levels: parsed JSON through handleMessage,
 * parsed JSON through handleHTTPMCP, and raw text through handleText, where parse errors and the
 * exact bytes of an id can be seen. A test sets up its FakeBackEnds, builds the server from
 * services(), sends the request, then reads the reply or the log. The last test calls start()
 * instead and waits for work done in the background.
 */
#include "FakeBackEnds.h"
#include "testing/HostileJson.h"
#include "transport/MCPServer.h"

#include <gtest/gtest.h>

namespace tessik::mcp {
namespace {

using json::Json;
using testing::FakeBackEnds;

// Splices params in as raw JSON text, so it must be a valid JSON value by itself. The fixed id
// "c1" is the one the expected replies carry.
Json toolCall(const char* params) {
    return Json::parse(std::string(R"({"jsonrpc":"2.0","id":"c1","method":"tools/call","params":)") + params + "}");
}

TEST(MCPServerToolCall, WrapsTheAnswerAsContentItems) {
    struct Case {
        const char* name;
        const char* params;
        // nullopt means the bridge returned no image, "" that it returned an empty one; both must
        // yield the text item alone.
        std::optional<std::string> bridgeImage;
        const char* content;  // JSON text of the expected "content"
    };
    const Case kCases[] = {
        {"text only", R"({"name":"tessik_status"})", std::nullopt,
         R"([{"type":"text","text":"handler: tessik_status"}])"},
        {"text then image", R"({"name":"screenshot"})", "iVBORw0K",
         R"([{"type":"text","text":"bridge screenshot"},{"type":"image","data":"iVBORw0K","mimeType":"image/png"}])"},
        {"no image", R"({"name":"screenshot"})", std::nullopt, R"([{"type":"text","text":"bridge screenshot"}])"},
        {"an empty image is left out", R"({"name":"screenshot"})", "", R"([{"type":"text","text":"bridge screenshot"}])"},
        {"missing name", R"({"arguments":{"x":1}})", std::nullopt, R"([{"type":"text","text":"simulator: "}])"},
        {"name of another type", R"({"name":5})", std::nullopt, R"([{"type":"text","text":"simulator: "}])"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FakeBackEnds backEnds;
        backEnds.bridge.screenshotOutput.imageBase64 = c.bridgeImage;
        MCPServer server(backEnds.services(), {});
        auto reply = server.handleMessage(toolCall(c.params));
        ASSERT_TRUE(reply);
        // Compares the whole reply, so an extra member beside "content" fails the test too.
        EXPECT_EQ(*reply, (Json{{"jsonrpc", "2.0"}, {"id", "c1"}, {"result", {{"content", Json::parse(c.content)}}}}));
    }
}

TEST(MCPServerToolCall, ArgumentsThatAreNotAnObjectRunTheToolWithNone) {
    for (const char* arguments : {R"([1,2])", R"("x=1")", "null", "7"}) {
        SCOPED_TRACE(arguments);
        FakeBackEnds backEnds;
        MCPServer server(backEnds.services(), {});
        (void)server.handleMessage(toolCall((std::string(R"({"name":"tap","arguments":)") + arguments + "}").c_str()));
        // The log must hold exactly this one entry: the tool still runs, once, and its arguments
        // have become {}.
        EXPECT_EQ(backEnds.log.entries(), std::vector<std::string>{"simulatorTool tap {}"});
    }
}

TEST(MCPServerToolsList, ListsTheDeviceToolsOnlyWhileTheBridgeFindsAxe) {
    struct Case {
        const char* name;
        bool hasBridge;
        bool axeAvailable;
        std::size_t tools;
    };
    // The first row leaves AXe available, so only the null bridge can account for its 36 tools.
    // The 14 device tools bring the list to 50.
    const Case kCases[] = {
        {"no bridge", false, true, 36},
        {"bridge without AXe", true, false, 36},
        {"bridge with AXe", true, true, 50},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        FakeBackEnds backEnds;
        backEnds.bridge.axeAvailable = c.axeAvailable;
        ToolServices services = backEnds.services();
        // Clears the pointer in the local ToolServices, which must happen before the server is
        // built from it.
        if (!c.hasBridge) services.bridge = nullptr;
        auto reply = MCPServer(services, {}).handleMessage(Json::parse(R"({"id":1,"method":"tools/list"})"));
        ASSERT_TRUE(reply);
        const Json& tools = (*reply)["result"]["tools"];
        // Stops the test on a wrong count, so front() and back() are not reached with an empty
        // list.
        ASSERT_EQ(tools.size(), c.tools);
        EXPECT_EQ(tools.front()["name"], "tessik_status");
        // The device tools come after the others: "button" ends the list of 50,
        // "tessik_rebuild_app" the list of 36.
        EXPECT_EQ(tools.back()["name"], c.tools == 50 ? "button" : "tessik_rebuild_app");
    }
}

TEST(MCPServerHttp, NotificationsGetNoReplyAndRequestsTheSameAsOnStandardInput) {
    FakeBackEnds backEnds;
    MCPServer server(backEnds.services(), {});
    EXPECT_EQ(server.handleHTTPMCP(Json::parse(R"({"jsonrpc":"2.0","method":"notifications/initialized"})")),
              std::nullopt);
    // A missing id makes a message a notification, even for a method that normally runs a tool.
    // With an id, as below, even notifications/initialized gets a result.
    EXPECT_EQ(server.handleHTTPMCP(Json::parse(R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"tap"}})")),
              std::nullopt);
    EXPECT_TRUE(backEnds.log.entries().empty()) << "a notification runs nothing";
    EXPECT_EQ(server.handleHTTPMCP(Json::parse(R"({"id":3,"method":"notifications/initialized"})")),
              Json::parse(R"({"jsonrpc":"2.0","id":3,"result":{}})"));
    EXPECT_EQ(server.handleHTTPMCP(Json::parse(R"({"id":4,"method":"Ping"})")),
              Json::parse(R"({"jsonrpc":"2.0","id":4,"error":{"code":-32601,"message":"Method not found: Ping"}})"));
    EXPECT_EQ(server.handleHTTPMCP(Json::array()),
              Json::parse(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: batches are not supported"}})"));
}

TEST(MCPServerText, TheIdIsEchoedExactlyAsWritten) {
    // Some of these do not survive a number type: 18446744073709551616 is 2^64, one more than 64
    // unsigned bits hold, and 1.50 read as a double would be written back as 1.5.
    const char* kIds[] = {"123456789012345678901234567890", "-18446744073709551617", "18446744073709551616",
                          "1.50", "1e2", "7", R"("s")", "null", "[1]"};
    FakeBackEnds backEnds;
    MCPServer server(backEnds.services(), {});
    for (const char* id : kIds) {
        SCOPED_TRACE(id);
        auto reply = server.handleText(std::string(R"({"jsonrpc":"2.0","method":"ping","id":)") + id + "}");
        // Compared as text, because parsing both sides could hide a change such as 1.50 to 1.5.
        EXPECT_EQ(reply, std::string(R"({"jsonrpc":"2.0","id":)") + id + R"(,"result":{}})");
    }
}

// Mended: a text that did not parse, however it failed, got no reply at all, and its client
// waited out its own time-out.
TEST(MCPServerText, TextsThatAreNoRequestAreAnsweredWithIdNull) {
    const std::string kParseError = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})";
    const std::string kBatch =
        R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: batches are not supported"}})";
    const std::string kNoObject =
        R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: a request is a JSON object"}})";
    std::string tooManyValues = R"({"id":1,"method":"ping","params":{"a":[)";
    // With the closing 0 the array holds kMaxDocumentValues + 1 numbers, so it is over the limit
    // even before the values around it are counted.
    for (std::size_t i = 0; i < json::kMaxDocumentValues; ++i) tooManyValues += "0,";
    tooManyValues += "0]}}";
    const std::pair<std::string, std::optional<std::string>> kCases[] = {
        {tessik::testing::deeplyNested(55000), kParseError},
        {R"({"id":1,"method":"ping","params":)" + tessik::testing::nestedArrays(600) + "}", kParseError},
        {tooManyValues, kParseError},
        {R"({"id":1,"method":"ping")", kParseError},
        {"plain words", kParseError},
        {"\xff\xfe{}", kParseError},
        {"[]", kBatch},
        {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", kBatch},
        {"42", kNoObject},
        {R"("ping")", kNoObject},
        {"null", kNoObject},
        {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", std::nullopt},  // a notification
        {R"({"id":1,"method":"ping"})", R"({"jsonrpc":"2.0","id":1,"result":{}})"},
    };
    FakeBackEnds backEnds;
    // One server takes all the texts in turn, so the valid ping at the end also shows that the
    // rejected ones left it working.
    MCPServer server(backEnds.services(), {});
    for (const auto& [text, reply] : kCases) {
        // Cut to 60 characters because some of the texts are huge.
        SCOPED_TRACE(text.substr(0, 60));
        EXPECT_EQ(server.handleText(text), reply);
    }
}

TEST(MCPServerStart, SearchesForTheProbeThenWarmsTheConnectionUpInTheBackground) {
    FakeBackEnds backEnds;
    // Declared after backEnds and so destroyed before it, which keeps the fakes alive as long as
    // the server. The 40 ms set here is the wait expected in the log.
    MCPServer server(backEnds.services(),
                     {.waits = {.probeConnection = std::chrono::milliseconds(40)},
                      .startupWaitDelay = std::chrono::milliseconds(0)});
    server.start();
    // The calls are made in the background, so the log is read only once both entries are in.
    ASSERT_TRUE(backEnds.log.waitForCount(2));
    EXPECT_EQ(backEnds.log.entries(), (std::vector<std::string>{"startBrowsing", "waitForConnection 40ms"}));
}

}  // namespace
}  // namespace tessik::mcp
