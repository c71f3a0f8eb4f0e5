/*
 * Gives captured network requests and log entries their JSON form, and derives a few display
 * values from a request. Success, the WebView test and the texts for duration and size are worked
 * out from the stored fields at each call and are not written to JSON, so they cannot drift from
 * the data. Durations are formatted with a small snprintf helper, and response sizes with
 * memoryByteCountText.
 */
#include "companion/models/NetworkRecords.h"

#include "companion/models/ByteCountText.h"

#include <cstdio>

namespace tessik::companion {

namespace {

// printf-style formatting of one number, as long as the text needs to be.
std::string formatNumber(const char* format, double value) {
    // With no buffer, snprintf only returns the length the text would have, without its
    // terminator.
    int size = std::snprintf(nullptr, 0, format, value);
    // A negative result means that formatting failed; the cast below would turn it into an
    // enormous size.
    if (size <= 0) return {};
    std::string text(static_cast<std::size_t>(size), '\0');
    // The extra one makes room for the terminator, which lands on the string's own closing null.
    // For "250ms" the size is 5 and the limit passed is 6; a limit of 5 would lose the last
    // letter.
    std::snprintf(text.data(), text.size() + 1, format, value);
    return text;
}

}  // namespace

bool TransferableNetworkRequest::isSuccess() const {
    // A request without a status, for example one that got no response, is not a success.
    // Redirects are not either: 299 passes and 304 does not.
    return statusCode && *statusCode >= 200 && *statusCode <= 299;
}

std::string TransferableNetworkRequest::durationText() const {
    // The duration is stored in seconds: 0.25 is shown as "250ms" and 1.5 as "1.5s".
    double milliseconds = duration * 1000;
    // A comparison with NaN is false, so a duration that is not a number takes the seconds form.
    if (milliseconds < 1000) return formatNumber("%.0fms", milliseconds);
    return formatNumber("%.1fs", duration);
}

std::string TransferableNetworkRequest::responseSizeText() const {
    // A missing body gives "0 B", while a body that is present but empty goes on to
    // memoryByteCountText and gives "Zero KB".
    if (!responseBody) return "0 B";
    return memoryByteCountText(static_cast<std::int64_t>(responseBody->size()));
}

// An absent source compares unequal to the text, so it needs no test of its own. The comparison is
// case-sensitive.
bool TransferableNetworkRequest::isWebView() const { return source == "WebView"; }

void TransferableNetworkRequest::toJson(json::ObjectWriter& writer) const {
    // Every key here has its counterpart in fromJson below; a field added to one must be added to
    // the other.
    writer.field("id", id)
        .field("timestamp", timestamp)
        .field("url", url)
        .field("host", host)
        .field("path", path)
        .field("method", method)
        .field("requestHeaders", requestHeaders)
        .field("requestBody", requestBody)
        .field("statusCode", statusCode)
        .field("responseHeaders", responseHeaders)
        .field("responseBody", responseBody)
        .field("duration", duration)
        .field("errorDescription", errorDescription)
        .field("mimeType", mimeType)
        .field("isMocked", isMocked)
        .field("isIntercepted", isIntercepted)
        .field("isEnvironmentRewritten", isEnvironmentRewritten)
        .field("originalURL", originalURL)
        .field("screenName", screenName)
        .field("source", source);
}

TransferableNetworkRequest TransferableNetworkRequest::fromJson(const json::ObjectReader& reader) {
    // A request that failed can leave out statusCode and responseBody, but responseHeaders and
    // duration are required all the same. originalURL is read independently of
    // isEnvironmentRewritten, so the flag alone does not promise that the earlier URL is there.
    return {
        .id = reader.required<Uuid>("id"),
        .timestamp = reader.required<Date>("timestamp"),
        .url = reader.required<std::string>("url"),
        .host = reader.required<std::string>("host"),
        .path = reader.required<std::string>("path"),
        .method = reader.required<std::string>("method"),
        .requestHeaders = reader.required<json::StringMap>("requestHeaders"),
        .requestBody = reader.optional<Bytes>("requestBody"),
        .statusCode = reader.optional<std::int64_t>("statusCode"),
        .responseHeaders = reader.required<json::StringMap>("responseHeaders"),
        .responseBody = reader.optional<Bytes>("responseBody"),
        .duration = reader.required<double>("duration"),
        .errorDescription = reader.optional<std::string>("errorDescription"),
        .mimeType = reader.optional<std::string>("mimeType"),
        .isMocked = reader.required<bool>("isMocked"),
        .isIntercepted = reader.required<bool>("isIntercepted"),
        .isEnvironmentRewritten = reader.required<bool>("isEnvironmentRewritten"),
        .originalURL = reader.optional<std::string>("originalURL"),
        .screenName = reader.optional<std::string>("screenName"),
        .source = reader.optional<std::string>("source"),
    };
}

void TransferableLogEntry::toJson(json::ObjectWriter& writer) const {
    writer.field("id", id)
        .field("timestamp", timestamp)
        .field("level", level)
        .field("category", category)
        .field("message", message)
        .field("file", file)
        .field("line", line)
        .field("screenName", screenName);
}

TransferableLogEntry TransferableLogEntry::fromJson(const json::ObjectReader& reader) {
    // Only screenName may be missing. The level is plain text and is not compared with a list of
    // known levels, so an unfamiliar one still decodes.
    return {
        .id = reader.required<Uuid>("id"),
        .timestamp = reader.required<Date>("timestamp"),
        .level = reader.required<std::string>("level"),
        .category = reader.required<std::string>("category"),
        .message = reader.required<std::string>("message"),
        .file = reader.required<std::string>("file"),
        .line = reader.required<std::uint64_t>("line"),
        .screenName = reader.optional<std::string>("screenName"),
    };
}

}  // namespace tessik::companion
