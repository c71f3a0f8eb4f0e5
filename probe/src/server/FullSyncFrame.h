#pragma once

// The "sync.full" frame of a snapshot, written out piece by piece: the very bytes that the
// envelope of the whole payload would make, without ever holding the payload, its JSON or
// its envelope whole. A full store used to be copied, encoded and wrapped before the first
// byte left, which made a new client wait and briefly doubled the app's memory.
//
// The frame's length comes first, so the payload is encoded twice: once to measure it
// (keeping nothing) and once to write it. When it does not fit, it is trimmed first: bodies
// of the oldest requests go, then (only when that is not enough) the oldest requests and
// log lines themselves.

#include "server/ProbeSyncBuilder.h"

#include "common/Date.h"
#include "common/Result.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tessik::probe {

class FullSyncFrame {
public:
    // The frame of `snapshot` stamped `timestamp`, trimmed to at most `maxEnvelopeSize`
    // bytes of envelope; fails when even no requests and no log lines do not fit.
    static Result<FullSyncFrame> make(FullSyncSnapshot snapshot, std::uint64_t maxEnvelopeSize, Date timestamp);

    // The envelope's length (the frame's body, without its 4-byte header).
    std::uint64_t envelopeSize() const { return envelopeSize_; }
    Date timestamp() const { return timestamp_; }
    // The payload as trimmed, whole: for checks, not for sending.
    companion::ProbeFullSyncPayload payload() const;

    // Appends the next bytes of the frame (the header first) to `out`: at least `atLeast`
    // of them unless the frame ends first. False once the whole frame was written.
    bool writeNext(std::string& out, std::size_t atLeast);

    struct Trim {
        std::size_t droppedRequests = 0;
        // Requests (counted from the oldest stored) that go without bodies.
        std::size_t strippedRequests = 0;
        std::size_t droppedLogs = 0;
    };

private:
    FullSyncFrame(FullSyncSnapshot snapshot, Date timestamp);

    // The payload's JSON text, one piece at a time.
    class PayloadPieces;
    // The envelope text made from those pieces (Base64 with every solidus escaped).
    class EnvelopePieces;

    Result<std::uint64_t> measure(const Trim& trim) const;
    Result<void> fit(std::uint64_t maxEnvelopeSize);
    std::uint64_t dropOldestBodies(std::uint64_t excess);

    FullSyncSnapshot snapshot_;
    Date timestamp_;
    Trim trim_;
    std::uint64_t envelopeSize_ = 0;
    // The writing in progress.
    std::shared_ptr<EnvelopePieces> writer_;
    bool headerWritten_ = false;
};

}  // namespace tessik::probe
