// TessikMCP through its standard input and output: when it ends, when it serves HTTP, and
// what it writes to standard error.

#include "support/StdioServer.h"

#include "testing/AnotherAccount.h"
#include "testing/Files.h"

namespace tessik::mcp::stdio {
namespace {

TEST(StdioServer, EndsWhenItsInputEnds) {
    Server server;
    server.process().writeLine(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
    server.process().closeInput();
    EXPECT_EQ(server.process().readLine(kReplyTimeout), R"({"jsonrpc":"2.0","id":1,"result":{}})");
    EXPECT_EQ(server.process().waitForExit(kReplyTimeout), 0);
}

// A file of requests on standard input is a client's input too: answered, then the end. It
// was taken for no client, so the server bound the HTTP port and never ended.
TEST(StdioServer, AFileOfRequestsOnItsInputIsAnsweredAndThenItEnds) {
    tessik::testing::TemporaryDirectory home;
    auto requests = home.path() / "requests.jsonl";
    std::ofstream(requests) << R"({"jsonrpc":"2.0","id":1,"method":"ping"})" << "\n"
                            << R"({"jsonrpc":"2.0","id":2,"method":"ping"})" << "\n";
    tessik::ProcessRequest request;
    request.arguments = {"/bin/sh", "-c", "exec \"$0\" < \"$1\"", TESSIK_MCP_BINARY, requests.string()};
    request.environment = {{"HOME", home.path().string()}, {"TESSIK_TMP_DIR", home.path().string()}};
    request.timeout = std::chrono::seconds(30);
    auto result = tessik::runProcess(request);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_FALSE(result->timedOut) << "it went on after the file's end";
    EXPECT_EQ(result->exitStatus, 0);
    EXPECT_EQ(result->standardOutput,
              "{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}\n{\"jsonrpc\":\"2.0\",\"id\":2,\"result\":{}}\n");
}

std::uint16_t freePort() {
    tessik::testing::HeldPort probe;  // a port that was free a moment ago
    return probe.port();
}

// The reply to GET /status, or nothing when no server listens there.
std::string statusReply(std::uint16_t port, std::optional<std::string> token = std::nullopt) {
    std::string authorization = token ? "Authorization: " + apitoken::bearer(*token) + "\r\n" : "";
    try {
        return tessik::mcp::http::testing::roundTrip(port, "GET /status HTTP/1.1\r\n" + authorization + "\r\n");
    } catch (const std::runtime_error&) {
        return "";
    }
}

// An agent's or the library's instance (a client's pipe on standard input) never takes the
// HTTP port, even a free one, and ends with its input; before, it served HTTP on a free
// port and outlived its client.
TEST(StdioServer, AnInstanceWithAClientOnItsInputServesThatClientAlone) {
    auto port = freePort();
    Server server({.httpPort = port});
    EXPECT_EQ(server.ask(R"({"jsonrpc":"2.0","id":1,"method":"ping"})"), Json::parse(R"({"jsonrpc":"2.0","id":1,"result":{}})"));
    EXPECT_EQ(statusReply(port), "");
    server.process().closeInput();
    EXPECT_EQ(server.process().waitForExit(kReplyTimeout), 0);
    EXPECT_THAT(server.errorOutput(), ::testing::Not(::testing::HasSubstr("[http]")));
}

// Started as Varnel starts it (standard input /dev/null), TessikMCP serves HTTP on
// TESSIK_PORT until it is terminated; with the port taken it has nothing to do and ends.
// TessikMCP as Varnel starts it: standard input /dev/null, serving HTTP on `port`.
std::unique_ptr<ChildProcess> startHTTPInstance(const TemporaryDirectory& home, std::uint16_t port) {
    ChildProcessRequest request;
    request.arguments = {TESSIK_MCP_BINARY};
    request.environment = {
        {"HOME", home.path().string()}, {"TESSIK_TMP_DIR", home.path().string()}, {"TESSIK_PORT", std::to_string(port)}};
    request.onErrorLine = [](std::string_view) {};
    auto child = ChildProcess::start(std::move(request));
    EXPECT_TRUE(child.ok());
    return child.ok() ? std::move(child).value() : nullptr;
}

// The user's GET /status once the instance serves, with the token it wrote.
std::string statusOnceServing(const TemporaryDirectory& home, std::uint16_t port) {
    std::string reply;
    for (int poll = 0; poll < 100 && reply.empty(); ++poll) {
        reply = statusReply(port, apitoken::read(home.path()));
        if (reply.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return reply;
}

// The token the instance on `port` took, once it serves; none when it does not.
std::optional<std::string> tokenOnceServing(const TemporaryDirectory& home, std::uint16_t port) {
    if (!statusOnceServing(home, port).starts_with("HTTP/1.1 200 OK")) return std::nullopt;
    return apitoken::read(home.path());
}

// Started as Varnel starts it (standard input /dev/null), TessikMCP serves HTTP on
// TESSIK_PORT until it is terminated; with the port taken it has nothing to do and ends.
TEST(StdioServer, AnInstanceWithoutAClientServesHTTPUntilTerminated) {
    TemporaryDirectory home;
    auto port = freePort();
    auto server = startHTTPInstance(home, port);
    ASSERT_TRUE(server);
    std::string reply = statusOnceServing(home, port);
    ASSERT_NE(reply.find("\r\n\r\n"), std::string::npos) << reply;
    auto body = Json::parse(reply.substr(reply.find("\r\n\r\n") + 4));
    EXPECT_EQ(body["port"], port);
    EXPECT_EQ(body["server"], "TessikMCP");
    EXPECT_TRUE(server->isRunning());

    tessik::testing::HeldPort taken;
    auto second = startHTTPInstance(home, taken.port());
    ASSERT_TRUE(second);
    for (int poll = 0; poll < 200 && second->isRunning(); ++poll) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(second->isRunning());
    server->terminate();
}

// Mended: POST /mcp answered {} (as to a notification) to a body that is JSON but no request
// object, a batch or a bare value, while standard input answers the same line with the
// invalid-request error; each body now gets what standard input answers.
TEST(StdioServer, PostMcpAnswersWhatStandardInputAnswersToTheSameLine) {
    TemporaryDirectory home;
    auto port = freePort();
    auto http = startHTTPInstance(home, port);
    ASSERT_TRUE(http);
    auto token = tokenOnceServing(home, port);
    ASSERT_TRUE(token);
    Server stdio;
    const std::string kBodies[] = {"[]", R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])", "5", "null", R"("ping")",
                                   "plain words", R"({"jsonrpc":"2.0","id":1,"method":"ping"})"};
    for (const auto& body : kBodies) {
        SCOPED_TRACE(body);
        auto reply = tessik::mcp::http::testing::roundTrip(
            port, "POST /mcp HTTP/1.1\r\nAuthorization: " + apitoken::bearer(*token) +
                      "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                      "\r\n\r\n" + body);
        ASSERT_TRUE(reply.starts_with("HTTP/1.1 200 OK")) << reply;
        EXPECT_EQ(Json::parse(reply.substr(reply.find("\r\n\r\n") + 4)), stdio.ask(body));
    }
    http->terminate();
}

// Where there is no parent-death signal, the TessikMCP Varnel starts ends when Varnel's life
// pipe closes (common/ParentLife.h): given the read end of a pipe the test holds, it serves
// until the test closes the write end, then ends within a second.
TEST(StdioServer, TheInstanceVarnelStartsEndsWhenItsParentsPipeCloses) {
    TemporaryDirectory home;
    auto port = freePort();
    int life[2];
    ASSERT_EQ(::pipe(life), 0);
    std::vector<std::string> variables = {"HOME=" + home.path().string(), "TESSIK_TMP_DIR=" + home.path().string(),
                                          "TESSIK_PORT=" + std::to_string(port),
                                          "TESSIK_PARENT_PIPE=3:" + std::to_string(::getpid()),
                                          "PATH=/bin:/usr/bin"};
    std::vector<char*> envp;
    for (auto& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    std::string program = TESSIK_MCP_BINARY;
    char* argv[] = {program.data(), nullptr};
    pid_t server = ::fork();
    ASSERT_GE(server, 0);
    if (server == 0) {
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        if (life[0] != 3) ::dup2(life[0], 3);
        if (life[1] != 3) ::close(life[1]);
        ::execve(argv[0], argv, envp.data());
        ::_exit(127);
    }
    ::close(life[0]);
    EXPECT_TRUE(statusOnceServing(home, port).starts_with("HTTP/1.1 200 OK"));
    auto ended = [server](std::chrono::milliseconds limit) {
        int status = 0;
        for (auto waited = std::chrono::milliseconds(0); waited <= limit; waited += std::chrono::milliseconds(20)) {
            if (::waitpid(server, &status, WNOHANG) == server) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    };
    ASSERT_FALSE(ended(std::chrono::milliseconds(200))) << "it serves while the pipe is open";
    ::close(life[1]);
    bool gone = ended(std::chrono::seconds(1));
    EXPECT_TRUE(gone) << "it must not outlive the process that started it";
    if (!gone) {
        ::kill(server, SIGKILL);
        ::waitpid(server, nullptr, 0);
    }
}

// Safe form: every account of the machine reaches loopback, so the HTTP API serves only a
// client showing the token that TessikMCP keeps 0600 in the user's private folder. Another
// account's process can neither read the token nor get a tool run without it (it could
// drive every tool, and through a rebuild run its own code as the user).
TEST(StdioServer, SafeFormAnotherAccountCanNeitherReadTheTokenNorUseTheHTTPAPI) {
    TemporaryDirectory home;
    auto port = freePort();
    auto server = startHTTPInstance(home, port);
    ASSERT_TRUE(server);
    auto token = tokenOnceServing(home, port);
    ASSERT_TRUE(token);
    EXPECT_EQ(fs::status(apitoken::path(home.path())).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const std::string tap = "POST /tap HTTP/1.1\r\nContent-Length: 17\r\n\r\n{\"x\":1,\"y\":2}    ";

    auto asAnotherAccount = [&](const std::string& request) {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe");
        pid_t child = ::fork();
        if (child == 0) {
            ::close(out[0]);
            std::string seen;
            if (::getuid() == 0 && (::setgid(1234) != 0 || ::setuid(1234) != 0)) ::_exit(3);
            int fd = ::open(apitoken::path(home.path()).c_str(), O_RDONLY);
            seen += fd < 0 ? "token unreadable; " : "token read; ";
            seen += tessik::mcp::http::testing::roundTrip(port, request).substr(0, 25);
            (void)!::write(out[1], seen.data(), seen.size());
            ::_exit(0);
        }
        ::close(out[1]);
        std::string seen;
        char buffer[256];
        for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<std::size_t>(got));
        ::close(out[0]);
        ::waitpid(child, nullptr, 0);
        return seen;
    };
    if (::getuid() == 0) {
        EXPECT_EQ(asAnotherAccount(tap), "token unreadable; HTTP/1.1 401 Unauthorized");
    }
    // The same check made by a request of the user's own that shows no token.
    EXPECT_TRUE(tessik::mcp::http::testing::roundTrip(port, tap).starts_with("HTTP/1.1 401 Unauthorized"));
    server->terminate();
}

// Mended fault: with /tmp/tessik-<uid> made first by another account, each start of
// TessikMCP kept its token in a random folder of its own, where Varnel never looked. The
// token now goes to the one folder every program of the user falls back to.
TEST(StdioServer, WithItsFolderPlantedByAnotherAccountTheTokenGoesWhereTheUsersProgramsLook) {
    if (!tessik::testing::canPlayAnotherAccount()) GTEST_SKIP() << "only root can play two other accounts";
    constexpr uid_t user = 4393;
    tessik::testing::PlantedPrivateFolder folder(user, 4394);
    auto token = folder.home() / ".tessik" / "http-api-token";

    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        auto port = freePort();
        pid_t server = tessik::testing::startAsAccount(
            user, {TESSIK_MCP_BINARY},
            {"HOME=" + folder.home().string(), "TESSIK_PORT=" + std::to_string(port), "PATH=/usr/bin:/bin"});
        std::string reply;
        for (int poll = 0; poll < 100 && reply.empty(); ++poll) {
            std::string text = tessik::testing::readFile(token);
            if (!text.empty()) reply = statusReply(port, text.substr(0, text.find('\n')));
            if (reply.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK")) << "serving with the token in " << token << ": " << reply;
        ::kill(server, SIGTERM);
        ::waitpid(server, nullptr, 0);
    }
    EXPECT_TRUE(fs::is_empty(folder.planted()));
}

TEST(StdioServer, AClientThatStopsReadingDoesNotEndTheServer) {
    Server server;
    server.process().closeOutput();
    // Replies to a reader that has gone: the server must survive the broken pipe.
    for (int i = 0; i < 3; ++i) server.process().writeLine(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
    server.process().closeInput();
    EXPECT_EQ(server.process().waitForExit(kReplyTimeout), 0);
}

TEST(StdioServer, DiagnosticsGoToStandardErrorOnly) {
    TemporaryDirectory folder;
    Server server({.axeOverride = (folder.path() / "missing-axe").string()});
    server.process().closeInput();
    EXPECT_EQ(server.process().readRest(kReplyTimeout), "");
    ASSERT_EQ(server.process().waitForExit(kReplyTimeout), 0);
    std::istringstream diagnostics(server.errorOutput());
    std::vector<std::string> lines;
    for (std::string line; std::getline(diagnostics, line);) lines.push_back(line);
    EXPECT_THAT(lines, ::testing::Contains("[sim-bridge] WARNING: AXe not found — simulator tools will be unavailable"));
    for (const auto& line : lines) {
        EXPECT_TRUE(line.starts_with("[tessik] ") || line.starts_with("[sim-bridge] ") || line.starts_with("[http] "))
            << line;
    }
}

// Deviation: the line per message from the probe is written only with TESSIK_LOG_MESSAGES=1,
// since it cost every tool call a write to standard error.
TEST(StdioServer, MessagesFromTheProbeAreLoggedOnlyWhenAsked) {
    for (std::string asked : {"", "1"}) {
        SCOPED_TRACE(asked);
        TemporaryDirectory discovery;
        fs::permissions(discovery.path(), fs::perms::owner_all);
        Server server({.environment = {{"TESSIK_DISCOVERY_DIR", discovery.path().string()}, {"TESSIK_LOG_MESSAGES", asked}}});
        tessik::testing::FakeProbe probe({.discoveryDirectory = discovery.path(), .readyMarker = server.home() / "tessprobe_ready"});
        probe.answer("command.screenText", "response.screenText", R"({"screen":"Home","lines":["Sign in"]})");
        auto reply = server.ask(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"tessik_screen_text"}})");
        EXPECT_EQ(reply["result"]["content"][0]["text"].get<std::string>(), "Screen: Home\nVisible text (1 items):\n  Sign in");
        server.process().closeInput();
        ASSERT_EQ(server.process().waitForExit(kReplyTimeout), 0);
        EXPECT_EQ(server.errorOutput().find("[tessik] Received: responseScreenText") != std::string::npos, asked == "1");
    }
}

// A line nested 55,000 deep (110 KB) once ended the server with a stack overflow.

}  // namespace
}  // namespace tessik::mcp::stdio
