/*
 * Passes usage signals to the analytics client and appends each one to a local file. Every signal
 * goes through `track`, which adds the app and system versions, sends it and then writes it; the
 * test signals only prepare its properties. `track` drops everything until `start` has run with
 * analytics enabled, and again after `stop`. A failure to open or write the file is not reported
 * to the caller.
 */
#include "core/backend/Analytics.h"

#include "core/backend/ServerService.h"

#include "common/Date.h"
#include "core/platform/AppPaths.h"
#include "core/platform/AtomicWriter.h"
#include "core/settings/UserSettings.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

namespace varnel {

namespace {

// Works on finished JSON text. A slash occurs there only inside strings, where `\/` means the same
// as `/`, so a/b becomes a\/b and still parses to the same value.
std::string withEscapedSlashes(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    for (char c : json) {
        if (c == '/') out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

}  // namespace

Analytics::Config Analytics::defaultConfig(std::string appId) {
    return {AppPaths::varnelDir() / "analytics.jsonl", std::move(appId), ServerService::buildVersion(), osVersionText()};
}

Analytics::Analytics(AnalyticsClient& client, Config config) : client_(client), config_(std::move(config)) {}

void Analytics::start(bool enabled) {
    if (started_) return;
    // Set before `enabled` is looked at, so a first call with false uses up the only start and a
    // later call with true does nothing.
    started_ = true;
    if (!enabled) return;
    client_.configure(config_.appId);
    client_.start();
    // Must come before the `track` below, which would otherwise drop "app.launched".
    initialized_ = true;
    track("app.launched");
}

void Analytics::track(const std::string& name, SignalProperties properties) {
    if (!initialized_) return;
    // `properties` is the function's own copy, so the caller's map stays as it was. These two keys
    // replace any the caller set under the same names.
    properties["app_version"] = config_.appVersion;
    properties["os_version"] = config_.osVersion;
    client_.send(name, properties);
    writeLocal(name, properties);
}

ScopedConnection stopAnalyticsOnOptOut(UserSettings& settings, Analytics& analytics) {
    return ScopedConnection(settings.changed, [&settings, &analytics](Setting which) {
        // The signal tells only which setting changed, so its new value is read from `settings`.
        if (which == Setting::analyticsEnabled && !settings.analyticsEnabled()) analytics.stop();
    });
}

void Analytics::trackTestStarted(const std::string& mode, const std::string& model, bool tessikAvailable) {
    track("test.started", {{"mode", mode}, {"model", model}, {"tessik_available", tessikAvailable ? "true" : "false"}});
}

void Analytics::trackTestCompleted(std::int64_t passed, std::int64_t total, std::int64_t durationSeconds) {
    track("test.completed", {{"passed", std::to_string(passed)},
                             {"total", std::to_string(total)},
                             {"duration_bucket", durationBucket(durationSeconds)},
                             {"result", passed == total ? "all_pass" : "has_failures"}});
}

// Each upper bound belongs to the next bucket: 59 seconds is "under_1min", 60 is "1_3min" and 600
// is "over_10min".
std::string Analytics::durationBucket(std::int64_t d) {
    if (d < 60) return "under_1min";
    if (d < 180) return "1_3min";
    if (d < 300) return "3_5min";
    if (d < 600) return "5_10min";
    return "over_10min";
}

void Analytics::writeLocal(const std::string& name, const SignalProperties& properties) {
    nlohmann::ordered_json line = {{"event", name},
                                   {"properties", properties},
                                   {"timestamp", tessik::Date::now().toIso8601()}};
    // An indent of -1 keeps the object on one line, and line breaks inside values are escaped, so
    // one signal is one line. Invalid UTF-8 is replaced; the default handler would throw.
    auto text = withEscapedSlashes(line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) + "\n";
    AppPaths::makeAppFolder(config_.mirrorFile.parent_path());
    // One append of the whole line; an existing file is only ever added to.
    int fd = ::open(config_.mirrorFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // O_NOFOLLOW makes the open fail when the file is a symbolic link. The signal then misses the
    // mirror, though the client already has it.
    if (fd < 0) return;
    std::string_view rest = text;
    // write may take only part of the text: if 50 of 120 bytes go out, the next round writes the
    // other 70. An error or a zero count gives up on the rest.
    while (!rest.empty()) {
        auto written = ::write(fd, rest.data(), rest.size());
        if (written <= 0) break;
        rest.remove_prefix(static_cast<std::size_t>(written));
    }
    ::close(fd);
}

// Returns the first PRETTY_NAME that isn't empty, without its quotes: PRETTY_NAME="Example 1"
// gives Example 1. An unreadable file or one with no such line gives "Linux".
std::string osVersionText(const std::filesystem::path& osRelease) {
    auto text = readWholeFile(osRelease, 64 * 1024);
    if (!text) return "Linux";
    std::string_view rest = text.value();
    while (!rest.empty()) {
        auto end = rest.find('\n');
        auto line = rest.substr(0, end);
        // The last line may lack a newline; emptying `rest` then ends the loop.
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        if (!line.starts_with("PRETTY_NAME=")) continue;
        line.remove_prefix(12);
        // Needs two characters, so that a lone quote isn't taken as both the opening and the
        // closing one.
        if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') && line.back() == line.front())
            line = line.substr(1, line.size() - 2);
        if (!line.empty()) return std::string(line);
    }
    return "Linux";
}

}  // namespace varnel
