/*
 * Runs the Codex command-line tool on one test plan and turns what it prints into feed items.
 * CodexRunner::run locates the executable, makes the working folder, starts the process with the
 * plan on its standard input, then polls until it ends or a stop is asked for. Meanwhile each
 * output line goes through codexItems, which parses one JSON event and leaves finished items to
 * completedItem. run and cancel share one atomic flag, which is set and not cleared again, so a
 * cancelled runner cannot be used for another run.
 */
#include "core/agent/CodexRunner.h"

#include "core/agent/JsonFields.h"
#include "core/agent/prompts/ToolActivity.h"
#include "core/platform/AppPaths.h"
#include "common/Text.h"
#include "core/setup/SetupService.h"

#include "common/Characters.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <sys/stat.h>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using tessik::json::Json;

// How soon a stop reaches the process.
constexpr std::chrono::milliseconds kCancelPoll{50};
using JsonFields::member;
using JsonFields::text;

// A usage count: a whole number that fits, else 0.
std::int64_t tokenCount(const Json& usage, const char* key) {
    const Json* value = member(usage, key);
    if (value == nullptr) return 0;
    // A count above the signed 64-bit maximum, such as 9223372036854775808, becomes 0 here instead
    // of wrapping to a negative number.
    if (value->is_number_unsigned())
        return value->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max()) ? value->get<std::int64_t>() : 0;
    // A fraction such as 12.5 is no whole number and counts as 0; a negative integer passes
    // through unchanged.
    return value->is_number_integer() ? value->get<std::int64_t>() : 0;
}

// Appends up to two items for one finished Codex item, chosen by its "type". A missing type is
// read as "" and, like an unknown one, matches no branch and adds nothing.
void completedItem(const Json& item, std::vector<FeedItem>& items) {
    std::string type = text(item, "type").value_or("");
    if (type == "agent_message") {
        auto message = text(item, "text");
        if (message && !message->empty()) items.emplace_back(FeedItemType::agentText, "Codex", *message);
    } else if (type == "command_execution") {
        items.emplace_back(FeedItemType::toolCall, "Command", text(item, "command").value_or(""));
        // The result item depends on the field being there, not on its content: a command with
        // empty output still gets one, a command without the field gets the call alone.
        if (auto output = text(item, "output")) items.emplace_back(FeedItemType::toolResult, "Output", tessik::firstCharacters(*output, 300));
    } else if (type == "mcp_tool_call") {
        std::string name = text(item, "name").value_or(text(item, "tool_name").value_or(""));
        // The title carries the readable name, while the detail keeps the raw tool name between
        // "@@" marks.
        items.emplace_back(FeedItemType::toolCall, ToolActivity::friendlyToolName(name), "@@" + name + "@@");
    } else if (type == "mcp_tool_result") {
        std::string name = text(item, "name").value_or("");
        // "text" is used only when "result" is absent; a "result" that is present but empty wins.
        std::string result = text(item, "result").value_or(text(item, "text").value_or(""));
        items.emplace_back(FeedItemType::toolResult, ToolActivity::friendlyToolName(name), tessik::firstCharacters(result, 200));
    } else if (type == "file_change") {
        items.emplace_back(FeedItemType::toolCall, "File Change", text(item, "path").value_or(""));
    } else if (type == "reasoning") {
        // The reasoning text is only tested for presence. Its content is not passed on to the
        // feed.
        if (text(item, "text")) items.emplace_back(FeedItemType::thinking, "Thinking");
    }
}

}  // namespace

std::vector<FeedItem> codexItems(std::string_view line) {
    std::vector<FeedItem> items;
    auto event = tessik::json::parse(line);
    if (!event || !event->is_object()) return items;
    auto type = text(*event, "type");
    if (!type) return items;
    if (*type == "thread.started") {
        // An event without a thread id still gives the item, with an empty detail, so a reader of
        // this title must expect that.
        items.emplace_back(FeedItemType::setup, kSessionIdTitle, text(*event, "thread_id").value_or(""));
    } else if (*type == "item.completed") {
        const Json* item = member(*event, "item");
        if (item != nullptr && item->is_object()) completedItem(*item, items);
    } else if (*type == "turn.completed") {
        const Json* usage = member(*event, "usage");
        if (usage != nullptr && usage->is_object()) {
            std::int64_t total = 0;
            // Each count fits 64 bits but their sum may not, and signed overflow is undefined, so
            // the sum is checked and held at the maximum. Counts of 1200 and 300 give "Tokens:
            // 1500".
            if (__builtin_add_overflow(tokenCount(*usage, "input_tokens"), tokenCount(*usage, "output_tokens"), &total))
                total = std::numeric_limits<std::int64_t>::max();
            items.emplace_back(FeedItemType::complete, "Turn Complete", "Tokens: " + std::to_string(total));
        }
    } else if (*type == "turn.failed") {
        items.emplace_back(FeedItemType::error, "Turn Failed", text(*event, "error").value_or("Unknown error"));
    } else if (*type == "error") {
        items.emplace_back(FeedItemType::error, "Error",
                           text(*event, "message").value_or(text(*event, "error").value_or("Unknown error")));
    }
    return items;
}

std::optional<std::string> CodexRunner::findCodex() {
    auto home = AppPaths::home().string();
    for (const auto& candidate : {home + "/.local/bin/codex", std::string("/usr/local/bin/codex"),
                                  std::string("/opt/homebrew/bin/codex")})
        if (SetupService::isExecutableFile(candidate)) return candidate;
    // A shell is started only after the fixed places have failed, and its answer is taken without
    // the executable check they get.
    auto answer = SetupService::shell("which codex 2>/dev/null", 15);
    if (!answer) return std::nullopt;
    auto path = tessik::trimmed(*answer);
    if (path.empty()) return std::nullopt;
    return path;
}

fs::path CodexRunner::workingFolder() { return AppPaths::runDir(); }

// The listed folders come before the inherited PATH, so a tool found there wins over one of the
// same name further on. With HOME=/Users/me the result starts with /Users/me/.local/bin.
std::string CodexRunner::searchPath() {
    const char* home = std::getenv("HOME");
    const char* path = std::getenv("PATH");
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    std::string h = home ? home : "";
    return h + "/.local/bin:" + h + "/.nvm/versions/node/v22.16.0/bin:/opt/homebrew/bin:/usr/local/bin:" + (path ? path : "");
}

CodexRunner::CodexRunner() : CodexRunner(&CodexRunner::findCodex) {}
// The locator is only stored here; each run calls it anew.
CodexRunner::CodexRunner(Locator locate) : locate_(std::move(locate)) {}

// The run's own thread ends the process: it alone may reap it, so the whole group is
// signalled while the leader still holds the group's id.
void CodexRunner::cancel() { cancelled_ = true; }

void CodexRunner::run(const TestConfig& config, const ItemCallback& onItem) {
    // A stop that came before the run began means the run does not begin.
    if (cancelled_) return;
    auto path = locate_();
    if (!path) {
        onItem(FeedItem(FeedItemType::error, "Codex CLI not found", "Install: npm install -g @openai/codex"));
        throw AgentRunnerError(AgentRunnerError::Kind::noCodexCLI);
    }
    // Locating the tool can involve a shell and take a while, so the flag is read again before
    // anything is reported.
    if (cancelled_) return;
    onItem(FeedItem(FeedItemType::setup, "Starting Codex", "Using: " + *path));

    // The folder must exist before the start, because the process is given it as its working
    // directory.
    auto folder = workingFolder();
    if (!AppPaths::makeAppFolder(folder))
        throw AgentRunnerError(AgentRunnerError::Kind::apiError, "Codex's working folder cannot be made: " + folder.string());

    tessik::ChildProcessRequest request;
    // The plan goes on standard input ("-"), never as an argument: one that begins with "-"
    // would be taken for an option, and any local account can read a command line.
    request.arguments = {*path, "exec", "--json", "--full-auto", "-"};
    request.standardInput = config.testPlan;
    request.environment = {{"PATH", searchPath()}};
    request.workingDirectory = folder;
    // This callback refers to the caller's onItem, which need not outlive run, so no line may be
    // delivered after run returns. Lines that arrive after a stop are dropped.
    request.onOutputLine = [this, &onItem](std::string_view line) {
        if (cancelled_) return;
        for (auto& item : codexItems(line)) onItem(std::move(item));
    };
    // Drained so Codex never blocks on it; none of it is shown.
    request.onErrorLine = [](std::string_view) {};
    request.groupEndsWithParent = true;  // what the agent starts ends with us too
    request.groupEndsWithChild = true;   // and with the run

    if (cancelled_) return;
    auto started = tessik::ChildProcess::start(std::move(request));
    if (!started) throw AgentRunnerError(AgentRunnerError::Kind::apiError, "Failed to launch codex: " + started.error().message);
    auto& process = *started;
    while (!process->wait(kCancelPoll)) {
        if (cancelled_) {
            process->terminate();
            break;
        }
    }
    // A grandchild may hold the pipes open; nothing more reaches the feed once run returns.
    process->stopReading();
    // A stopped run ends without an exit item, since a failing status would only reflect the stop.
    if (cancelled_) return;
    // The exit status is used if there is one, else the signal number: a process killed by signal
    // 9 is reported as "code 9". Such a failure is a feed item, not an exception.
    auto status = process->exitStatus().value_or(process->terminatingSignal().value_or(0));
    if (status != 0) onItem(FeedItem(FeedItemType::error, "Codex exited with code " + std::to_string(status)));
}

}  // namespace varnel
