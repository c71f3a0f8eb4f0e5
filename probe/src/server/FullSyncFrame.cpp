#include "server/FullSyncFrame.h"

#include "companion/CompanionMessage.h"
#include "companion/Frame.h"

#include <algorithm>
#include <string_view>

namespace tessik::probe {

using companion::CompanionMessage;
using companion::CompanionMessageType;
using companion::ProbeFullSyncPayload;
using companion::TransferableNetworkRequest;

namespace {

// What the payload writes before its first request: the requests are its first member.
constexpr std::string_view kRequestsOpening = R"({"httpRequests":[)";

TransferableNetworkRequest withoutBodies(TransferableNetworkRequest request) {
    request.requestBody.reset();
    request.responseBody.reset();
    return request;
}

// What payload text costs in the envelope, where the payload travels as Base64.
std::uint64_t envelopeCost(std::uint64_t payloadBytes) { return payloadBytes * 4 / 3 + 4; }

// A body is Base64 in the payload, and the payload Base64 again in the envelope.
std::uint64_t bodyCost(const std::optional<Bytes>& body) { return body ? envelopeCost(body->size() * 4 / 3 + 4) : 0; }

template <typename T>
std::uint64_t recordCost(const T& record) {
    auto text = json::encodeText(record);
    return text ? envelopeCost(text->size()) : 0;
}

}  // namespace

class FullSyncFrame::PayloadPieces {
public:
    PayloadPieces(const FullSyncSnapshot& snapshot, const Trim& trim) : snapshot_(snapshot), trim_(trim) {
        next_ = std::min(trim.droppedRequests, snapshot.httpRequests.size());
    }

    // Appends the next piece to `out`; false when there is none left.
    Result<bool> append(std::string& out) {
        if (!opened_) {
            opened_ = true;
            out += kRequestsOpening;
            return true;
        }
        const auto& requests = snapshot_.httpRequests;
        if (next_ < requests.size()) {
            std::size_t index = next_++;
            if (index > trim_.droppedRequests) out += ',';
            auto text = index < trim_.strippedRequests ? json::encodeText(withoutBodies(*requests[index]))
                                                       : json::encodeText(*requests[index]);
            if (!text) return text.error();
            out += *text;
            return true;
        }
        if (closed_) return false;
        closed_ = true;
        // Everything after the requests, as the whole record writes it.
        auto rest = snapshot_.rest;
        auto& logs = rest.logEntries;
        logs.erase(logs.begin(), logs.begin() + static_cast<std::ptrdiff_t>(std::min(trim_.droppedLogs, logs.size())));
        auto text = json::encodeText(rest);
        if (!text) return text.error();
        std::string_view tail(*text);
        if (!tail.starts_with(kRequestsOpening)) return Error{"encode", "the payload does not begin with its requests"};
        tail.remove_prefix(kRequestsOpening.size());
        out += tail;
        return true;
    }

private:
    const FullSyncSnapshot& snapshot_;
    Trim trim_;
    bool opened_ = false;
    std::size_t next_ = 0;
    bool closed_ = false;
};

class FullSyncFrame::EnvelopePieces {
public:
    EnvelopePieces(const FullSyncSnapshot& snapshot, const Trim& trim, Date timestamp) : payload_(snapshot, trim) {
        // The envelope around an empty payload gives what comes before and after it.
        auto empty = CompanionMessage{CompanionMessageType::syncFull, {}, timestamp, std::nullopt}.encode(companion::KindSet::Probe);
        constexpr std::string_view kPayload = R"("payload":")";
        auto at = empty ? empty->find(kPayload) : std::string::npos;
        if (at == std::string::npos) {
            failure_ = empty ? Error{"encode", "no payload in the envelope"} : empty.error();
            return;
        }
        before_ = empty->substr(0, at + kPayload.size());
        after_ = empty->substr(at + kPayload.size());
    }

    // Appends the next piece to `out`; false when there is none left.
    Result<bool> append(std::string& out) {
        if (failure_) return *failure_;
        if (!begun_) {
            begun_ = true;
            out += before_;
            return true;
        }
        if (ended_) return false;
        piece_.clear();
        auto more = payload_.append(piece_);
        if (!more) return more.error();
        if (*more) {
            addBase64(piece_, out);
        } else {
            ended_ = true;
            if (!carry_.empty()) appendBase64(carry_, out);
            out += after_;
        }
        return true;
    }

private:
    static void appendBase64(std::string_view bytes, std::string& out) {
        json::appendEscapingSolidus(out, base64Encode(bytes));
    }

    // Base64 of the pieces as one text: whole groups of three bytes go out, the rest waits.
    void addBase64(std::string_view bytes, std::string& out) {
        if (!carry_.empty()) {
            auto taken = std::min(bytes.size(), 3 - carry_.size());
            carry_.append(bytes.substr(0, taken));
            bytes.remove_prefix(taken);
            if (carry_.size() < 3) return;
            appendBase64(carry_, out);
            carry_.clear();
        }
        auto whole = bytes.size() / 3 * 3;
        appendBase64(bytes.substr(0, whole), out);
        carry_.assign(bytes.substr(whole));
    }

    PayloadPieces payload_;
    std::optional<Error> failure_;
    std::string before_;
    std::string after_;
    std::string piece_;
    std::string carry_;
    bool begun_ = false;
    bool ended_ = false;
};

FullSyncFrame::FullSyncFrame(FullSyncSnapshot snapshot, Date timestamp)
    : snapshot_(std::move(snapshot)), timestamp_(timestamp) {}

Result<FullSyncFrame> FullSyncFrame::make(FullSyncSnapshot snapshot, std::uint64_t maxEnvelopeSize, Date timestamp) {
    FullSyncFrame frame(std::move(snapshot), timestamp);
    auto fitted = frame.fit(maxEnvelopeSize);
    if (!fitted) return fitted.error();
    return frame;
}

Result<std::uint64_t> FullSyncFrame::measure(const Trim& trim) const {
    EnvelopePieces envelope(snapshot_, trim, timestamp_);
    std::string scratch;
    std::uint64_t size = 0;
    for (;;) {
        scratch.clear();
        auto more = envelope.append(scratch);
        if (!more) return more.error();
        if (!*more) return size;
        size += scratch.size();
    }
}

std::uint64_t FullSyncFrame::dropOldestBodies(std::uint64_t excess) {
    std::uint64_t saved = 0;
    const auto& requests = snapshot_.httpRequests;
    for (auto i = trim_.droppedRequests; i < requests.size() && saved < excess; ++i) {
        if (i >= trim_.strippedRequests) saved += bodyCost(requests[i]->requestBody) + bodyCost(requests[i]->responseBody);
        trim_.strippedRequests = std::max(trim_.strippedRequests, i + 1);
    }
    return saved;
}

Result<void> FullSyncFrame::fit(std::uint64_t maxEnvelopeSize) {
    const auto& requests = snapshot_.httpRequests;
    // Encoding is the expensive part, so when bodies alone would overflow the budget,
    // measure everything else once and drop bodies by estimate before the first full measure.
    std::uint64_t bodies = 0;
    for (const auto& request : requests) bodies += bodyCost(request->requestBody) + bodyCost(request->responseBody);
    if (bodies > maxEnvelopeSize / 2) {
        auto rest = measure(Trim{0, requests.size(), 0});
        if (!rest) return rest.error();
        if (*rest + bodies > maxEnvelopeSize) dropOldestBodies(*rest + bodies - maxEnvelopeSize);
    }

    for (;;) {
        auto size = measure(trim_);
        if (!size) return size.error();
        if (*size <= maxEnvelopeSize) {
            envelopeSize_ = *size;
            return {};
        }
        std::uint64_t excess = *size - maxEnvelopeSize;
        if (dropOldestBodies(excess) > 0) continue;
        // Every body is gone by now: drop the oldest records until their cost covers the excess.
        std::uint64_t saved = 0;
        if (trim_.droppedRequests < requests.size()) {
            while (trim_.droppedRequests < requests.size() && saved < excess)
                saved += recordCost(withoutBodies(*requests[trim_.droppedRequests++]));
        } else if (trim_.droppedLogs < snapshot_.rest.logEntries.size()) {
            const auto& logs = snapshot_.rest.logEntries;
            while (trim_.droppedLogs < logs.size() && saved < excess) saved += recordCost(logs[trim_.droppedLogs++]);
        } else {
            return Error{"too-large", "The full sync does not fit one frame"};
        }
    }
}

ProbeFullSyncPayload FullSyncFrame::payload() const {
    auto payload = snapshot_.rest;
    auto& logs = payload.logEntries;
    logs.erase(logs.begin(), logs.begin() + static_cast<std::ptrdiff_t>(std::min(trim_.droppedLogs, logs.size())));
    const auto& requests = snapshot_.httpRequests;
    for (auto i = trim_.droppedRequests; i < requests.size(); ++i)
        payload.httpRequests.push_back(i < trim_.strippedRequests ? withoutBodies(*requests[i]) : *requests[i]);
    return payload;
}

bool FullSyncFrame::writeNext(std::string& out, std::size_t atLeast) {
    auto start = out.size();
    if (!headerWritten_) {
        headerWritten_ = true;
        auto header = companion::frameHeader(static_cast<std::uint32_t>(envelopeSize_));
        out.append(header.begin(), header.end());
        writer_ = std::make_shared<EnvelopePieces>(snapshot_, trim_, timestamp_);
    }
    while (writer_ && out.size() - start < atLeast) {
        auto more = writer_->append(out);
        // The same pieces measured fine before, so a failure now cannot happen; the
        // frame would be short of its length, and the client would wait for the rest.
        if (!more || !*more) writer_.reset();
    }
    return out.size() > start;
}

}  // namespace tessik::probe
