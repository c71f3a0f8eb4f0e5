#include "OtherAgents.h"

#include "../src/ToolLog.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

extern char** environ;

namespace varnel::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

fs::path codexFolder() { return homeFolder() / ".fake-codex"; }

// An MCP server on standard I/O: one JSON-RPC request per line, answers read back by id.
class McpServer {
public:
    explicit McpServer(const std::vector<std::string>& command) {
        int toServer[2], fromServer[2];
        if (command.empty() || ::pipe(toServer) != 0 || ::pipe(fromServer) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toServer[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromServer[1], STDOUT_FILENO);
        for (int fd : {toServer[0], toServer[1], fromServer[0], fromServer[1]}) posix_spawn_file_actions_addclose(&actions, fd);
        std::vector<char*> argv;
        for (const auto& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(toServer[0]);
        ::close(fromServer[1]);
        input_ = toServer[1];
        output_ = fromServer[0];
        if (pid_ > 0) {
            request("initialize", {{"protocolVersion", "2024-11-05"}, {"capabilities", json::object()},
                                   {"clientInfo", {{"name", "fake-codex"}, {"version", "1"}}}});
            send({{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}});
        }
    }
    ~McpServer() {
        if (input_ >= 0) ::close(input_);  // end of input ends the server's loop
        if (output_ >= 0) ::close(output_);
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    // The "result" of the answer to `method`; null when none came within 30 seconds.
    json request(const std::string& method, json params) {
        int id = ++lastId_;
        send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (auto line = readLine(deadline)) {
            auto answer = json::parse(*line, nullptr, false);
            if (answer.is_object() && answer.value("id", -1) == id) return answer.value("result", json());
        }
        return json();
    }

private:
    void send(const json& message) {
        std::string line = message.dump() + "\n";
        for (std::size_t done = 0; input_ >= 0 && done < line.size();) {
            auto written = ::write(input_, line.data() + done, line.size() - done);
            if (written <= 0) return;
            done += static_cast<std::size_t>(written);
        }
    }

    std::optional<std::string> readLine(std::chrono::steady_clock::time_point deadline) {
        while (true) {
            if (auto newline = buffer_.find('\n'); newline != std::string::npos) {
                auto line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return line;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || output_ < 0) return std::nullopt;
            pollfd fd{output_, POLLIN, 0};
            if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[65536];
            auto count = ::read(output_, chunk, sizeof chunk);
            if (count <= 0) return std::nullopt;
            buffer_.append(chunk, static_cast<std::size_t>(count));
        }
    }

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    int lastId_ = 0;
    std::string buffer_;
};

void printLine(const json& line) { std::cout << (line.is_string() ? line.get<std::string>() : line.dump()) << "\n" << std::flush; }

// The tool's answer text as Codex reports it: its text parts, one after another.
std::string answerText(const json& result) {
    std::string text;
    if (result.is_object() && result.contains("content") && result["content"].is_array())
        for (const auto& part : result["content"])
            if (part.value("type", "") == "text") text += part.value("text", "");
    return text;
}

int runCodex(const std::vector<std::string>& arguments) {
    appendCall(codexFolder() / "calls.log", arguments);
    if (arguments.empty() || arguments[0] != "exec") {
        std::cerr << "fake codex: unsupported arguments\n";
        return 2;
    }
    const char* path = std::getenv("PATH");
    std::ofstream(codexFolder() / "env.json", std::ios::app)
        << json{{"cwd", fs::current_path().string()}, {"PATH", path ? path : ""}}.dump() << "\n";
    auto transcript = readJsonFile(codexFolder() / "transcript.json");
    if (!transcript || !transcript->is_object()) {
        std::cerr << "fake codex: no transcript\n";
        return 1;
    }
    std::string noise(transcript->value("stderrBytes", 0), 'e');
    std::cerr << noise << std::flush;
    std::unique_ptr<McpServer> server;
    for (const auto& event : transcript->value("events", json::array())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(event.value("delayMs", 0)));
        if (event.contains("line")) printLine(event["line"]);
        if (!event.contains("mcpCall")) continue;
        if (!server) server = std::make_unique<McpServer>(transcript->value("mcpServer", std::vector<std::string>{}));
        std::string tool = event["mcpCall"].value("tool", "");
        std::string name = "mcp__TessikMCP__" + tool;
        printLine({{"type", "item.completed"}, {"item", {{"type", "mcp_tool_call"}, {"name", name}}}});
        auto result = server->request("tools/call", {{"name", tool}, {"arguments", event["mcpCall"].value("arguments", json::object())}});
        printLine({{"type", "item.completed"},
                   {"item", {{"type", "mcp_tool_result"}, {"name", name}, {"result", answerText(result)}}}});
    }
    return transcript->value("exitStatus", 0);
}

std::optional<int> saveFigmaFrame(const std::vector<std::string>& arguments) {
    if (arguments.size() < 2 || arguments[0] != "-p") return std::nullopt;
    constexpr std::string_view kSave = "\nSave the screenshot to ";
    const auto& prompt = arguments[1];
    auto at = prompt.find(kSave);
    if (at == std::string::npos) return std::nullopt;
    auto start = at + kSave.size();
    fs::path target = prompt.substr(start, prompt.find('\n', start) - start);
    appendCall(homeFolder() / ".fake-claude" / "calls.log", arguments);
    std::error_code ignored;
    fs::copy_file(homeFolder() / ".fake-claude" / "figma-frame.png", target, fs::copy_options::overwrite_existing, ignored);
    std::cout << target.string() << "\n";
    return 0;
}

}  // namespace

std::optional<int> runOtherAgent(const std::string& programName, const std::vector<std::string>& arguments) {
    if (fs::path(programName).filename() == "codex") return runCodex(arguments);
    return saveFigmaFrame(arguments);
}

}  // namespace varnel::testing
