// TessikMCP itself, driven through its standard input and output as an MCP client does:
// what it answers to each line.

#include "support/StdioServer.h"

namespace tessik::mcp::stdio {
namespace {

TEST(StdioServer, PingEchoesTheIdUnchanged) {
    const char* kIds[] = {"7", "0", "-12", "1.5", R"("abc")", R"("")", "null", "9007199254740993"};
    Server server;
    for (const char* id : kIds) {
        SCOPED_TRACE(id);
        std::string request = std::string(R"({"jsonrpc":"2.0","id":)") + id + R"(,"method":"ping"})";
        EXPECT_EQ(server.ask(request), Json::parse(std::string(R"({"jsonrpc":"2.0","result":{},"id":)") + id + "}"));
    }
}

// Mended: a line that did not parse got no reply, and its client waited out its own
// time-out. Each line that is no request is answered with id null; blank lines and
// notifications are not, and the next line is answered as usual.
TEST(StdioServer, EveryLineThatIsNoRequestIsAnsweredWithIdNull) {
    const Json kParse = Json::parse(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})");
    const Json kBatch = Json::parse(
        R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: batches are not supported"}})");
    const Json kNoObject = Json::parse(
        R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: a request is a JSON object"}})");
    const std::pair<std::string, std::optional<Json>> kLines[] = {
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\t", std::nullopt},
        {"[]", kBatch},
        {R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", kBatch},
        {"plain words", kParse},
        {R"({"jsonrpc":"2.0","id":2,)", kParse},
        {R"("method":"ping"})", kParse},
        {"42", kNoObject},
        {R"("ping")", kNoObject},
        {"null", kNoObject},
        {"\xff\xfe{}", kParse},
        {std::string(600, '[') + std::string(600, ']'), kParse},
        // Notifications: never answered, whatever their method.
        {R"({"jsonrpc":"2.0","method":"notifications/initialized"})", std::nullopt},
        {R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})", std::nullopt},
        {R"({"jsonrpc":"2.0","method":"ping"})", std::nullopt},
        {R"({"jsonrpc":"2.0","method":"no/such/method"})", std::nullopt},
        {R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"tessik_status"}})", std::nullopt},
    };
    Server server;
    for (const auto& [line, reply] : kLines) {
        SCOPED_TRACE(line.substr(0, 60));
        server.process().writeLine(line);
        if (reply) {
            EXPECT_EQ(server.nextReply(), *reply);
        }
    }
    EXPECT_EQ(server.ask(R"({"jsonrpc":"2.0","id":"after","method":"ping"})"),
              Json::parse(R"({"jsonrpc":"2.0","id":"after","result":{}})"));
    server.process().closeInput();
    EXPECT_EQ(server.process().readRest(kReplyTimeout), "");
}

const Json kParseError = Json::parse(R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})");
constexpr std::size_t kLineLimit = 50'000'000;

// A ping whose line is `size` bytes long.
std::string paddedPing(std::size_t size) {
    std::string head = R"({"jsonrpc":"2.0","id":"big","method":"ping","pad":")";
    std::string tail = R"("})";
    return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

// A line over the limit cannot be read, so the client is told rather than left waiting.
TEST(StdioServer, ALineOverTheLimitIsAnsweredWithAParseErrorAndSkipped) {
    Server server;
    server.process().writeLine(paddedPing(kLineLimit));
    EXPECT_EQ(server.nextReply(), Json::parse(R"({"jsonrpc":"2.0","id":"big","result":{}})"));

    server.process().writeLine(paddedPing(kLineLimit + 1));
    EXPECT_EQ(server.nextReply(), kParseError);
    EXPECT_EQ(server.ask(R"({"jsonrpc":"2.0","id":2,"method":"ping"})"), Json::parse(R"({"jsonrpc":"2.0","id":2,"result":{}})"));

    // An overlong last line without a line feed is answered at the end of input.
    server.process().write(std::string(kLineLimit + 1, '{'));
    server.process().closeInput();
    EXPECT_EQ(server.nextReply(), kParseError);
}

// The thread sanitizer keeps a shadow of each byte the server touches, so what the server
// holds counts about three times: the bound doubles under it (256 MB held would still show).
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TESSIK_THREAD_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_THREAD__) || defined(TESSIK_THREAD_SANITIZER)
constexpr std::size_t kShadowFactor = 2;
#else
constexpr std::size_t kShadowFactor = 1;
#endif

std::size_t peakMemoryKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6));
    return 0;
}

TEST(StdioServer, InputWithoutLineFeedsKeepsItsMemoryBounded) {
    Server server;
    ASSERT_TRUE(server.ask(R"({"jsonrpc":"2.0","id":0,"method":"ping"})").contains("result"));
    // What the server holds once started: a sanitizer's runtime alone takes tens of MB.
    const std::size_t started = peakMemoryKilobytes(server.process().pid());
    const std::string chunk(1 << 20, 'x');
    for (int i = 0; i < 256; ++i) server.process().write(chunk);
    server.process().writeLine("");
    EXPECT_EQ(server.nextReply(), kParseError);
    // One line's worth (50 MB) is kept at the most; a sanitized build needs more on top.
    EXPECT_LT(peakMemoryKilobytes(server.process().pid()) - started, 150u * 1024 * kShadowFactor)
        << "256 MB went in without a line feed; " << started << " kB at the start";
    EXPECT_EQ(server.ask(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"), Json::parse(R"({"jsonrpc":"2.0","id":1,"result":{}})"));
}

// Some clients leave the pipes non-blocking: reading must wait for input instead of taking
// the first empty read for the end, and writing must wait for room instead of dropping
// or cutting a reply.
TEST(StdioServer, NonBlockingPipesLoseNoRequestAndCutNoReply) {
    Server server({.nonBlocking = true});
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // nothing to read yet
    std::string burst;
    constexpr int kRequests = 12;  // their replies are far more than a pipe holds
    for (int i = 0; i < kRequests; ++i)
        burst += R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"method":")" + (i % 3 ? "tools/list" : "ping") + "\"}\n";
    server.process().write(burst);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the output pipe fills up meanwhile
    for (int i = 0; i < kRequests; ++i) {
        SCOPED_TRACE(i);
        Json reply = server.nextReply();
        EXPECT_EQ(reply["id"], i);
        EXPECT_TRUE(reply.contains("result"));
    }
    server.process().closeInput();
    EXPECT_EQ(server.process().waitForExit(kReplyTimeout), 0);
}

TEST(StdioServer, UnknownMethodsAreAnsweredMethodNotFound) {
    struct Case {
        const char* name;
        const char* request;
        const char* message;
    };
    const Case kCases[] = {
        {"unknown method", R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})", "Method not found: resources/list"},
        {"methods compare with case", R"({"jsonrpc":"2.0","id":1,"method":"Ping"})", "Method not found: Ping"},
        {"no method", R"({"jsonrpc":"2.0","id":1})", "Method not found: "},
        {"method of another type", R"({"jsonrpc":"2.0","id":1,"method":["ping"]})", "Method not found: "},
    };
    Server server;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(server.ask(c.request),
                  (Json{{"jsonrpc", "2.0"}, {"id", 1}, {"error", {{"code", -32601}, {"message", c.message}}}}));
    }
}

TEST(StdioServer, InitializeAnswersItsOwnVersionWhateverTheClientAsks) {
    const Json expected = Json::parse(R"({"jsonrpc":"2.0","id":1,"result":{
        "protocolVersion":"2024-11-05",
        "capabilities":{"tools":{}},
        "serverInfo":{"name":"TessikMCP","version":"1.0.0"}}})");
    Server server;
    for (const char* version : {"2024-11-05", "2025-06-18", "1999-01-01"}) {
        SCOPED_TRACE(version);
        EXPECT_EQ(server.ask(std::string(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":")") +
                             version + R"(","capabilities":{},"clientInfo":{"name":"t","version":"0"}}})"),
                  expected);
    }
}

TEST(StdioServer, RepliesComeInTheOrderOfTheRequests) {
    Server server;
    std::string burst;
    const char* kMethods[] = {"ping", "tools/list", "initialize", "nope", "tools/call"};
    for (int i = 0; i < 25; ++i)
        burst += R"({"jsonrpc":"2.0","id":)" + std::to_string(i) + R"(,"method":")" + kMethods[i % 5] + "\"}\r\n";
    server.process().write(burst);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(server.nextReply()["id"], i);
}

TEST(StdioServer, HostileLinesAreAnsweredWithAParseErrorAndIdsEchoedExactly) {
    Server server;
    server.process().writeLine(tessik::testing::deeplyNested(55000));
    server.process().writeLine(R"({"jsonrpc":"2.0","id":2,"method":"ping","params":)" +
                               tessik::testing::nestedArrays(513) + "}");
    EXPECT_EQ(server.nextReply(), kParseError);
    EXPECT_EQ(server.nextReply(), kParseError);
    server.process().writeLine(R"({"jsonrpc":"2.0","id":123456789012345678901234567890,"method":"ping"})");
    EXPECT_EQ(server.process().readLine(kReplyTimeout), R"({"jsonrpc":"2.0","id":123456789012345678901234567890,"result":{}})");
}

}  // namespace
}  // namespace tessik::mcp::stdio
