#include "core/library/TessikDataFetch.h"

#include "core/mcp/MCPService.h"
#include "core/platform/AppPaths.h"
#include "common/Text.h"
#include "core/setup/SetupService.h"

#include "common/JsonCoding.h"
#include "common/Process.h"
#include "core/platform/ConsoleLine.h"

#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace varnel {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A checklist or flow listing of thousands of entries stays far below this.
constexpr std::size_t kMaxAnswerLineBytes = 16 * 1024 * 1024;
// How often the wait looks whether the child has ended without settling the answers (settled
// answers end the wait at once). A fetch can wait its whole limit on a server with no app to
// ask, so a frequent look would keep an idle window awake.
constexpr milliseconds kEndCheckInterval{250};

// The answer's id when it is an integral JSON number.
std::optional<std::int64_t> integralId(const tessik::json::Json& id) {
    if (id.is_number_integer()) return id.get<std::int64_t>();
    if (!id.is_number_float()) return std::nullopt;
    double value = id.get<double>();
    if (!std::isfinite(value) || std::trunc(value) != value || std::fabs(value) > 9.0e15) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// The text of the first content item of a tool answer; none for any other shape.
std::optional<std::string> answerText(const tessik::json::Json& message) {
    auto result = message.find("result");
    if (result == message.end() || !result->is_object()) return std::nullopt;
    auto content = result->find("content");
    if (content == result->end() || !content->is_array() || content->empty()) return std::nullopt;
    const auto& first = content->front();
    if (!first.is_object()) return std::nullopt;
    auto text = first.find("text");
    if (text == first.end() || !text->is_string()) return std::nullopt;
    return text->get<std::string>();
}

// What the reader thread and the waiting fetch share.
struct Answers {
    std::mutex mutex;
    std::condition_variable complete;
    TessikData data;
};

}  // namespace

void readTessikAnswerLine(std::string_view line, TessikData& data) {
    if (!tessik::isValidUtf8(line)) return;
    auto message = tessik::json::parse(line);
    if (!message || !message->is_object()) return;
    auto idField = message->find("id");
    if (idField == message->end()) return;
    auto id = integralId(*idField);
    if (!id || (*id != 2 && *id != 3)) return;
    auto text = answerText(*message);
    if (!text) return;
    // Its first line; a second may say why (a probe that serves as many clients as it may).
    if (*text == kTessikNotConnectedText || text->starts_with(std::string(kTessikNotConnectedText) + "\n")) {
        data.unavailable = *text;
        return;
    }
    if (*id == 2)
        data.flows = parseFlowsText(*text);
    else
        data.qaItems = parseQAText(*text);
}

std::filesystem::path tessikMCPForFetch() {
    auto stable = AppPaths::varnelDir() / "bin" / MCPService::kServerName;
    if (SetupService::isExecutableFile(stable)) return stable;
    return MCPService::tessikMCPPath();
}

TessikData fetchAllFromMCP(const TessikFetchOptions& options) {
    auto executable = options.executable.empty() ? tessikMCPForFetch() : options.executable;
    if (!SetupService::isExecutableFile(executable)) return {};

    auto answers = std::make_shared<Answers>();
    tessik::ChildProcessRequest request;
    request.arguments = {executable.string()};
    request.standardInput = std::string(kTessikDataRequest);
    request.maxLineBytes = kMaxAnswerLineBytes;
    request.onOutputLine = [answers](std::string_view line) {
        std::lock_guard lock(answers->mutex);
        readTessikAnswerLine(line, answers->data);
        if (answers->data.isSettled()) answers->complete.notify_all();
    };
    auto child = tessik::ChildProcess::start(std::move(request));
    if (!child) return {};

    auto deadline = Clock::now() + options.limit;
    bool ended = false;
    bool timedOut = false;
    while (true) {
        {
            std::unique_lock lock(answers->mutex);
            auto slice = std::min<Clock::time_point>(deadline, Clock::now() + kEndCheckInterval);
            if (answers->complete.wait_until(lock, slice, [&] { return answers->data.isSettled(); })) break;
        }
        if (!(*child)->isRunning()) {
            ended = true;
            break;
        }
        if (Clock::now() >= deadline) {
            timedOut = true;
            break;
        }
    }
    if (ended)
        (*child)->wait();  // hands over the lines still in the pipe
    else
        (*child)->terminate(options.endGrace);
    child->reset();  // the reader has stopped: nothing touches the answers any more
    if (answers->data.unavailable && !answers->data.isComplete())
        printLine(*options.console, "[Varnel] TessikMCP fetch ended: ", *answers->data.unavailable);
    else if (timedOut)
        printLine(*options.console, "[Varnel] \u26A0\uFE0F TessikMCP fetch timed out after ",
                  std::chrono::duration_cast<std::chrono::seconds>(options.limit).count(), "s");
    return std::move(answers->data);
}

}  // namespace varnel
