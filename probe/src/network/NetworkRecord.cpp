/*
 * Collects a request's body and builds the record of a finished exchange. The two steps are
 * separate because a body stream is read only once: the caller takes the bytes from
 * requestBodyOf() first, keeps them, and passes them to networkRecord() when the outcome is
 * complete.
 */
#include "network/NetworkRecord.h"

#include <algorithm>

namespace tessik::probe {

using companion::TransferableNetworkRequest;

namespace {

// An absent body stays absent and an empty one stays empty. With a limit of 4,096, a body of
// 10,000 bytes gives its first 4,096 and one of 100 gives all 100.
std::optional<Bytes> firstBytes(const std::optional<Bytes>& body, std::size_t limit) {
    if (!body) return std::nullopt;
    return Bytes(body->begin(), body->begin() + static_cast<std::ptrdiff_t>(std::min(body->size(), limit)));
}

}  // namespace

std::optional<Bytes> requestBodyOf(const simkit::net::UrlRequest& request) {
    if (request.body()) return request.body();
    auto stream = request.bodyStream();
    if (!stream) return std::nullopt;
    Bytes collected;
    std::uint8_t buffer[kBodyStreamReadSize];
    stream->open();
    while (stream->hasBytesAvailable()) {
        auto read = stream->read(buffer, sizeof buffer);
        // Zero or a negative count ends the reading; bytes collected before it are kept.
        if (read <= 0) break;
        collected.insert(collected.end(), buffer, buffer + read);
    }
    stream->close();
    if (collected.empty()) return std::nullopt;
    return collected;
}

TransferableNetworkRequest networkRecord(const simkit::net::UrlRequest& request, const std::optional<Bytes>& requestBody,
                                         const ExchangeOutcome& outcome, std::optional<std::string> screenName) {
    TransferableNetworkRequest record;
    record.id = Uuid::random();
    // The time is that of the end, so the start is this minus the duration.
    record.timestamp = outcome.endedAt;
    if (const auto& url = request.url()) {
        record.url = url->absoluteString();
        record.host = url->host().value_or("unknown");
        record.path = url->path();
    } else {
        record.host = "unknown";
    }
    record.method = request.effectiveMethod();
    record.requestHeaders = request.headers().toMap();
    record.requestBody = firstBytes(requestBody, kRecordedRequestBodyLimit);
    // An exchange that failed without an answer leaves the status, response headers and MIME type
    // unset.
    if (outcome.response) {
        record.statusCode = outcome.response->statusCode();
        record.responseHeaders = outcome.response->headers().toMap();
        record.mimeType = outcome.response->mimeType();
    }
    // Unlike the request's body, empty response data is recorded as no body.
    if (!outcome.responseData.empty()) record.responseBody = firstBytes(outcome.responseData, kRecordedResponseBodyLimit);
    record.duration = outcome.durationSeconds;
    if (outcome.error) record.errorDescription = outcome.error->localizedDescription;
    record.isMocked = outcome.isMocked;
    record.isIntercepted = outcome.isIntercepted;
    record.screenName = std::move(screenName);
    record.source = "URLSession";
    return record;
}

}  // namespace tessik::probe
