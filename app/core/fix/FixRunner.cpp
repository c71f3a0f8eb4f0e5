/*
 * Runs setup fixes as child processes and turns what they print into console and transcript lines.
 * planFix and runAutoApprove each fill a ClaudeRun for runClaude, which passes the child's lines
 * through a StreamJsonReader to the run's event callback; executeCommands starts one shell per
 * approved command and gathers its output in a CommandOutput. Both paths wait in waitOrEnd, which
 * polls a deadline and the stop flag that cancel() sets. That flag is never cleared, so a
 * cancelled runner stays stopped. Each operation holds an Activity, and the destructor waits until
 * none is left.
 */
#include "core/fix/FixRunner.h"

#include "core/agent/ClaudeCli.h"
#include "core/agent/StreamJsonReader.h"
#include "core/fix/CommandOutput.h"
#include "core/fix/FixPrompts.h"
#include "core/agent/ClaudeLaunch.h"
#include "core/platform/AppPaths.h"
#include "common/Text.h"
#include "core/settings/ServiceSettings.h"
#include "core/setup/SetupService.h"

#include "common/Characters.h"
#include "common/JsonCoding.h"
#include "common/Process.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <random>

namespace varnel {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using tessik::json::Json;

namespace {

// Given to both the child process and the StreamJsonReader, so the two agree on the longest line
// of the event stream.
constexpr std::size_t kMaxClaudeLineBytes = 8 * 1024 * 1024;
constexpr std::size_t kMaxCommandLineBytes = 1024 * 1024;
// The longest single wait in waitOrEnd, and so about how long a cancel can go unnoticed there.
constexpr milliseconds kCancelCheck{25};

enum class WaitEnd { exited, stopped, timedOut };

// Waits for `child` while watching the stop flag and the deadline; the group is ended when
// either strikes. The one place that ends a child, so its group is killed before it is reaped.
WaitEnd waitOrEnd(tessik::ChildProcess& child, Clock::time_point deadline, const std::atomic<bool>& stop,
                  milliseconds grace) {
    while (true) {
        // Read once per round, so the value returned names the cause that ended the child even if
        // cancel() arrives during terminate(). A stop wins over a deadline that has passed as
        // well.
        bool stopping = stop.load();
        if (stopping || Clock::now() >= deadline) {
            child.terminate(grace);
            child.wait();
            return stopping ? WaitEnd::stopped : WaitEnd::timedOut;
        }
        // Rounded up, because 0.4 ms left would otherwise become a wait of 0 ms and the loop would
        // spin until the deadline. With 10 s left the wait is 25 ms, with 7 ms left it is 7 ms.
        auto left = std::chrono::ceil<milliseconds>(deadline - Clock::now());
        // An exit seen during this wait counts as exited even if the deadline passed meanwhile,
        // since the deadline is looked at only in the next round.
        if (child.wait(std::min(left, kCancelCheck))) return WaitEnd::exited;
    }
}

// Rounds up to whole seconds, so a short limit never reads as "0 s": 500 ms gives (500 + 999) /
// 1000 = 1, while 180000 ms stays 180.
std::string seconds(milliseconds duration) { return std::to_string((duration.count() + 999) / 1000) + " s"; }

// The UTC stamp runs from year to second, so names sort by time; the eight random hex digits keep
// apart runners that start within the same second.
std::string transcriptName() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
    std::random_device random;
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", random());
    return std::string("fix-") + stamp + "-" + suffix + ".log";
}

// An empty array passes, as all_of holds for no elements, so "[]" is a valid answer without
// proposals. A single element that is not an object rejects the whole array.
bool isArrayOfObjects(const Json& json) {
    return json.is_array() && std::all_of(json.begin(), json.end(), [](const Json& e) { return e.is_object(); });
}

// Text that does not parse and JSON of another shape both give nullopt, so the caller can try
// again with a narrower piece of the text.
std::optional<Json> arrayOfObjects(std::string_view text) {
    auto json = tessik::json::parse(text);
    if (!json || !isArrayOfObjects(*json)) return std::nullopt;
    return std::move(*json);
}

}  // namespace

// What one runClaude call takes and gives back. The callbacks stored here capture locals of the
// calling operation by reference, so a run must not outlive that operation. It is filled by
// position in braces, so the order of the fields matters.
struct FixRunner::ClaudeRun {
    std::string claudePath;
    std::string prompt;
    ClaudeCli::PromptRun kind;
    std::function<void(const StreamEvent&)> onEvent;
    // Set by runClaude.
    std::optional<std::string> launchError;
    // Still empty when the launch failed; an empty optional is unequal to 0, so it can never pass
    // for success.
    std::optional<int> exitStatus;
};

class FixRunner::Activity {
public:
    explicit Activity(FixRunner& runner) : runner_(runner) {
        std::lock_guard lock(runner_.activityMutex_);
        ++runner_.running_;
    }
    // Notifies with the lock held: ~FixRunner cannot return from its wait, and so cannot destroy
    // idle_, before notify_all is done.
    ~Activity() {
        std::lock_guard lock(runner_.activityMutex_);
        if (--runner_.running_ == 0) runner_.idle_.notify_all();
    }
    Activity(const Activity&) = delete;
    Activity& operator=(const Activity&) = delete;

private:
    FixRunner& runner_;
};

// Copies the settings, so a later change to them reaches only runners made afterwards. The empty
// last value selects the default transcript folder.
FixRunnerOptions FixRunnerOptions::from(const ServiceSettings& services, const DefaultsStore& defaults) {
    return {FixLimits::fromDefaults(defaults), services.linearMCPURL(), std::nullopt};
}

FixRunner::FixRunner(FixRunnerOptions options) : options_(std::move(options)) {}

// Cancels first, as the wait could otherwise last a whole limit, 15 minutes for an auto-approved
// run by default. Only operations already counted by an Activity are waited for, so none may be
// started once destruction has begun.
FixRunner::~FixRunner() {
    cancel();
    std::unique_lock lock(activityMutex_);
    idle_.wait(lock, [this] { return running_ == 0; });
}

// Only raises the flag; the thread blocked in waitOrEnd sees it and ends the child itself, which
// is why this returns at once.
void FixRunner::cancel() { stopped_ = true; }

std::optional<fs::path> FixRunner::transcriptPath() const {
    std::lock_guard lock(transcriptMutex_);
    return transcriptPath_;
}

void FixRunner::appendToTranscript(const std::string& line) {
    std::lock_guard lock(transcriptMutex_);
    // Opened once and kept, so a plan and the commands run later on the same runner share one
    // file. The test is for the optional, not for an open file, so a failed open is not repeated
    // with every line.
    if (!transcript_) {
        fs::path folder = options_.transcriptFolder.value_or(AppPaths::varnelDir() / "logs");
        AppPaths::makeAppFolder(folder);
        fs::path file = folder / transcriptName();
        // A transcript that cannot be written is simply not kept.
        transcript_.emplace(file, PrivateFile::Open::appending);
        // Set only after a successful open, so transcriptPath() does not name a file that could
        // not be opened.
        if (transcript_->isOpen()) transcriptPath_ = file;
    }
    transcript_->write(line + "\n");
}

// The transcript gets the line before the caller does. An empty callback is allowed; the line then
// goes to the transcript alone.
void FixRunner::say(const FixOutput& onOutput, const std::string& line) {
    appendToTranscript(line);
    if (onOutput) onOutput(line);
}

// A failed launch comes back as RunEnd::finished with launchError set, so callers have to look at
// launchError before they trust the end value.
FixRunner::RunEnd FixRunner::runClaude(ClaudeRun& run) {
    // Catches a cancel that came after the caller's own check, for example while its "[plan]" line
    // went out, before a process is started.
    if (stopped_) return RunEnd::stopped;
    fs::path folder = ClaudeLaunch::scratchFolder(AppPaths::tmpDir());

    // Lines reach the caller only while the run is going on: once it has ended, a late line
    // from the reader thread is dropped.
    std::mutex relayMutex;
    // The mutex, this flag and the reader are declared before the child because its line callback
    // refers to them; locals are destroyed in reverse order, so they outlive it.
    bool relaying = true;
    StreamJsonReader reader([&run](StreamEvent event) { run.onEvent(event); }, kMaxClaudeLineBytes);
    tessik::ChildProcessRequest request{
        .arguments = ClaudeCli::promptArguments(run.claudePath, run.prompt, run.kind),
        .environment = ClaudeCli::promptEnvironment(),
        .workingDirectory = folder,
        .onOutputLine =
            [&](std::string_view line) {
                std::lock_guard lock(relayMutex);
                if (relaying) reader.feedLine(line);
            },
        .mergeErrorIntoOutput = false,
        .maxLineBytes = kMaxClaudeLineBytes,
        .groupEndsWithParent = true,  // what the agent starts ends with us too
    };
    auto child = tessik::ChildProcess::start(std::move(request));
    if (!child) {
        run.launchError = child.error().message;
        return RunEnd::finished;
    }
    auto limit = run.kind == ClaudeCli::PromptRun::planning ? options_.limits.planning : options_.limits.fixing;
    auto end = waitOrEnd(**child, Clock::now() + limit, stopped_, options_.limits.killGrace);
    {
        // Taking the mutex also waits for a line that is being relayed right now. After this block
        // no event callback runs, so the caller can read what its callback wrote, such as the
        // answer in planFix.
        std::lock_guard lock(relayMutex);
        relaying = false;
    }
    // Has to be read before reset() gives up the child object.
    run.exitStatus = (*child)->exitStatus();
    child->reset();
    if (end == WaitEnd::stopped) return RunEnd::stopped;
    if (end == WaitEnd::timedOut) return RunEnd::timedOut;
    return RunEnd::finished;
}

std::vector<ProposedCommand> FixRunner::planFix(const std::string& claudePath, const std::string& issue,
                                                const FixOutput& onOutput) {
    // First local of the operation and so destroyed last: the runner counts as busy until
    // everything else here is gone.
    Activity activity(*this);
    auto sayLine = [this, &onOutput](const std::string& line) { say(onOutput, line); };
    std::optional<std::string> answer;
    ClaudeRun run{claudePath, FixPrompts::planning(issue, options_.linearMCPURL), ClaudeCli::PromptRun::planning,
                  [&](const StreamEvent& event) {
                      if (event.type == "assistant") {
                          for (const auto& block : event.blocks) {
                              if (block.kind == StreamBlock::Kind::text) {
                                  sayLine("[claude] " + tessik::firstCharacters(block.text, 200));
                              } else {
                                  sayLine("[tool] " + block.name);
                              }
                          }
                      } else if (event.type == "result") {
                          // An empty optional is copied too, so a last result event without text
                          // clears an earlier answer and the plan ends with "No response".
                          answer = event.result;  // a later answer replaces an earlier one
                      }
                  },
                  {},
                  {}};
    // Comes before the "[plan]" line, so a fix that is already stopped says nothing but the
    // stopped line.
    if (stopped_) {
        sayLine(kStoppedLine);
        return {};
    }
    sayLine("[plan] Asking Claude to analyze the issue...");
    auto end = runClaude(run);
    if (run.launchError) {
        sayLine("[error] Failed to launch: " + *run.launchError);
        return {};
    }
    if (end == RunEnd::stopped) {
        sayLine(kStoppedLine);
        return {};
    }
    if (end == RunEnd::timedOut) {
        sayLine("[error] Claude did not finish within " + seconds(options_.limits.planning) + " and was stopped");
        return {};
    }
    // The exit status plays no part in planning: an answer that arrived counts even when Claude
    // Code exited with 1. After a stop or a timeout an answer is dropped, as those cases have
    // returned above.
    if (!answer) {
        sayLine("[error] No response from Claude");
        return {};
    }
    // Passing sayLine puts the parser's warning into the transcript as well.
    return parseProposedCommands(*answer, sayLine);
}

bool FixRunner::runAutoApprove(const std::string& claudePath, const std::string& prompt, const FixOutput& onOutput) {
    Activity activity(*this);
    auto sayLine = [this, &onOutput](const std::string& line) { say(onOutput, line); };
    ClaudeRun run{claudePath, prompt, ClaudeCli::PromptRun::fixing,
                  [&](const StreamEvent& event) {
                      if (event.type == "assistant") {
                          for (const auto& block : event.blocks) {
                              if (block.kind == StreamBlock::Kind::text) {
                                  // Empty text is skipped here, while planFix relays it as a bare
                                  // "[claude] " line.
                                  if (!block.text.empty()) sayLine(block.text);
                              } else {
                                  // Tools that take no command, such as Read, get a line that ends
                                  // after the colon.
                                  auto command = block.input.find("command");
                                  std::string text = command != block.input.end() && command->is_string()
                                                         ? command->get<std::string>()
                                                         : std::string();
                                  sayLine("[tool] " + block.name + ": " + tessik::firstCharacters(text, 120));
                              }
                          }
                      } else if (event.type == "tool_result") {
                          // Only text content is relayed; a result holding an array gives no line.
                          // Without a tool name the line starts "[result] : ".
                          if (event.content && event.content->is_string())
                              sayLine("[result] " + event.toolName.value_or("") + ": " +
                                      tessik::firstCharacters(event.content->get<std::string>(), 200));
                      } else if (event.type == "result") {
                          if (event.result) sayLine("[done] " + tessik::firstCharacters(*event.result, 300));
                      }
                  },
                  {},
                  {}};
    if (stopped_) {
        sayLine(kStoppedLine);
        return false;
    }
    auto end = runClaude(run);
    if (run.launchError) {
        sayLine("[error] " + *run.launchError);
        return false;
    }
    if (end == RunEnd::stopped) {
        sayLine(kStoppedLine);
        return false;
    }
    if (end == RunEnd::timedOut) {
        sayLine("[error] Claude did not finish within " + seconds(options_.limits.fixing) + " and was stopped");
        return false;
    }
    // A nonzero status gives false without a line of its own.
    return run.exitStatus == 0;
}

bool FixRunner::executeCommands(const std::vector<ProposedCommand>& commands, const FixOutput& onOutput) {
    Activity activity(*this);
    auto sayLine = [this, &onOutput](const std::string& line) { say(onOutput, line); };
    // Pointers into the caller's vector, which has to stay unchanged until this returns. Counting
    // only approved records makes the numbering run 1/3 to 3/3 when three of five are approved.
    std::vector<const ProposedCommand*> approved;
    for (const auto& command : commands)
        if (command.approved) approved.push_back(&command);
    if (approved.empty()) {
        sayLine("[skip] No commands approved");
        return true;
    }
    const std::string total = std::to_string(approved.size());
    bool allSucceeded = true;
    for (std::size_t i = 0; i < approved.size(); ++i) {
        const ProposedCommand& record = *approved[i];
        // Leaves the loop instead of returning, so the stopped line is said in one place, after
        // the loop.
        if (stopped_) break;
        sayLine("[run " + std::to_string(i + 1) + "/" + total + "] " + record.command);

        // Fresh for each command, and declared before the child because the child's reader writes
        // into it.
        CommandOutput output;
        tessik::ChildProcessRequest request{
            .arguments = {"/bin/zsh", "-c", record.command},
            .environment = {{"PATH", SetupService::runnerSearchPath()}},
            .onOutputLine = [&output](std::string_view line) { output.addLine(line); },
            .mergeErrorIntoOutput = true,
            .maxLineBytes = kMaxCommandLineBytes,
            .groupEndsWithParent = true,  // an installer it starts ends with us too
        };
        // Stays false when the shell could not be started, which then reports as "[fail]" without
        // output.
        bool succeeded = false;
        if (auto child = tessik::ChildProcess::start(std::move(request))) {
            auto end = waitOrEnd(**child, Clock::now() + options_.limits.command, stopped_, options_.limits.killGrace);
            succeeded = end == WaitEnd::exited && (*child)->exitStatus() == 0;
            child->reset();  // the reader is done with `output`
            // An interrupted command gets neither "[ok]" nor "[fail]"; the stopped line below
            // stands for it.
            if (end == WaitEnd::stopped) break;
        }
        // Success takes status 0 and valid UTF-8 at both kept ends of the output. A command that
        // exits with 0 but prints other bytes goes to the failed branch and turns the overall
        // result false.
        if (succeeded && tessik::isValidUtf8(output.head()) && tessik::isValidUtf8(output.tail())) {
            auto text = tessik::trimmed(output.head());
            if (!text.empty()) sayLine("[output] " + tessik::firstCharacters(text, 300));
            sayLine("[ok] " + record.description);
        } else {
            // What a failed command printed is the best hint at why it failed.
            auto text = tessik::trimmed(output.tail());
            if (!text.empty() && tessik::isValidUtf8(text)) sayLine("[output] " + tessik::lastCharacters(text, 300));
            // A failure does not end the loop: the commands after it still run, and only the final
            // result remembers it.
            sayLine("[fail] " + record.command);
            allSucceeded = false;
        }
    }
    // Asked again because a cancel may arrive after the last command has finished; the fix then
    // ends as stopped even if every command succeeded.
    if (stopped_) {
        sayLine(kStoppedLine);
        return false;
    }
    sayLine(allSucceeded ? "[done] All commands succeeded" : "[done] Some commands failed");
    return allSucceeded;
}

std::vector<ProposedCommand> FixRunner::parseProposedCommands(std::string_view answer, const FixOutput& onOutput) {
    std::string text = tessik::trimmed(answer);
    auto array = arrayOfObjects(text);
    if (!array) {
        // Second try for an array wrapped in a code fence or in prose. With two arrays in the text
        // the slice runs from the first "[" to the last "]", takes in the words between them, does
        // not parse, and the answer gives no proposals.
        auto first = text.find('[');
        auto last = text.rfind(']');
        // The order check keeps the length from wrapping around: in "] oops [" first is 7 and last
        // is 0.
        if (first != std::string::npos && last != std::string::npos && first < last)
            array = arrayOfObjects(std::string_view(text).substr(first, last - first + 1));
    }
    if (!array) {
        // Said only when no array was found; a valid "[]" returns an empty list silently.
        if (onOutput) onOutput("[warn] Could not parse commands from Claude's response");
        return {};
    }
    std::vector<ProposedCommand> proposals;
    for (const Json& object : *array) {
        auto command = object.find("command");
        // An entry without a text command is passed over and the others are kept.
        if (command == object.end() || !command->is_string()) continue;
        auto description = object.find("description");
        ProposedCommand proposal;
        proposal.command = command->get<std::string>();
        // {"command":"npm -v"} gets the description "npm -v", so the "[ok]" line has something to
        // show.
        proposal.description = description != object.end() && description->is_string()
                                   ? description->get<std::string>()
                                   : proposal.command;
        proposals.push_back(std::move(proposal));
    }
    return proposals;
}

std::string FixRunner::buildFixAllPrompt(const std::vector<std::string>& issues, const std::string& linearMCPURL) {
    return FixPrompts::fixAll(issues, linearMCPURL);
}

}  // namespace varnel
