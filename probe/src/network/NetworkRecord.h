#pragma once

// The record of one HTTP exchange the interceptor handled, made from the request, what
// came back and how it ended. Bodies are cut for the record only; the app gets them whole.

#include "common/Date.h"
#include "companion/models/NetworkRecords.h"
#include "simkit/net/HttpResponse.h"
#include "simkit/net/UrlError.h"
#include "simkit/net/UrlRequest.h"

#include <cstddef>
#include <optional>
#include <string>

namespace tessik::probe {

inline constexpr std::size_t kRecordedRequestBodyLimit = 65'536;
inline constexpr std::size_t kRecordedResponseBodyLimit = 4'096;
inline constexpr std::size_t kBodyStreamReadSize = 4'096;

// The request's body as it goes out: its bytes, or everything its stream yields (read once,
// in pieces; a stream that yields nothing gives no body).
std::optional<Bytes> requestBodyOf(const simkit::net::UrlRequest& request);

// How and when an exchange ended.
struct ExchangeOutcome {
    std::optional<simkit::net::HttpResponse> response;
    Bytes responseData;
    std::optional<simkit::net::UrlError> error;
    bool isMocked = false;
    bool isIntercepted = false;
    Date endedAt;
    double durationSeconds = 0;
};

// The record of `request` (the app's own, before any redirect), sent with `requestBody`.
companion::TransferableNetworkRequest networkRecord(const simkit::net::UrlRequest& request,
                                                   const std::optional<Bytes>& requestBody, const ExchangeOutcome& outcome,
                                                   std::optional<std::string> screenName);

}  // namespace tessik::probe
