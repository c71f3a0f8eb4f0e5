// The fake Claude Code command-line tool. Its state lives in ~/.fake-claude:
//   calls.log           every call's arguments, one JSON array per line;
//   runs.jsonl          every `-p` run: {"arguments", "prompt", "systemPrompt", "environment"
//                       (all of it), "folder"}. As the real tool: "-p" (print mode) takes no
//                       value; the prompt is the one argument that is no option nor an
//                       option's value (everything after "--" counts as such), else all of
//                       standard input; the system prompt is the value of "--system-prompt" or
//                       the content of the file named by "--system-prompt-file";
//   agent.pid           the process id of the latest `-p` run, once its signals are set;
//   registrations.json  the MCP servers `mcp add` registered ([{name, target, scope, transport}]);
//   transcript.json     what `-p` replays: {"events": [...], "exitStatus": n, "leaveChild": bool,
//                       "stderr": text, "ignoreSignals": bool, "holdMs": n}. Each event is one
//                       output line: {"delayMs": n, "waitForFile": <path under HOME>, "line":
//                       <object or text>, "markWhenRead": <path under HOME>} (waitForFile
//                       holds the line back until the file exists, so a test can prove it saw
//                       the lines before; markWhenRead creates the file once everything
//                       written so far has been read from our standard output), or a tool call
//                       {"delayMs": n, "mcpTool": <name>, "arguments": {...}}: the TessikMCP
//                       registered with us is started (once per run) and asked over stdio,
//                       and the call and its real answer are written as an assistant tool_use
//                       line and a tool_result line. With "leaveChild" a child is left running
//                       in the agent's process group (its process id in child.pid), as a tool
//                       the agent started would be; "stderr" is written to standard error
//                       before the exit; "ignoreSignals" makes the run ignore SIGINT and
//                       SIGTERM; "holdMs" waits that long after the last event.
//   mcp-stderr.log      the started TessikMCP's standard error.
// Started as "codex", or asked by the Figma comparison for a frame, it plays those roles
// instead (OtherAgents.h).

#include "../src/ToolLog.h"
#include "McpServer.h"
#include "OtherAgents.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <memory>
#include <thread>

using nlohmann::json;
namespace fs = std::filesystem;

namespace {

fs::path stateFolder() { return varnel::testing::homeFolder() / ".fake-claude"; }

json registrations() {
    auto stored = varnel::testing::readJsonFile(stateFolder() / "registrations.json");
    return stored && stored->is_array() ? *stored : json::array();
}

void saveRegistrations(const json& list) {
    fs::create_directories(stateFolder());
    std::ofstream(stateFolder() / "registrations.json") << list.dump(2);
}

bool isExecutable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0 && fs::is_regular_file(path); }

int listServers() {
    auto list = registrations();
    if (list.empty()) {
        std::cout << "No MCP servers configured. Use `claude mcp add` to add a server.\n";
        return 0;
    }
    std::cout << "Checking MCP server health...\n\n";
    for (const auto& entry : list) {
        std::string target = entry.value("target", "");
        bool http = entry.value("transport", "stdio") == "http";
        std::string status = http || isExecutable(target) ? "✓ Connected" : "✗ Failed to connect";
        std::cout << entry.value("name", "") << ": " << target << " - " << status << "\n";
    }
    return 0;
}

int addServer(const std::vector<std::string>& arguments) {
    std::string scope = "local";
    std::string transport = "stdio";
    std::vector<std::string> positional;
    bool optionsOver = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        if (!optionsOver && argument == "--") {
            optionsOver = true;
        } else if (!optionsOver && (argument == "-s" || argument == "--scope") && i + 1 < arguments.size()) {
            scope = arguments[++i];
        } else if (!optionsOver && (argument == "-t" || argument == "--transport") && i + 1 < arguments.size()) {
            transport = arguments[++i];
        } else {
            positional.push_back(argument);
        }
    }
    if (positional.size() < 2) {
        std::cerr << "error: missing required argument\n";
        return 1;
    }
    auto list = registrations();
    for (const auto& entry : list) {
        if (entry.value("name", "") == positional[0]) {
            std::cout << "MCP server " << positional[0] << " already exists in " << scope << " config\n";
            return 1;
        }
    }
    std::string target = positional[1];
    for (std::size_t i = 2; i < positional.size(); ++i) target += " " + positional[i];
    list.push_back({{"name", positional[0]}, {"target", target}, {"scope", scope}, {"transport", transport}});
    saveRegistrations(list);
    std::cout << "Added " << transport << " MCP server " << positional[0] << " with command: " << target << " to "
              << scope << " config\n";
    return 0;
}

int removeServer(const std::vector<std::string>& arguments) {
    if (arguments.empty()) return 1;
    auto list = registrations();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->value("name", "") == arguments[0]) {
            list.erase(it);
            saveRegistrations(list);
            std::cout << "Removed MCP server " << arguments[0] << " from user config\n";
            return 0;
        }
    }
    std::cout << "No MCP server found with name: " << arguments[0] << "\n";
    return 1;
}

// A child in our process group that sleeps until it is killed.
void leaveChildRunning() {
    pid_t child = ::fork();
    if (child == 0) {
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDOUT_FILENO);
        ::dup2(null, STDERR_FILENO);
        ::sleep(600);
        ::_exit(0);
    }
    if (child > 0) std::ofstream(stateFolder() / "child.pid") << child << "\n";
    std::ofstream(stateFolder() / "agent.pid") << ::getpid() << "\n";
}

// The options of a `-p` run that take a value.
bool takesValue(const std::string& option) {
    static const std::vector<std::string> kWithValue = {
        "--output-format", "--max-turns", "--model",          "--system-prompt",  "--system-prompt-file",
        "--resume",        "--allowed-tools", "--disallowed-tools", "--append-system-prompt", "--mcp-config"};
    return std::find(kWithValue.begin(), kWithValue.end(), option) != kWithValue.end();
}

struct Prompts {
    std::string prompt;
    std::string systemPrompt;
};

Prompts promptsOf(const std::vector<std::string>& arguments) {
    Prompts prompts;
    std::optional<std::string> positional;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument.starts_with("-")) {
            if (!takesValue(argument) || i + 1 >= arguments.size()) continue;
            const auto& value = arguments[++i];
            if (argument == "--system-prompt") prompts.systemPrompt = value;
            if (argument == "--system-prompt-file") {
                std::ifstream in(value, std::ios::binary);
                prompts.systemPrompt.assign(std::istreambuf_iterator<char>(in), {});
            }
        } else if (!positional) {
            positional = argument;
        }
    }
    if (positional) {
        prompts.prompt = *positional;
    } else {
        prompts.prompt.assign(std::istreambuf_iterator<char>(std::cin), {});
    }
    return prompts;
}

void recordRun(const std::vector<std::string>& arguments) {
    auto prompts = promptsOf(arguments);
    json environment = json::object();
    for (char** entry = environ; entry && *entry; ++entry) {
        std::string text(*entry);
        auto equals = text.find('=');
        if (equals != std::string::npos) environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    std::error_code error;
    json run = {{"arguments", arguments},
                {"prompt", prompts.prompt},
                {"systemPrompt", prompts.systemPrompt},
                {"environment", environment},
                {"folder", fs::current_path(error).string()}};
    fs::create_directories(stateFolder());
    std::ofstream(stateFolder() / "runs.jsonl", std::ios::app) << run.dump() << "\n";
}

// The TessikMCP registered with us (`claude mcp add`), started on standard I/O.
std::unique_ptr<varnel::testing::McpServer> startRegisteredServer() {
    std::string target;
    for (const auto& entry : registrations())
        if (entry.value("name", "") == "TessikMCP") target = entry.value("target", "");
    if (target.empty()) return nullptr;
    return std::make_unique<varnel::testing::McpServer>(std::vector<std::string>{target},
                                                        stateFolder() / "mcp-stderr.log");
}

void writeLine(const json& line) { std::cout << (line.is_string() ? line.get<std::string>() : line.dump()) << "\n" << std::flush; }

// The call as the agent makes it and the server's real answer as its result.
void callTool(std::unique_ptr<varnel::testing::McpServer>& server, const std::string& tool, const json& input) {
    std::string name = "mcp__TessikMCP__" + tool;
    writeLine({{"type", "assistant"},
               {"message", {{"content", json::array({{{"type", "tool_use"}, {"name", name}, {"input", input}}})}}}});
    if (!server) server = startRegisteredServer();
    json result = server ? server->callTool(tool, input) : json();
    json content = result.is_object() ? result.value("content", json::array()) : json::array();
    if (content.empty()) content = json::array({{{"type", "text"}, {"text", "fake claude: no answer from TessikMCP"}}});
    writeLine({{"type", "tool_result"}, {"tool_name", name}, {"content", content}});
}

// Creates `name` once the reader has taken all we wrote (at most 30 s): our standard output
// is a pipe, whose unread bytes FIONREAD counts.
void markWhenRead(const std::string& name) {
    int unread = 0;
    for (int i = 0; i < 6000 && ::ioctl(STDOUT_FILENO, FIONREAD, &unread) == 0 && unread > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::ofstream(varnel::testing::homeFolder() / name) << "";
}

int replayTranscript(const std::vector<std::string>& arguments) {
    recordRun(arguments);
    auto transcript = varnel::testing::readJsonFile(stateFolder() / "transcript.json");
    if (!transcript || !transcript->is_object()) {
        std::cerr << "fake claude: no transcript\n";
        return 1;
    }
    if (transcript->value("ignoreSignals", false)) {
        std::signal(SIGINT, SIG_IGN);
        std::signal(SIGTERM, SIG_IGN);
    }
    // Written once the signals are set, so a test that stops us knows they are ignored.
    std::ofstream(stateFolder() / "agent.pid") << ::getpid() << "\n";
    if (transcript->value("leaveChild", false)) leaveChildRunning();
    std::unique_ptr<varnel::testing::McpServer> server;
    for (const auto& event : transcript->value("events", json::array())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(event.value("delayMs", 0)));
        if (event.contains("waitForFile")) {
            auto file = varnel::testing::homeFolder() / event["waitForFile"].get<std::string>();
            for (int i = 0; i < 6000 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (event.contains("mcpTool"))
            callTool(server, event["mcpTool"].get<std::string>(), event.value("arguments", json::object()));
        else
            writeLine(event["line"]);
        if (event.contains("markWhenRead")) markWhenRead(event["markWhenRead"].get<std::string>());
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(transcript->value("holdMs", 0)));
    if (transcript->contains("stderr")) std::cerr << transcript->value("stderr", "") << std::flush;
    return transcript->value("exitStatus", 0);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (auto status = varnel::testing::runOtherAgent(argv[0], arguments)) return *status;
    varnel::testing::appendCall(stateFolder() / "calls.log", arguments);
    if (arguments.size() == 1 && arguments[0] == "--version") {
        std::cout << "2.1.0 (Claude Code)\n";
        return 0;
    }
    if (arguments.size() >= 2 && arguments[0] == "mcp") {
        std::vector<std::string> rest(arguments.begin() + 2, arguments.end());
        if (arguments[1] == "list") return listServers();
        if (arguments[1] == "add") return addServer(rest);
        if (arguments[1] == "remove") return removeServer(rest);
    }
    if (!arguments.empty() && arguments[0] == "-p") return replayTranscript(arguments);
    std::cerr << "fake claude: unsupported arguments\n";
    return 2;
}
