/*
 * Parses a transcript into a script and plays it back as if an agent were running. `run` and
 * `runFollowUp` record what they were given and share one playback routine, which waits, hands
 * over items and finally returns or throws. One mutex guards the counters, flags and recorded
 * inputs, and one condition variable wakes the playback on cancel or release and wakes whoever
 * waits for the start. The cancel count and flags are never reset, so a cancelled or released
 * runner stays that way for later runs.
 */
#include "core/agent/FakeRunner.h"

#include "common/Lines.h"
#include "common/JsonCoding.h"

#include <optional>

namespace varnel {

namespace {

constexpr std::size_t kMaxTranscriptBytes = 50'000'000;

// A missing key and an explicit null both count as absent. Another type throws, which
// `parseTranscript` turns into an error with the line number.
std::optional<std::string> optionalText(const tessik::json::Json& line, const char* key) {
    auto found = line.find(key);
    if (found == line.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) throw std::runtime_error(std::string("\"") + key + "\" is not text");
    return found->get<std::string>();
}

}  // namespace

tessik::Result<RunScript> parseTranscript(std::string_view text) {
    if (text.size() > kMaxTranscriptBytes) return tessik::Error{"too-large", "transcript is too large"};
    RunScript script;
    std::size_t number = 0;
    for (auto line : tessik::splitLines(text)) {
        // Blank lines are counted too, so the number in an error matches the line in the
        // transcript.
        ++number;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        auto fail = [&](const std::string& why) {
            return tessik::Error{"transcript", "line " + std::to_string(number) + ": " + why};
        };
        // Reached only by lines that are not blank, so blank lines may still follow the error
        // line.
        if (script.error) return fail("nothing may follow an error line");
        try {
            auto parsed = tessik::json::parse(line);
            if (!parsed) return fail(parsed.error().message);
            const auto& json = *parsed;
            if (!json.is_object()) return fail("not a JSON object");
            // Checked before the type: a line with an "error" text ends the script and its other
            // fields are ignored.
            if (auto error = optionalText(json, "error")) {
                script.error = std::make_exception_ptr(AgentRunnerError(AgentRunnerError::Kind::apiError, *error));
                continue;
            }
            auto typeText = optionalText(json, "type");
            auto type = typeText ? feedItemTypeNamed(*typeText) : std::nullopt;
            if (!type) return fail("unknown item type");
            std::chrono::milliseconds delay{0};
            if (auto found = json.find("delay_ms"); found != json.end()) {
                // The bounded reader keeps whole numbers signed.
                auto milliseconds = found->is_number_integer() ? found->get<std::int64_t>() : -1;
                if (milliseconds < 0 || milliseconds > 3'600'000)
                    return fail("\"delay_ms\" is not a whole number of milliseconds up to an hour");
                delay = std::chrono::milliseconds(milliseconds);
            }
            FeedItem item(*type, optionalText(json, "title").value_or(""), optionalText(json, "detail"),
                          optionalText(json, "image"));
            script.steps.push_back({delay, std::move(item)});
        } catch (const std::exception& error) {
            return fail(error.what());
        }
    }
    return script;
}

FakeRunner::FakeRunner(RunScript script) : script_(std::move(script)) {}

void FakeRunner::run(const TestConfig& config, const ItemCallback& onItem) {
    {
        std::lock_guard lock(mutex_);
        configs_.push_back(config);
    }
    play(onItem);
}

void FakeRunner::runFollowUp(const Request& request, const ItemCallback& onItem) {
    {
        std::lock_guard lock(mutex_);
        followUps_.push_back(request);
    }
    play(onItem);
}

void FakeRunner::play(const ItemCallback& onItem) {
    std::unique_lock lock(mutex_);
    started_ = true;
    wake_.notify_all();
    bool cancelled = false;
    for (const auto& step : script_.steps) {
        // The predicate is tested before waiting, so a cancel made before the start stops the
        // playback ahead of the first item, even with a zero delay.
        if (wake_.wait_for(lock, step.delay, [&] { return cancels_ > 0; })) {
            cancelled = true;
            break;
        }
        // The callback runs unlocked because it may call `cancel` or a getter, which take the same
        // mutex.
        lock.unlock();
        onItem(step.item);
        lock.lock();
    }
    // A cancel wakes this wait but does not satisfy it; only `release` does. A release made
    // earlier lets it pass at once.
    if (script_.holdUntilReleased) wake_.wait(lock, [&] { return released_; });
    // A cancel while held counts too: the observer closes whenever it is stopped.
    cancelled = cancelled || cancels_ > 0;
    if (cancelled && script_.closingItem) {
        lock.unlock();
        onItem(*script_.closingItem);
        lock.lock();
    }
    // Set after the last item and before the throw, so a run that ends with an error counts as
    // returned too.
    returned_ = true;
    if (!cancelled && script_.error) std::rethrow_exception(script_.error);
}

void FakeRunner::cancel() {
    std::lock_guard lock(mutex_);
    ++cancels_;
    wake_.notify_all();
}

void FakeRunner::release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    wake_.notify_all();
}

// Also true after the run has ended, since `started_` stays set; false means the timeout passed
// first.
bool FakeRunner::waitUntilStarted(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, timeout, [&] { return started_; });
}

std::size_t FakeRunner::cancelCount() const {
    std::lock_guard lock(mutex_);
    return cancels_;
}

bool FakeRunner::hasReturned() const {
    std::lock_guard lock(mutex_);
    return returned_;
}

std::vector<TestConfig> FakeRunner::configs() const {
    std::lock_guard lock(mutex_);
    return configs_;
}

std::vector<FollowUpService::Request> FakeRunner::followUpRequests() const {
    std::lock_guard lock(mutex_);
    return followUps_;
}

}  // namespace varnel
