/*
 * Converts WebSocket connections and their frames to and from JSON. A connection carries its
 * frames inside itself, so encoding one writes its whole history, and a single frame that cannot
 * be read makes the connection fail to decode.
 */
#include "companion/models/WebSocketRecords.h"

namespace tessik::companion {

void TransferableWSFrame::toJson(json::ObjectWriter& writer) const {
    writer.field("id", id)
        .field("connectionId", connectionId)
        .field("timestamp", timestamp)
        .field("direction", direction)
        .field("frameType", frameType)
        .field("payload", payload)
        .field("payloadString", payloadString);
}

// payload and payloadString are both optional and are not checked against each other, so a frame
// may have either, both or none.
TransferableWSFrame TransferableWSFrame::fromJson(const json::ObjectReader& reader) {
    return {
        .id = reader.required<Uuid>("id"),
        .connectionId = reader.required<Uuid>("connectionId"),
        .timestamp = reader.required<Date>("timestamp"),
        .direction = reader.required<std::string>("direction"),
        .frameType = reader.required<std::string>("frameType"),
        .payload = reader.optional<Bytes>("payload"),
        .payloadString = reader.optional<std::string>("payloadString"),
    };
}

void TransferableWSConnection::toJson(json::ObjectWriter& writer) const {
    writer.field("id", id)
        .field("url", url)
        .field("host", host)
        .field("startTime", startTime)
        .field("status", status)
        .field("frames", frames)
        .field("closeCode", closeCode)
        .field("closeReason", closeReason);
}

// closeCode and closeReason may be missing, so a connection without a close can be described. The
// connectionId of each frame is not compared with the id read here; code that regroups frames must
// do that itself.
TransferableWSConnection TransferableWSConnection::fromJson(const json::ObjectReader& reader) {
    return {
        .id = reader.required<Uuid>("id"),
        .url = reader.required<std::string>("url"),
        .host = reader.required<std::string>("host"),
        .startTime = reader.required<Date>("startTime"),
        .status = reader.required<std::string>("status"),
        .frames = reader.required<std::vector<TransferableWSFrame>>("frames"),
        .closeCode = reader.optional<std::int64_t>("closeCode"),
        .closeReason = reader.optional<std::string>("closeReason"),
    };
}

}  // namespace tessik::companion
