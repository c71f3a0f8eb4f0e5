/*
 * Decides from the program's name and arguments whether this process plays one of two side roles,
 * and plays it to its exit status. The Codex role records the call, then replays a transcript in
 * order, printing lines and passing tool calls to a real MCP server. The frame role finds a target
 * path in the prompt and copies a prepared picture there. Both take their inputs from folders
 * under the home folder and leave a record of the call there.
 */
#include "OtherAgents.h"

#include "../src/ToolLog.h"
#include "McpServer.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <thread>

namespace varnel::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

fs::path codexFolder() { return homeFolder() / ".fake-codex"; }

// A text is printed raw, so a transcript can hold lines that are not JSON. The flush lets a reader
// see each line at its own delay.
void printLine(const json& line) { std::cout << (line.is_string() ? line.get<std::string>() : line.dump()) << "\n" << std::flush; }

// The tool's answer text as Codex reports it: its text parts, one after another.
std::string answerText(const json& result) {
    // A null result, as from a request that got no answer, gives an empty text.
    std::string text;
    if (result.is_object() && result.contains("content") && result["content"].is_array())
        for (const auto& part : result["content"])
            if (part.value("type", "") == "text") text += part.value("text", "");
    return text;
}

// The prompt as `codex exec` takes it: the first argument after "exec" that is no option nor
// an option's value (everything after "--" counts as such); all of standard input when there
// is none or it is "-". An argument that begins with "-" is an option, "-c<key=value>" too.
std::string codexPrompt(const std::vector<std::string>& arguments) {
    static const std::vector<std::string> kWithValue = {"-c", "--config", "-m", "--model", "-p", "--profile",
                                                        "-s", "--sandbox", "-C", "--cd", "-i", "--image"};
    bool optionsEnded = false;
    // Starts at 1 because the caller has checked that entry 0 is "exec". For exec -m m1 --json hi,
    // "-m" skips "m1", "--json" skips nothing, and "hi" is returned.
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const auto& argument = arguments[i];
        if (!optionsEnded && argument == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && argument.starts_with("-") && argument != "-") {
            // Only an exact match skips the next argument; "-ckey=value" carries its value itself
            // and is not in the list.
            if (std::find(kWithValue.begin(), kWithValue.end(), argument) != kWithValue.end()) ++i;
        } else {
            if (argument != "-") return argument;
            break;
        }
    }
    return std::string(std::istreambuf_iterator<char>(std::cin), {});
}

int runCodex(const std::vector<std::string>& arguments) {
    // Logged before the check, so unsupported calls are on record too.
    appendCall(codexFolder() / "calls.log", arguments);
    if (arguments.empty() || arguments[0] != "exec") {
        std::cerr << "fake codex: unsupported arguments\n";
        return 2;
    }
    // When the prompt comes from standard input this waits for its end, so the caller must close
    // it before any event is replayed.
    std::ofstream(codexFolder() / "runs.jsonl", std::ios::app)
        << json{{"arguments", arguments}, {"prompt", codexPrompt(arguments)}}.dump() << "\n";
    const char* path = std::getenv("PATH");
    std::ofstream(codexFolder() / "env.json", std::ios::app)
        << json{{"cwd", fs::current_path().string()}, {"PATH", path ? path : ""}}.dump() << "\n";
    auto transcript = readJsonFile(codexFolder() / "transcript.json");
    if (!transcript || !transcript->is_object()) {
        std::cerr << "fake codex: no transcript\n";
        return 1;
    }
    std::string noise(transcript->value("stderrBytes", 0), 'e');
    // Written before any event: if standard error is a pipe and the count exceeds its capacity,
    // the run stalls here until someone drains it.
    std::cerr << noise << std::flush;
    // Stays empty until the first mcpCall, then serves all later ones; returning from the function
    // ends the server.
    std::unique_ptr<McpServer> server;
    for (const auto& event : transcript->value("events", json::array())) {
        std::this_thread::sleep_for(std::chrono::milliseconds(event.value("delayMs", 0)));
        if (event.contains("line")) printLine(event["line"]);
        // An event may hold both a line and a call; the line goes first.
        if (!event.contains("mcpCall")) continue;
        if (!server) server = std::make_unique<McpServer>(transcript->value("mcpServer", std::vector<std::string>{}));
        std::string tool = event["mcpCall"].value("tool", "");
        std::string name = "mcp__TessikMCP__" + tool;
        // Printed before the call is made, so a reader sees it while the answer is still pending.
        printLine({{"type", "item.completed"}, {"item", {{"type", "mcp_tool_call"}, {"name", name}}}});
        auto result = server->callTool(tool, event["mcpCall"].value("arguments", json::object()));
        printLine({{"type", "item.completed"},
                   {"item", {{"type", "mcp_tool_result"}, {"name", name}, {"result", answerText(result)}}}});
    }
    return transcript->value("exitStatus", 0);
}

std::optional<int> saveFigmaFrame(const std::vector<std::string>& arguments) {
    // Each return of none comes before the call is logged, because main logs the calls it handles
    // itself.
    if (arguments.size() < 2 || arguments[0] != "-p") return std::nullopt;
    constexpr std::string_view kSave = "\nSave the screenshot to ";
    const auto& prompt = arguments[1];
    auto at = prompt.find(kSave);
    if (at == std::string::npos) return std::nullopt;
    auto start = at + kSave.size();
    // The path ends at the next newline or with the prompt: "\nSave the screenshot to
    // /tmp/a.png\nThen" gives "/tmp/a.png". Without a newline, npos minus start still exceeds what
    // is left, so substr takes the rest.
    fs::path target = prompt.substr(start, prompt.find('\n', start) - start);
    appendCall(homeFolder() / ".fake-claude" / "calls.log", arguments);
    // A failed copy is not reported: the path is still printed and the status is still 0.
    std::error_code ignored;
    fs::copy_file(homeFolder() / ".fake-claude" / "figma-frame.png", target, fs::copy_options::overwrite_existing, ignored);
    std::cout << target.string() << "\n";
    return 0;
}

}  // namespace

std::optional<int> runOtherAgent(const std::string& programName, const std::vector<std::string>& arguments) {
    // Only the last path component counts, so a copy or link named "codex" in any folder selects
    // this role.
    if (fs::path(programName).filename() == "codex") return runCodex(arguments);
    return saveFigmaFrame(arguments);
}

}  // namespace varnel::testing
