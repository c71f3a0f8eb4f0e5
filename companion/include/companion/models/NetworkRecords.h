#pragma once

// What the app-side peer captures: one finished HTTP exchange, one log line. Both ends
// carry the same two records; the display helpers are for the MCP server's side.

#include "common/JsonCoding.h"

#include <cstdint>
#include <optional>
#include <string>

namespace tessik::companion {

// One finished HTTP exchange, identified by `id`.
struct TransferableNetworkRequest {
    Uuid id;
    Date timestamp;
    std::string url;
    std::string host;
    std::string path;
    std::string method;
    json::StringMap requestHeaders;
    std::optional<Bytes> requestBody;
    std::optional<std::int64_t> statusCode;  // absent when there was no response
    json::StringMap responseHeaders;
    std::optional<Bytes> responseBody;
    double duration = 0;  // seconds
    std::optional<std::string> errorDescription;
    std::optional<std::string> mimeType;
    bool isMocked = false;
    bool isIntercepted = false;
    bool isEnvironmentRewritten = false;
    std::optional<std::string> originalURL;
    std::optional<std::string> screenName;
    std::optional<std::string> source;  // "URLSession" from the probe, "WebView" for web views

    // A status in 200...299.
    bool isSuccess() const;
    // "50ms" below one second (tested before rounding), "12.3s" from there on.
    std::string durationText() const;
    // "0 B" without a body, else the body's size in memory count style (see ByteCountText.h).
    std::string responseSizeText() const;
    // `source` is exactly "WebView".
    bool isWebView() const;

    void toJson(json::ObjectWriter& writer) const;
    static TransferableNetworkRequest fromJson(const json::ObjectReader& reader);
};

// One captured log line, identified by `id`.
struct TransferableLogEntry {
    Uuid id;
    Date timestamp;
    std::string level;  // the probe writes "DEBUG", "INFO", "WARN" or "ERROR"; readers take any text
    std::string category;
    std::string message;
    std::string file;
    std::uint64_t line = 0;
    std::optional<std::string> screenName;

    void toJson(json::ObjectWriter& writer) const;
    static TransferableLogEntry fromJson(const json::ObjectReader& reader);
};

}  // namespace tessik::companion
