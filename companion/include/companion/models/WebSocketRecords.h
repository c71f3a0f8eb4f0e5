#pragma once

// WebSocket traffic as an app-side peer reports it. A connection always carries its
// frames; a connection whose `id` is already held replaces the held one, frames and all.

#include "common/JsonCoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessik::companion {

// One frame, identified by `id`; `connectionId` names its connection.
struct TransferableWSFrame {
    Uuid id;
    Uuid connectionId;
    Date timestamp;
    std::string direction;  // "Sent" for a frame the app sent; any other text reads as received
    std::string frameType;
    std::optional<Bytes> payload;
    std::optional<std::string> payloadString;

    bool isSent() const { return direction == "Sent"; }

    void toJson(json::ObjectWriter& writer) const;
    static TransferableWSFrame fromJson(const json::ObjectReader& reader);
};

// One connection with the frames seen on it so far, oldest first.
struct TransferableWSConnection {
    Uuid id;
    std::string url;
    std::string host;
    Date startTime;
    std::string status;
    std::vector<TransferableWSFrame> frames;
    std::optional<std::int64_t> closeCode;
    std::optional<std::string> closeReason;

    void toJson(json::ObjectWriter& writer) const;
    static TransferableWSConnection fromJson(const json::ObjectReader& reader);
};

}  // namespace tessik::companion
