/*
 * Runs the Claude Code tool as a child process, either for a test run or for a follow-up question.
 * Both paths write the system prompt to a file, start the child through spawn, let reader
 * callbacks feed a stream mapper that emits items, wait for the exit, stop the reading and then
 * derive a closing item from status, mapper and standard error. A cancel can arrive on another
 * thread at any stage: the atomic cancelled_ is checked along the way, while mutex_ guards
 * process_, stopSent_ and sessionSetup_. The callbacks hold references to locals of the running
 * method, so reading must have ended before that method returns.
 */
#include "core/agent/AgentService.h"

#include "common/Characters.h"
#include "common/Text.h"
#include "core/agent/ClaudeLaunch.h"
#include "core/agent/ClaudeStreamMapper.h"
#include "core/agent/FollowUpStreamMapper.h"
#include "core/agent/prompts/SystemPrompt.h"
#include "core/platform/ConsoleLine.h"
#include "core/platform/PrivateFile.h"
#include "core/settings/SettingsTypes.h"

#include <condition_variable>
#include <iostream>
#include <thread>

namespace varnel {

namespace {

// Enough of standard error to classify and show; a tool that writes more is cut here.
constexpr std::size_t kMaxStandardErrorBytes = 1024 * 1024;

const char* boolText(bool value) { return value ? "true" : "false"; }

// Items come from the output reader, the long-run warning and the run itself; the caller
// gets them one at a time.
class SerialItems {
public:
    // Keeps a reference, not a copy, so the caller's callback must outlive this object.
    explicit SerialItems(const ItemCallback& onItem) : onItem_(onItem) {}
    void operator()(FeedItem item) {
        // Held while the callback runs. The mutex is not recursive, so a callback that emits
        // through the same object again would deadlock.
        std::lock_guard lock(mutex_);
        onItem_(std::move(item));
    }
    ItemCallback callback() {
        // Captures this, so whatever receives the callback must not use it after the SerialItems
        // is gone.
        return [this](FeedItem item) { (*this)(std::move(item)); };
    }

private:
    const ItemCallback& onItem_;
    std::mutex mutex_;
};

// The tool's standard error as the reader collects it, line by line.
class ErrorText {
public:
    void append(std::string_view line) {
        std::lock_guard lock(mutex_);
        // The limit is checked before the newline is added, so the text can end one byte over it.
        // With 1,048,570 bytes stored, a 100-byte line is cut to 6 bytes, the newline makes
        // 1,048,577, and later lines are dropped.
        if (text_.size() >= kMaxStandardErrorBytes) return;
        text_.append(line.substr(0, kMaxStandardErrorBytes - text_.size()));
        text_.push_back('\n');
    }
    // Trimmed; empty when nothing was written or it is not UTF-8.
    std::string text() const {
        std::lock_guard lock(mutex_);
        if (!tessik::isValidUtf8(text_)) return {};
        return tessik::trimmed(text_);
    }

private:
    mutable std::mutex mutex_;
    std::string text_;
};

// Wakes once after `minutes` unless its run has ended first; ends with the run.
class LongRunWarning {
public:
    LongRunWarning(int minutes, std::chrono::milliseconds minute, std::function<void()> fire) {
        // Zero or a negative number switches the warning off: no thread exists, and the destructor
        // returns at its joinable check.
        if (minutes < 1) return;
        thread_ = std::thread([this, wait = minute * minutes, fire = std::move(fire)] {
            std::unique_lock lock(mutex_);
            // Returns true once ended_ is set and false on timeout. The predicate also covers
            // spurious wake-ups and a run that ended before this thread began to wait.
            if (wake_.wait_for(lock, wait, [this] { return ended_; })) return;
            // Released before the call so that a slow fire does not hold the mutex the destructor
            // needs.
            lock.unlock();
            fire();
        });
    }
    ~LongRunWarning() {
        if (!thread_.joinable()) return;
        {
            std::lock_guard lock(mutex_);
            // Changed under the mutex, otherwise the notification could fall between the predicate
            // check and the sleep. It would be lost, and join would then last the full waiting
            // time.
            ended_ = true;
        }
        wake_.notify_all();
        // A fire already under way finishes here, so the references it captured stay valid while
        // it runs.
        thread_.join();
    }
    LongRunWarning(const LongRunWarning&) = delete;
    LongRunWarning& operator=(const LongRunWarning&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool ended_ = false;
    std::thread thread_;
};

// The exit status, or the number of the signal that ended the tool.
int statusOf(const tessik::ChildProcess& child) {
    // Exit codes and signal numbers share one range: a tool killed by SIGKILL gives 9, just as
    // exit code 9 would. With neither known the result is 1, so an unclear end never counts as
    // success.
    if (auto status = child.exitStatus()) return *status;
    return child.terminatingSignal().value_or(1);
}

// Waits, bounded, for the reader to reach the end of both streams, then stops it, so what
// the callbacks touch may go.
void finishReading(tessik::ChildProcess& child, std::chrono::milliseconds grace) {
    child.waitForStreams(grace);
    child.stopReading();
}

// ["a", "b"] as the follow-up trace prints an argument list.
std::string printedList(const std::vector<std::string>& items) {
    // Escapes keep an argument with line breaks on one trace line: a, newline, b is printed as
    // "a\nb". An empty list gives [].
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += ", ";
        text += '"';
        for (char c : items[i]) {
            switch (c) {
            case '"': text += "\\\""; break;
            case '\\': text += "\\\\"; break;
            case '\n': text += "\\n"; break;
            case '\r': text += "\\r"; break;
            case '\t': text += "\\t"; break;
            default: text += c;
            }
        }
        text += '"';
    }
    return text + "]";
}

}  // namespace

SessionConfig sessionConfigOf(const TestConfig& config, bool androidCLI) {
    // Absent optional values become empty strings, so the header has the same keys for each run.
    return {{"mode", std::string(title(config.mode))},
            {"model", std::string(displayName(config.model))},
            {"provider", std::string(rawValue(config.aiProvider))},
            {"devMode", config.devModeEnabled},
            {"bundleId", config.bundleIdentifier.value_or("")},
            {"projectPath", config.projectPath.value_or("")},
            {"maxTurns", config.maxTurns},
            {"androidCLI", androidCLI},
            {"tessikAvailable", config.tessikAvailable},
            {"anthropicAPIKey", config.anthropicAPIKey.value_or("")}};
}

std::string launchDetail(const TestConfig& config) {
    return "Mode: " + std::string(title(config.mode)) + " | Model: " + std::string(displayName(config.model));
}

std::string longRunWarning(int minutes) {
    return "Test has been running for " + std::to_string(minutes) +
           " minutes. You can stop it with the Stop button if it seems stuck.";
}

AgentService::AgentService(Services services) : services_(std::move(services)) {}

AgentService::~AgentService() = default;

// The copied pointer keeps the process object alive for the caller, whatever happens to process_
// later.
std::shared_ptr<tessik::ChildProcess> AgentService::process() const {
    std::lock_guard lock(mutex_);
    return process_;
}

std::optional<SessionSetup> AgentService::sessionSetup() const {
    std::lock_guard lock(mutex_);
    return sessionSetup_;
}

void AgentService::cancel() {
    // Set before the lock is taken. If it were set afterwards, a cancel could find no child, spawn
    // could then start one, and nothing would stop it.
    cancelled_ = true;
    std::shared_ptr<tessik::ChildProcess> child;
    {
        std::lock_guard lock(mutex_);
        // With no child yet the flag alone is enough, as spawn refuses later. stopSent_ keeps
        // repeated cancels from starting a second escalation against the same child.
        if (stopSent_ || !process_) return;
        stopSent_ = true;
        child = process_;
    }
    // Called after the lock is released, so process() and sessionSetup() do not wait for it.
    stopWithEscalation(std::move(child), services_.stopDelays);
}

// Under the lock, so a cancel either sees the child and stops it, or comes first and no
// child is started. Null when cancelled.
std::shared_ptr<tessik::ChildProcess> AgentService::spawn(tessik::ChildProcessRequest request) {
    std::lock_guard lock(mutex_);
    if (cancelled_) return nullptr;
    auto started = tessik::ChildProcess::start(std::move(request));
    if (!started) throw AgentError(AgentError::Kind::processLaunchFailed, started.error().message);
    process_ = std::move(*started);
    return process_;
}

// ---- A run ----

void AgentService::run(const TestConfig& config, const ItemCallback& onItem) {
    // A stop that came before the run began is kept.
    if (cancelled_) return;
    // Declared ahead of everything that uses its callback, so it is destroyed last. Preparation,
    // mapper, warning and this method all emit through it.
    SerialItems emit(onItem);
    auto preparation = services_.makePreparation(config, [this] { return cancelled_.load(); });
    auto prepared = UserPromptBuilder::prepareRun(config, *preparation, emit.callback(), services_.locators);
    // Preparing a device can take minutes; a stop meanwhile means no agent.
    if (cancelled_) return;

    // Goes by what the preparation reports about TessikMCP, not by the flag in config, which is
    // the one the session header records.
    auto systemPrompt = SystemPrompt::chooseSystemPrompt(config, prepared.tessikAvailable);
    auto& log = services_.sessionLogger;
    auto heal = services_.healRegistration();
    log.startSession(config.testPlan, sessionConfigOf(config, services_.locators.androidCLIPath().has_value()));
    // Into this run's log: before the start it would land in the previous run's, or nowhere.
    if (!heal.healthy) log.logError("TessikMCP registration heal failed", heal.message);
    log.logPrompt(systemPrompt, prepared.userPrompt, config.knowledgeBase.value_or(""));
    emit(FeedItem(FeedItemType::setup, "Launching claude CLI", launchDetail(config)));

    ErrorText errors;
    ClaudeStreamMapper mapper(emit.callback(), &log);
    // Stays in scope until run returns, so the file object outlives the child that was given its
    // path.
    ClaudeLaunch::PrivateTextFile systemPromptFile(services_.tmpDir, systemPrompt);
    // An empty path is the sign of a failed write. Stopping here keeps the tool from starting
    // without its instructions.
    if (systemPromptFile.path().empty())
        throw AgentError(AgentError::Kind::processLaunchFailed, "Could not write the system prompt");
    tessik::ChildProcessRequest request{
        .arguments = ClaudeLaunch::runArguments(config, prepared, systemPromptFile.path()),
        .environment = ClaudeLaunch::environment(config.anthropicAPIKey),
        .workingDirectory = ClaudeLaunch::workingFolder(config, services_.tmpDir),
        .onOutputLine = [this, &mapper, &log](std::string_view line) {
            // Lines that still arrive after a stop are dropped before they reach the mapper, so
            // they produce neither items nor log entries.
            if (cancelled_) return;
            log.holdWrites();
            mapper.mapLine(line);
        },
        .afterOutputRead = [&log] { log.flush(); },
        .onErrorLine = [&errors](std::string_view line) { errors.append(line); },
        .standardInput = prepared.userPrompt,
        .groupEndsWithParent = true,  // what the agent starts ends with us too
        .groupEndsWithChild = true,   // and with the run
    };
    {
        std::lock_guard lock(mutex_);
        // Stored before the child starts, so a caller that reacts to the first output item already
        // finds it. It holds the same prompt and tool lists as the launch, which a follow-up must
        // repeat.
        sessionSetup_ = SessionSetup{systemPrompt, prepared.disallowedTools, prepared.allowedTools};
    }
    auto child = spawn(std::move(request));
    // A stop arrived after the last check; the run ends with no closing item because no agent ever
    // started.
    if (!child) return;
    {
        int minutes = config.testTimeoutMinutes;
        // Lives only in this block: its destructor ends and joins the thread as soon as wait
        // returns, so no warning can follow the closing item. The isRunning check covers a timeout
        // that coincides with the exit.
        LongRunWarning warning(minutes, services_.minute, [this, &emit, &child, minutes] {
            if (!cancelled_ && child->isRunning())
                emit(FeedItem(FeedItemType::error, "Long-running test", longRunWarning(minutes)));
        });
        child->wait();
    }
    // Must come before the results are read: the mapper is used here without a lock, so its reader
    // has to be finished.
    finishReading(*child, services_.streamGrace);
    log.flush();  // what a reader stopped midway held

    auto standardError = errors.text();
    if (!standardError.empty()) emit(FeedItem(FeedItemType::error, "stderr", tessik::firstCharacters(standardError, 500)));
    // The classifier gets the whole standard error, although the feed item above shows only 500
    // characters. It may return nothing, and then no item closes the run.
    if (auto closing = runClosingItem(statusOf(*child), mapper.resultText(), cancelled_, standardError))
        emit(std::move(*closing));
}

// ---- A follow-up ----

void AgentService::followUpTrace(const std::string& message) const {
    appendTraceLine(services_.tmpDir / "varnel-followup.log", message);
}

void AgentService::runFollowUp(const Request& request, const ItemCallback& onItem) {
    SerialItems emit(onItem);
    auto trace = [this](const std::string& message) { followUpTrace(message); };
    trace("=== FOLLOW-UP START ===");
    trace("question: " + request.question);
    trace("sessionId: " + request.sessionId);
    trace("model: " + std::string(rawValue(request.model)));
    trace(std::string("cancelled: ") + boolText(cancelled_));

    // A path given in the request wins; the search runs only without one.
    auto claudePath = request.claudePath ? request.claudePath : services_.locators.findClaudeBinary();
    if (!claudePath) {
        trace("ERROR: Claude CLI not found");
        throw AgentError(AgentError::Kind::claudeNotFound);
    }
    trace("claudePath: " + *claudePath);

    // Empty when the request has no session setup, in which case followUpArguments gets an empty
    // path. Declared at this level so that it outlives the child.
    std::optional<ClaudeLaunch::PrivateTextFile> systemPromptFile;
    if (request.sessionSetup) {
        systemPromptFile.emplace(services_.tmpDir, request.sessionSetup->systemPrompt);
        if (systemPromptFile->path().empty())
            throw AgentError(AgentError::Kind::processLaunchFailed, "Could not write the system prompt");
    }
    auto arguments =
        ClaudeLaunch::followUpArguments(*claudePath, request, systemPromptFile ? systemPromptFile->path() : "");
    // Leaves out the first element, so the argument list must never be empty.
    trace("args: " + printedList({arguments.begin() + 1, arguments.end()}));
    std::filesystem::path folder;
    std::error_code error;
    // With the error_code overload a path that cannot be examined counts as missing instead of
    // throwing, and the scratch folder is used.
    if (request.projectPath && std::filesystem::exists(*request.projectPath, error)) {
        folder = *request.projectPath;
        trace("workingDir: " + folder.string());
    } else {
        folder = ClaudeLaunch::scratchFolder(services_.tmpDir);
        trace("workingDir: " + folder.string() + " (fallback)");
    }

    ErrorText errors;
    FollowUpStreamMapper mapper(emit.callback(), trace);
    // Touched only inside the output callback, so it needs neither lock nor atomic.
    bool stoppedReading = false;
    tessik::ChildProcessRequest childRequest{
        .arguments = std::move(arguments),
        .environment = ClaudeLaunch::environment(request.anthropicAPIKey),
        .workingDirectory = folder,
        .onOutputLine = [this, &mapper, &stoppedReading, trace](std::string_view line) {
            if (stoppedReading) return;
            if (cancelled_) {
                // The line that reveals the stop is counted but not mapped. Later ones return at
                // the check above, so the trace gets this entry once.
                mapper.countLine();
                trace("cancelled=true, breaking at line " + std::to_string(mapper.lineCount()));
                stoppedReading = true;
                return;
            }
            mapper.mapLine(line);
        },
        .onErrorLine = [&errors](std::string_view line) { errors.append(line); },
        .standardInput = request.question,
        .groupEndsWithParent = true,
        .groupEndsWithChild = true,
    };
    std::shared_ptr<tessik::ChildProcess> child;
    try {
        child = spawn(std::move(childRequest));
    } catch (const AgentError& launchError) {
        std::string line = std::string("ERROR: process launch failed: ") + launchError.what();
        trace(line);
        printLine(std::cout, line);
        // Rethrows the same exception, so the caller still sees its kind; the catch only adds the
        // trace and console line.
        throw;
    }
    if (!child) {
        trace("cancelled before launch");
        trace("=== FOLLOW-UP END ===");
        return;
    }
    trace("process launched, pid: " + std::to_string(child->pid()));
    trace("starting stdout read loop...");

    child->wait();
    finishReading(*child, services_.streamGrace);
    auto standardError = errors.text();
    if (!standardError.empty()) trace("stderr: " + tessik::firstCharacters(standardError, 500));
    trace("stdout loop ended. lineCount=" + std::to_string(mapper.lineCount()) +
          ", gotResponse=" + boolText(mapper.gotResponse()) + ", cancelled=" + boolText(cancelled_));
    int status = statusOf(*child);
    trace("process exited with code " + std::to_string(status));
    trace("stderrText: " + tessik::firstCharacters(standardError, 300));
    if (auto closing = followUpClosingItem(status, mapper.gotResponse(), cancelled_, standardError)) {
        // A closing item with status 0 means the tool ended normally without an answer. The detail
        // is traced before the emit, because the item is moved from there.
        if (status == 0)
            trace("emitting no-response error");
        else
            trace("emitting error: " + closing->detail().value_or(""));
        emit(std::move(*closing));
    }
    trace("=== FOLLOW-UP END ===");
}

}  // namespace varnel
