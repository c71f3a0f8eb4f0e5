// The record of one HTTP exchange as the probe makes and sends it, from what a server (or
// the app) chose: the input is a URL line, the request's header lines, a blank line, a
// status line and the response's header lines, a blank line, then the body of both. The
// record is stored and sent as an event; one that is encoded decodes to itself, but for
// header texts that are not UTF-8.

#include "network/NetworkRecord.h"
#include "state/ProbeState.h"

#include "common/JsonCoding.h"
#include "companion/CompanionMessage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace tessik;

namespace {

// The next line of `rest` (without its line feed), taken off it.
std::string_view takeLine(std::string_view& rest) {
    auto end = rest.find('\n');
    auto line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return line;
}

simkit::net::HeaderFields headersFrom(std::string_view& rest) {
    simkit::net::HeaderFields headers;
    for (auto line = takeLine(rest); !line.empty(); line = takeLine(rest)) {
        auto colon = line.find(':');
        headers.add(line.substr(0, colon), colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1));
    }
    return headers;
}

// Whether `text` goes into an event as it is: the event is JSON, which carries text that is
// not UTF-8 (a server's header bytes) with replacement characters.
bool sentAsIs(const std::string& text) {
    try {
        (void)json::Json(text).dump();
        return true;
    } catch (const json::Json::exception&) {
        return false;
    }
}

bool sentAsIs(const json::StringMap& fields) {
    return std::all_of(fields.begin(), fields.end(),
                       [](const auto& field) { return sentAsIs(field.first) && sentAsIs(field.second); });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto* state = new probe::ProbeState;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    auto url = simkit::net::Url::parse(takeLine(rest)).value_or(*simkit::net::Url::parse("https://shop.example/api"));
    simkit::net::UrlRequest request(url);
    request.setMethod(std::string(takeLine(rest)));
    request.setHeaders(headersFrom(rest));
    int status = 0;
    for (char c : takeLine(rest).substr(0, 4)) status = status * 10 + (c >= '0' && c <= '9' ? c - '0' : 0);
    auto responseHeaders = headersFrom(rest);
    Bytes body(rest.begin(), rest.end());

    probe::ExchangeOutcome outcome;
    outcome.response = simkit::net::HttpResponse::create(url, status, "HTTP/1.1", responseHeaders);
    outcome.responseData = body;
    outcome.endedAt = Date::now();
    outcome.durationSeconds = 0.25;
    auto record = probe::networkRecord(request, body, outcome, std::string("CartScreen"));
    if (record.requestBody && record.requestBody->size() > probe::kRecordedRequestBodyLimit) std::abort();
    if (record.responseBody && record.responseBody->size() > probe::kRecordedResponseBodyLimit) std::abort();
    state->addRequest(record);
    auto message = companion::CompanionMessage::make(companion::CompanionMessageType::eventHttpRequest, record);
    if (message) {
        auto decoded = message->decodePayload<companion::TransferableNetworkRequest>();
        if (!decoded || decoded->url != record.url) std::abort();
        if (sentAsIs(record.responseHeaders) && decoded->responseHeaders != record.responseHeaders) std::abort();
    }
    return 0;
}
