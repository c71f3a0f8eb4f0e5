/*
 * Turns the JSON file kept by the Android capture script into plain-text reports and PASS/FAIL
 * answers. A report reads the whole file again, takes the request or log array from it, filters
 * it, cuts it to the newest entries and formats what is left with "?", 0 or empty text for missing
 * fields. Nothing is kept between calls, so two reports in a row may describe different captures.
 * Problems such as a missing file come back as ordinary text, not as errors.
 */
#include "bridges/AndroidCapture.h"

#include "CaptureFile.h"
#include "common/AndroidSdk.h"
#include "common/Characters.h"
#include "common/Lines.h"
#include "common/Paths.h"
#include "common/Text.h"

#include <fmt/format.h>

#include <algorithm>

namespace tessik::bridges {
namespace {

using capture::Json;

constexpr std::int64_t kFreshnessMs = 30'000;
constexpr std::size_t kUrlCharacters = 70;
constexpr std::size_t kMessageCharacters = 100;
constexpr std::size_t kRequestBodyCharacters = 2'000;
constexpr std::size_t kResponseBodyCharacters = 3'000;

// Adds "..." only when something was cut, so the result can be three characters longer than the
// limit: 71 characters with a limit of 70 give 70 plus the dots.
std::string shortened(std::string_view text, std::size_t characters) {
    auto prefix = firstCharacters(text, characters);
    return prefix.size() < text.size() ? prefix + "..." : prefix;
}

// The last `limit` of `items`, in their order; none for a limit of zero or less.
std::vector<Json> lastOf(std::vector<Json> items, std::int64_t limit) {
    // Must come before the cast below, which would turn a negative limit into a huge count and
    // keep everything.
    if (limit <= 0) return {};
    auto keep = static_cast<std::size_t>(limit);
    // The size check keeps the end iterator from moving before begin(). With 5 items and a limit
    // of 2, the first 3 are erased.
    if (items.size() > keep) items.erase(items.begin(), items.end() - static_cast<std::ptrdiff_t>(keep));
    return items;
}

// Writes nothing, not even the heading, when the map is missing or empty. The heading starts with
// a line break to set the section off with a blank line.
void appendSection(std::vector<std::string>& lines, const Json& request, const char* key, const char* heading) {
    auto headers = capture::textMap(request, key);
    if (!headers || headers->empty()) return;
    lines.push_back(fmt::format("\n{}:", heading));
    for (const auto& [name, value] : *headers) lines.push_back(fmt::format("  {}: {}", name, value));
}

void appendBody(std::vector<std::string>& lines, const Json& request, const char* key, const char* heading,
                std::size_t characters) {
    auto body = capture::text(request, key);
    if (!body || body->empty()) return;
    lines.push_back(fmt::format("\n{}:", heading));
    // Unlike shortened(), this leaves no mark where a long body was cut.
    lines.push_back("  " + firstCharacters(*body, characters));
}

// A missing status or duration is shown as 0, so 0 in the report can also mean that the value was
// not captured.
std::string formatRequestDetail(const Json& request) {
    std::vector<std::string> lines{
        "URL: " + capture::text(request, "url").value_or("?"),
        "Method: " + capture::text(request, "method").value_or("?"),
        fmt::format("Status: {}", capture::integer(request, "statusCode").value_or(0)),
        fmt::format("Duration: {}ms", capture::integer(request, "duration").value_or(0)),
    };
    appendSection(lines, request, "requestHeaders", "Request Headers");
    appendBody(lines, request, "requestBody", "Request Body", kRequestBodyCharacters);
    appendSection(lines, request, "responseHeaders", "Response Headers");
    appendBody(lines, request, "responseBody", "Response Body", kResponseBodyCharacters);
    return joinLines(lines);
}

// A missing array counts as 0, which lets status() report on a file that has no requests or logs
// yet.
std::size_t countOf(const std::optional<std::vector<Json>>& items) { return items ? items->size() : 0; }

// Missing text is treated as empty, so it contains only an empty part. A request without a URL
// therefore fails any non-empty filter. The search is case-sensitive.
bool contains(const std::optional<std::string>& text, std::string_view part) {
    return text.value_or("").find(part) != std::string::npos;
}

}  // namespace

AndroidCaptureSettings AndroidCaptureSettings::fromEnvironment() {
    auto sdk = AndroidSdkPlaces::fromEnvironment();
    // Only the three places are set here; the waits and intervals keep the defaults given in the
    // struct.
    return {.homeDirectory = sdk.home, .androidHome = sdk.androidHome, .searchPath = sdk.searchPath};
}

AndroidCapture::AndroidCapture(CommandRunner& runner, const Clock& clock, AndroidCaptureSettings settings)
    : runner_(runner), clock_(clock), settings_(std::move(settings)) {}

std::filesystem::path AndroidCapture::capturePath() const {
    return settings_.homeDirectory.string() + "/.varnel/android-capture.json";
}

std::filesystem::path AndroidCapture::commandsPath() const {
    return settings_.homeDirectory.string() + "/.varnel/android-commands.json";
}

std::filesystem::path AndroidCapture::adbPath() const {
    return androidSdkTool({settings_.homeDirectory, settings_.androidHome, settings_.searchPath}, "platform-tools/adb");
}

bool AndroidCapture::isActive() const {
    auto file = capture::readObject(capturePath());
    if (!file) return false;
    auto connected = capture::boolean(*file, "connected");
    if (!connected) return false;
    auto timestamp = capture::integer(*file, "timestamp");
    if (!timestamp) return *connected;
    // Milliseconds since the epoch, to match the unit of kFreshnessMs; the timestamp in the file
    // must use the same unit.
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now().time_since_epoch()).count();
    // A timestamp so far off that the age does not fit 64 bits is not fresh.
    std::int64_t age = 0;
    if (__builtin_sub_overflow(static_cast<std::int64_t>(now), *timestamp, &age)) return false;
    // The limit itself is excluded: an age of 29,999 ms is active, 30,000 ms is not.
    return *connected && age < kFreshnessMs;
}

// Goes by the connected flag alone and does not look at the timestamp, which isActive() also
// weighs.
std::string AndroidCapture::status() const {
    auto file = capture::readObject(capturePath());
    if (!file || !capture::boolean(*file, "connected").value_or(false))
        return "Android bridge: NOT CONNECTED\nRun: python3 tessik-bridge.py <package> --serial <serial>";
    return joinLines({
        "Android bridge: CONNECTED",
        "Package: " + capture::text(*file, "package").value_or("?"),
        fmt::format("Network requests: {}", countOf(capture::objectArray(*file, "httpRequests"))),
        fmt::format("Log entries: {}", countOf(capture::objectArray(*file, "logEntries"))),
    });
}

std::string AndroidCapture::networkLogs(std::int64_t limit, const std::optional<std::string>& urlFilter) const {
    auto file = capture::readObject(capturePath());
    auto requests = file ? capture::objectArray(*file, "httpRequests") : std::nullopt;
    // Only a missing file or array ends here; an empty array goes on and is answered with "No
    // network requests captured."
    if (!requests) return "No Android capture data available. Ensure tessik-bridge.py is running.";

    std::vector<Json> selected;
    for (const auto& request : *requests) {
        if (!urlFilter || urlFilter->empty() || contains(capture::text(request, "url"), *urlFilter))
            selected.push_back(request);
    }
    // The limit is applied after the filter, so it counts matching requests rather than requests
    // looked at.
    auto shown = lastOf(std::move(selected), limit);
    if (shown.empty()) return "No network requests captured.";

    // The total counts all captured requests, not just the matching ones: with 10 captured, 4
    // matching and a limit of 3, the heading says "3 of 10 total".
    std::vector<std::string> lines{fmt::format("Android Network Logs ({} of {} total):", shown.size(), requests->size())};
    for (const auto& request : shown) {
        lines.push_back(fmt::format("  {} {} → {} ({}ms)", capture::text(request, "method").value_or("?"),
                                    shortened(capture::text(request, "url").value_or("?"), kUrlCharacters),
                                    capture::integer(request, "statusCode").value_or(0),
                                    capture::integer(request, "duration").value_or(0)));
    }
    return joinLines(lines);
}

std::string AndroidCapture::requestDetail(const std::string& id) const {
    auto file = capture::readObject(capturePath());
    auto requests = file ? capture::objectArray(*file, "httpRequests") : std::nullopt;
    if (!requests) return "No capture data.";

    // The exact id is tried over the whole list first, so a URL that happens to contain the text
    // cannot hide the request with that id. A request without an id never equals the argument.
    auto byId = std::find_if(requests->begin(), requests->end(),
                             [&](const Json& request) { return capture::text(request, "id") == id; });
    if (byId != requests->end()) return formatRequestDetail(*byId);
    // Searches from the back, so of several matching URLs the one latest in the file wins.
    auto byUrl = std::find_if(requests->rbegin(), requests->rend(),
                              [&](const Json& request) { return contains(capture::text(request, "url"), id); });
    if (byUrl != requests->rend()) return formatRequestDetail(*byUrl);
    return "Request not found: " + id;
}

std::string AndroidCapture::appLogs(std::int64_t limit, const std::optional<std::string>& level) const {
    auto file = capture::readObject(capturePath());
    auto entries = file ? capture::objectArray(*file, "logEntries") : std::nullopt;
    if (!entries) return "No Android capture data available.";

    std::vector<Json> selected;
    for (const auto& entry : *entries) {
        // The level must match exactly, including case. An entry without a level is listed only
        // when no level is asked for.
        if (!level || level->empty() || capture::text(entry, "level").value_or("") == *level) selected.push_back(entry);
    }
    auto shown = lastOf(std::move(selected), limit);
    // Also the answer when entries exist but none has the level, or when the limit is zero or
    // less.
    if (shown.empty()) return "No log entries captured.";

    std::vector<std::string> lines{fmt::format("Android App Logs ({} of {} total):", shown.size(), entries->size())};
    for (const auto& entry : shown) {
        lines.push_back(fmt::format("  [{}] {}: {}", capture::text(entry, "level").value_or("?"),
                                    capture::text(entry, "tag").value_or("?"),
                                    shortened(capture::text(entry, "message").value_or(""), kMessageCharacters)));
    }
    return joinLines(lines);
}

std::string AndroidCapture::assertRequest(const std::string& urlPattern, const std::optional<std::string>& method) const {
    auto file = capture::readObject(capturePath());
    // An empty object is treated like a missing file, so both give "No capture data" rather than a
    // failed match.
    auto requests = (file && !file->empty()) ? capture::objectArray(*file, "httpRequests") : std::nullopt;
    if (!requests) return "FAIL: No capture data.";

    std::size_t matches = 0;
    // Points into `requests`, which must stay alive and unchanged until the answer is formatted.
    const Json* last = nullptr;
    for (const auto& request : *requests) {
        bool urlMatches = contains(capture::text(request, "url"), urlPattern);
        // A request without a method passes when no method or "*" is asked for, but fails against
        // a named one such as "GET". The method ignores case, while the URL part above does not.
        bool methodMatches = !method || *method == "*" ||
                             tessik::asciiEqualIgnoringCase(capture::text(request, "method").value_or(""), *method);
        if (urlMatches && methodMatches) {
            ++matches;
            // Overwritten on each match, so it ends at the latest match in file order, whose
            // method and status the PASS line reports.
            last = &request;
        }
    }
    if (!last) {
        std::string methodPart = method ? "(" + *method + ")" : "";
        return fmt::format("FAIL: No request matching '{}' {} found.", urlPattern, methodPart);
    }
    return fmt::format("PASS: Found {} request(s) matching '{}'. Last: {} → {}", matches, urlPattern,
                       capture::text(*last, "method").value_or("?"), capture::integer(*last, "statusCode").value_or(0));
}

}  // namespace tessik::bridges
