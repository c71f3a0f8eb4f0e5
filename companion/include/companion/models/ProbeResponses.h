#pragma once

// Payloads of the probe's replies. Frames and coordinates are whole points. Every
// inspection reply names the current `screen`; the input and web-console replies do not.

#include "common/JsonCoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessik::companion {

// One match of a find.
struct FoundElement {
    std::string label;
    std::string type;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t centerX = 0;
    std::int64_t centerY = 0;
    bool isButton = false;

    void toJson(json::ObjectWriter& writer) const;
    static FoundElement fromJson(const json::ObjectReader& reader);
};

// "response.findElement": the matches top to bottom; `query` echoes the command's text.
struct FindResponse {
    std::string screen;
    std::string query;
    std::vector<FoundElement> results;

    void toJson(json::ObjectWriter& writer) const;
    static FindResponse fromJson(const json::ObjectReader& reader);
};

// "response.screenText": one line per visible labelled element, top to bottom.
struct ScreenTextResponse {
    std::string screen;
    std::vector<std::string> lines;

    void toJson(json::ObjectWriter& writer) const;
    static ScreenTextResponse fromJson(const json::ObjectReader& reader);
};

// "response.screenHTML".
struct ScreenHTMLResponse {
    std::string screen;
    std::string html;
    std::int64_t elementCount = 0;

    void toJson(json::ObjectWriter& writer) const;
    static ScreenHTMLResponse fromJson(const json::ObjectReader& reader);
};

// "response.screenshot": the window as PNG, Base64 text kept as it came.
struct ScreenshotResponse {
    std::string screen;
    std::string base64PNG;

    void toJson(json::ObjectWriter& writer) const;
    static ScreenshotResponse fromJson(const json::ObjectReader& reader);
};

// One view of a snapshot, in window points.
struct SnapshotElement {
    std::optional<std::string> label;
    std::optional<std::string> identifier;
    std::string type;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool interactive = false;

    void toJson(json::ObjectWriter& writer) const;
    static SnapshotElement fromJson(const json::ObjectReader& reader);
};

// "response.snapshot": the views top to bottom.
struct SnapshotResponse {
    std::string screen;
    std::vector<SnapshotElement> elements;

    void toJson(json::ObjectWriter& writer) const;
    static SnapshotResponse fromJson(const json::ObjectReader& reader);
};

// "response.perfSnapshot". Memory in mebibytes. A value that is not finite (a frame rate
// of NaN) is written as 0, like every number the JSON writer gets, so the reply still goes out.
struct PerfSnapshotResponse {
    double fps = 0;
    double memoryMB = 0;
    double avgFPS = 0;
    double peakMemoryMB = 0;
    std::string screen;

    void toJson(json::ObjectWriter& writer) const;
    static PerfSnapshotResponse fromJson(const json::ObjectReader& reader);
};

// One accessibility finding; `severity` is "error" or "warning".
struct AuditIssue {
    std::string element;
    std::string issue;
    std::string severity;
    std::int64_t x = 0;
    std::int64_t y = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;

    void toJson(json::ObjectWriter& writer) const;
    static AuditIssue fromJson(const json::ObjectReader& reader);
};

// "response.accessibilityAudit".
struct AccessibilityAuditResponse {
    std::string screen;
    std::vector<AuditIssue> issues;
    std::int64_t issueCount = 0;

    void toJson(json::ObjectWriter& writer) const;
    static AccessibilityAuditResponse fromJson(const json::ObjectReader& reader);
};

// One web-console entry.
// NOTE: `timestamp` counts seconds from 1970, not from 2001 like the dates of the protocol.
struct ConsoleEntryResponse {
    double timestamp = 0;
    std::string level;
    std::string message;
    std::optional<std::string> url;

    void toJson(json::ObjectWriter& writer) const;
    static ConsoleEntryResponse fromJson(const json::ObjectReader& reader);
};

// "response.webViewConsole": the selected entries oldest first, and how many the whole
// buffer holds before filtering.
struct WebViewConsoleResponse {
    std::vector<ConsoleEntryResponse> entries;
    std::int64_t totalCount = 0;

    void toJson(json::ObjectWriter& writer) const;
    static WebViewConsoleResponse fromJson(const json::ObjectReader& reader);
};

// "response.tap", "response.swipe", "response.typeText": whether an input mechanism was
// applied, and what was done or why nothing was.
struct InputResult {
    bool success = false;
    std::string message;

    void toJson(json::ObjectWriter& writer) const;
    static InputResult fromJson(const json::ObjectReader& reader);
};

}  // namespace tessik::companion
