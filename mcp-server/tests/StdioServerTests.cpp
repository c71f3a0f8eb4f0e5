// TessikMCP itself, driven through its standard input and output as an MCP client does.

#include "FakeProbe.h"
#include "RawHttp.h"
#include "common/ApiToken.h"
#include "support/HeldPort.h"
#include "support/PipedProcess.h"

#include "common/Process.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/HostileJson.h"
#include "testing/TemporaryDirectory.h"

namespace tessik::mcp {
namespace {

using tessik::testing::TemporaryDirectory;

namespace fs = std::filesystem;
using tessik::testing::PipedProcess;
// Replies are compared member order aside: JSON objects are unordered.
using Json = nlohmann::json;

constexpr auto kReplyTimeout = std::chrono::seconds(10);

void writeFile(const fs::path& path, std::string_view text, fs::perms permissions) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
    fs::permissions(path, permissions);
}

constexpr auto kExecutable = fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read;
constexpr auto kNotExecutable = fs::perms::owner_read | fs::perms::owner_write;

void writeAxe(const fs::path& path, fs::perms permissions = kExecutable) {
    writeFile(path, "#!/bin/sh\nexit 0\n", permissions);
}

struct ServerSetup {
    std::string program = TESSIK_MCP_BINARY;
    std::string axeOverride;  // TESSIK_AXE_PATH; empty means none
    std::string workingFolder;
    std::optional<std::string> path;  // PATH; ours when absent
    bool nonBlocking = false;         // standard input and output left non-blocking
    // TESSIK_PORT; absent: a port the test holds, so the server serves standard input only.
    std::optional<std::uint16_t> httpPort;
    std::vector<std::pair<std::string, std::string>> environment;  // more variables
};

// One TessikMCP with its own HOME and temporary folder.
class Server {
public:
    explicit Server(const ServerSetup& setup = {}) {
        std::vector<std::pair<std::string, std::string>> environment{
            {"HOME", home_.path().string()},
            {"TESSIK_TMP_DIR", home_.path().string()},
            {"TESSIK_AXE_PATH", setup.axeOverride},
            {"TESSIK_PORT", std::to_string(setup.httpPort.value_or(heldPort_.port()))},
            {"PATH", setup.path.value_or(std::getenv("PATH"))}};
        environment.insert(environment.end(), setup.environment.begin(), setup.environment.end());
        process_ = std::make_unique<PipedProcess>(PipedProcess::Options{
            .program = setup.program,
            .environment = std::move(environment),
            .errorFile = (home_.path() / "stderr.log").string(),
            .workingFolder = setup.workingFolder,
            .nonBlocking = setup.nonBlocking,
        });
    }

    PipedProcess& process() { return *process_; }
    const fs::path& home() const { return home_.path(); }

    // Sends one line and parses the one reply it expects.
    Json ask(std::string_view line) {
        process_->writeLine(line);
        return nextReply();
    }
    Json nextReply() {
        auto reply = process_->readLine(kReplyTimeout);
        if (!reply) throw std::runtime_error("no reply");
        return Json::parse(*reply);
    }
    std::string errorOutput() const {
        std::ifstream file(home_.path() / "stderr.log");
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

private:
    TemporaryDirectory home_;
    tessik::testing::HeldPort heldPort_;
    std::unique_ptr<PipedProcess> process_;
};

TEST(StdioServer, PingEchoesTheIdUnchanged) {
    const char* kIds[] = {"7", "0", "-12", "1.5", R"("abc")", R"("")", "null", "9007199254740993"};
    Server server;
    for (const char* id : kIds) {
        SCOPED_TRACE(id);
        std::string request = std::string(R"({"jsonrpc":"2.0","id":)") + id + R"(,"method":"ping"})";
        EXPECT_EQ(server.ask(request), Json::parse(std::string(R"({"jsonrpc":"2.0","result":{},"id":)") + id + "}"));
    }
}

TEST(StdioServer, LinesThatAreNotRequestsGetNoReplyAndTheNextLineIsAnswered) {
    const char* kLines[] = {
        "",
        "   ",
        "\t",
        "[]",
        R"([{"jsonrpc":"2.0","id":1,"method":"ping"}])",
        "plain words",
        R"({"jsonrpc":"2.0","id":2,)",
        R"("method":"ping"})",
        "42",
        R"("ping")",
        "null",
        "\xff\xfe{}",
        // Notifications: never answered, whatever their method.
        R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
        R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":1}})",
        R"({"jsonrpc":"2.0","method":"ping"})",
        R"({"jsonrpc":"2.0","method":"no/such/method"})",
        R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"tessik_status"}})",
    };
    Server server;
    for (const char* line : kLines) server.process().writeLine(line);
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

// NOTE: the one parse error the server sends: a line over the limit cannot be read, so
// the client is told rather than left waiting. Other bad lines are dropped unanswered.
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

TEST(StdioServer, ToolFailuresAreTextInANormalResult) {
    Server server;
    Json reply = server.ask(
        R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"tessik_get_crash_log","arguments":[]}})");
    EXPECT_EQ(reply, Json::parse(R"({"jsonrpc":"2.0","id":5,"result":{"content":[
        {"type":"text","text":"No crash log found. The app may not have crashed, or the crash handler was not installed."}]}})"));
}

Json toolsList(Server& server) {
    return server.ask(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})")["result"]["tools"];
}

TEST(StdioServer, DeviceToolsAreListedOnlyWhereTheServerFindsAnExecutableAxe) {
    struct Case {
        const char* name;
        std::function<ServerSetup(const fs::path& folder)> prepare;
        std::size_t tools;
    };
    auto copyOfServerIn = [](const fs::path& folder) {
        fs::create_directories(folder);
        fs::copy_file(TESSIK_MCP_BINARY, folder / "TessikMCP");
        fs::permissions(folder / "TessikMCP", kExecutable);
        return (folder / "TessikMCP").string();
    };
    const Case kCases[] = {
        {"no AXe", [&](const fs::path& folder) { return ServerSetup{.program = copyOfServerIn(folder / "bin")}; }, 36},
        {"the build's own, with its Bundled/ stand-in AXe", [](const fs::path&) { return ServerSetup{}; }, 50},
        {"override names an executable",
         [](const fs::path& folder) {
             writeAxe(folder / "tools" / "axe");
             return ServerSetup{.axeOverride = (folder / "tools" / "axe").string()};
         },
         50},
        {"override names a file that is not executable",
         [](const fs::path& folder) {
             writeAxe(folder / "axe", kNotExecutable);
             return ServerSetup{.axeOverride = (folder / "axe").string()};
         },
         36},
        {"override names a folder",
         [](const fs::path& folder) { return ServerSetup{.axeOverride = folder.string()}; }, 36},
        {"Bundled/axe beside the executable",
         [&](const fs::path& folder) {
             writeAxe(folder / "bin" / "Bundled" / "axe");
             return ServerSetup{.program = copyOfServerIn(folder / "bin")};
         },
         50},
        {"Bundled/axe one folder up",
         [&](const fs::path& folder) {
             writeAxe(folder / "Bundled" / "axe");
             return ServerSetup{.program = copyOfServerIn(folder / "bin")};
         },
         50},
        {"Bundled/axe beside the executable but not executable",
         [&](const fs::path& folder) {
             writeAxe(folder / "bin" / "Bundled" / "axe", kNotExecutable);
             return ServerSetup{.program = copyOfServerIn(folder / "bin")};
         },
         36},
        {"AXe only in the working folder is never used",
         [&](const fs::path& folder) {
             writeAxe(folder / "axe");
             writeAxe(folder / "Bundled" / "axe");
             return ServerSetup{.program = copyOfServerIn(folder / "elsewhere" / "bin"), .workingFolder = folder.string()};
         },
         36},
        // The folder is the one TessikMCP was started by: a link's, not its target's.
        {"Bundled/axe beside a link to the executable",
         [&](const fs::path& folder) {
             auto real = copyOfServerIn(folder / "real");
             writeAxe(folder / "linked" / "Bundled" / "axe");
             fs::create_symlink(real, folder / "linked" / "TessikMCP");
             return ServerSetup{.program = (folder / "linked" / "TessikMCP").string()};
         },
         50},
        {"Bundled/axe only beside the link's target",
         [&](const fs::path& folder) {
             auto real = copyOfServerIn(folder / "real");
             writeAxe(folder / "real" / "Bundled" / "axe");
             fs::create_directories(folder / "linked");
             fs::create_symlink(real, folder / "linked" / "TessikMCP");
             return ServerSetup{.program = (folder / "linked" / "TessikMCP").string()};
         },
         36},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TemporaryDirectory folder;
        Server server(c.prepare(folder.path()));
        Json tools = toolsList(server);
        ASSERT_EQ(tools.size(), c.tools);
        EXPECT_EQ(tools[0]["name"], "tessik_status");
        if (c.tools == 50) {
            EXPECT_EQ(tools[36]["name"], "session_set_defaults");
        }
    }
}

TEST(StdioServer, TheAxeCheckIsMadeOnEveryToolsList) {
    TemporaryDirectory folder;
    fs::path axe = folder.path() / "axe";
    writeAxe(axe);
    Server server({.axeOverride = axe.string()});
    EXPECT_EQ(toolsList(server).size(), 50u);
    fs::permissions(axe, kNotExecutable);
    EXPECT_EQ(toolsList(server).size(), 36u);
    fs::permissions(axe, kExecutable);
    EXPECT_EQ(toolsList(server).size(), 50u);
    fs::remove(axe);
    EXPECT_EQ(toolsList(server).size(), 36u);
}

TEST(StdioServer, ToolsListMatchesTheCatalogue) {
    TemporaryDirectory folder;
    writeAxe(folder.path() / "axe");
    Server server({.axeOverride = (folder.path() / "axe").string()});
    std::ifstream golden(fs::path(TESSIK_MCP_TEST_DATA) / "tools-list.json");
    Json expected = Json::parse(golden);

    Json tools = toolsList(server);
    ASSERT_EQ(tools.size(), expected["tools"].size());
    // Tool by tool first, so a difference names its tool.
    for (std::size_t i = 0; i < tools.size(); ++i) {
        SCOPED_TRACE(expected["tools"][i]["name"].get<std::string>());
        EXPECT_EQ(tools[i], expected["tools"][i]);
    }
}

TEST(StdioServer, TheDeviceScreenshotComesFromTheSimulatorBridge) {
    TemporaryDirectory emptyPath;
    Server server({.path = emptyPath.path().string()});
    EXPECT_EQ(server.ask(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"screenshot"}})"),
              Json::parse(R"({"jsonrpc":"2.0","id":1,"result":{"content":[
                  {"type":"text","text":"Error: no simulator configured"}]}})"));
}

TEST(StdioServer, EndsWhenItsInputEnds) {
    Server server;
    server.process().writeLine(R"({"jsonrpc":"2.0","id":1,"method":"ping"})");
    server.process().closeInput();
    EXPECT_EQ(server.process().readLine(kReplyTimeout), R"({"jsonrpc":"2.0","id":1,"result":{}})");
    EXPECT_EQ(server.process().waitForExit(kReplyTimeout), 0);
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
    EXPECT_TRUE(statusOnceServing(home, port).starts_with("HTTP/1.1 200 OK"));
    auto token = apitoken::read(home.path());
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
    fs::create_directories(folder.path() / "bin");
    fs::copy_file(TESSIK_MCP_BINARY, folder.path() / "bin" / "TessikMCP");
    fs::permissions(folder.path() / "bin" / "TessikMCP", kExecutable);
    Server server({.program = (folder.path() / "bin" / "TessikMCP").string()});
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
TEST(StdioServer, HostileLinesAreDroppedAndIdsEchoedExactly) {
    Server server;
    server.process().writeLine(tessik::testing::deeplyNested(55000));
    server.process().writeLine(R"({"jsonrpc":"2.0","id":2,"method":"ping","params":)" +
                               tessik::testing::nestedArrays(513) + "}");
    server.process().writeLine(R"({"jsonrpc":"2.0","id":123456789012345678901234567890,"method":"ping"})");
    EXPECT_EQ(server.process().readLine(kReplyTimeout), R"({"jsonrpc":"2.0","id":123456789012345678901234567890,"result":{}})");
}

}  // namespace
}  // namespace tessik::mcp
