/*
 * Converts the probe's answers to and from JSON: found elements, screen contents, performance
 * figures, audit issues, console entries and input results. The answers that hold lists
 * (FindResponse, SnapshotResponse, AccessibilityAuditResponse and WebViewConsoleResponse) rely on
 * the toJson and fromJson of their element records, so a change to an element changes the answer
 * around it. Nearly all members are required, and an answer that lacks one is refused as a whole.
 * Counts and centres travel as members of their own and are not checked against the data they
 * describe.
 */
#include "companion/models/ProbeResponses.h"

namespace tessik::companion {

void FoundElement::toJson(json::ObjectWriter& writer) const {
    writer.field("label", label)
        .field("type", type)
        .field("x", x)
        .field("y", y)
        .field("width", width)
        .field("height", height)
        .field("centerX", centerX)
        .field("centerY", centerY)
        .field("isButton", isButton);
}

// centerX and centerY are read as sent and not worked out from the frame. With x 10 and width 100
// the middle would be 60, but a different centerX in the JSON is kept without complaint, so a
// sender that moves the frame must update the centre too.
FoundElement FoundElement::fromJson(const json::ObjectReader& reader) {
    return {
        .label = reader.required<std::string>("label"),
        .type = reader.required<std::string>("type"),
        .x = reader.required<std::int64_t>("x"),
        .y = reader.required<std::int64_t>("y"),
        .width = reader.required<std::int64_t>("width"),
        .height = reader.required<std::int64_t>("height"),
        .centerX = reader.required<std::int64_t>("centerX"),
        .centerY = reader.required<std::int64_t>("centerY"),
        .isButton = reader.required<bool>("isButton"),
    };
}

void FindResponse::toJson(json::ObjectWriter& writer) const {
    writer.field("screen", screen).field("query", query).field("results", results);
}

// results must be present even when nothing was found, so a search without hits has to send an
// empty list and not leave the key out. One element that cannot be read fails the whole answer.
FindResponse FindResponse::fromJson(const json::ObjectReader& reader) {
    return {
        .screen = reader.required<std::string>("screen"),
        .query = reader.required<std::string>("query"),
        .results = reader.required<std::vector<FoundElement>>("results"),
    };
}

void ScreenTextResponse::toJson(json::ObjectWriter& writer) const { writer.field("screen", screen).field("lines", lines); }

ScreenTextResponse ScreenTextResponse::fromJson(const json::ObjectReader& reader) {
    return {
        .screen = reader.required<std::string>("screen"),
        .lines = reader.required<std::vector<std::string>>("lines"),
    };
}

void ScreenHTMLResponse::toJson(json::ObjectWriter& writer) const {
    writer.field("screen", screen).field("html", html).field("elementCount", elementCount);
}

// elementCount is a number of its own; it is not counted from html here.
ScreenHTMLResponse ScreenHTMLResponse::fromJson(const json::ObjectReader& reader) {
    return {
        .screen = reader.required<std::string>("screen"),
        .html = reader.required<std::string>("html"),
        .elementCount = reader.required<std::int64_t>("elementCount"),
    };
}

void ScreenshotResponse::toJson(json::ObjectWriter& writer) const {
    writer.field("screen", screen).field("base64PNG", base64PNG);
}

// The image stays Base64 text in a string and is not decoded here, so text that is no valid Base64
// only shows up when somebody turns it into an image.
ScreenshotResponse ScreenshotResponse::fromJson(const json::ObjectReader& reader) {
    return {
        .screen = reader.required<std::string>("screen"),
        .base64PNG = reader.required<std::string>("base64PNG"),
    };
}

void SnapshotElement::toJson(json::ObjectWriter& writer) const {
    writer.field("label", label)
        .field("identifier", identifier)
        .field("type", type)
        .field("x", x)
        .field("y", y)
        .field("width", width)
        .field("height", height)
        .field("interactive", interactive);
}

// Unlike FoundElement, an element here may have no label and no identifier, so code that searches
// by either must handle the empty case. type, the frame and interactive are still required.
SnapshotElement SnapshotElement::fromJson(const json::ObjectReader& reader) {
    return {
        .label = reader.optional<std::string>("label"),
        .identifier = reader.optional<std::string>("identifier"),
        .type = reader.required<std::string>("type"),
        .x = reader.required<std::int64_t>("x"),
        .y = reader.required<std::int64_t>("y"),
        .width = reader.required<std::int64_t>("width"),
        .height = reader.required<std::int64_t>("height"),
        .interactive = reader.required<bool>("interactive"),
    };
}

void SnapshotResponse::toJson(json::ObjectWriter& writer) const {
    writer.field("screen", screen).field("elements", elements);
}

SnapshotResponse SnapshotResponse::fromJson(const json::ObjectReader& reader) {
    return {
        .screen = reader.required<std::string>("screen"),
        .elements = reader.required<std::vector<SnapshotElement>>("elements"),
    };
}

void PerfSnapshotResponse::toJson(json::ObjectWriter& writer) const {
    writer.field("fps", fps)
        .field("memoryMB", memoryMB)
        .field("avgFPS", avgFPS)
        .field("peakMemoryMB", peakMemoryMB)
        .field("screen", screen);
}

// There is no way to say that a figure is not known: all four numbers are required, so a sender
// must put in some value even before it has measured anything.
PerfSnapshotResponse PerfSnapshotResponse::fromJson(const json::ObjectReader& reader) {
    return {
        .fps = reader.required<double>("fps"),
        .memoryMB = reader.required<double>("memoryMB"),
        .avgFPS = reader.required<double>("avgFPS"),
        .peakMemoryMB = reader.required<double>("peakMemoryMB"),
        .screen = reader.required<std::string>("screen"),
    };
}

void AuditIssue::toJson(json::ObjectWriter& writer) const {
    writer.field("element", element)
        .field("issue", issue)
        .field("severity", severity)
        .field("x", x)
        .field("y", y)
        .field("width", width)
        .field("height", height);
}

// severity is plain text and is not matched against a list of known levels, so an unknown word
// decodes too and has to be handled by whoever sorts or colours the issues.
AuditIssue AuditIssue::fromJson(const json::ObjectReader& reader) {
    return {
        .element = reader.required<std::string>("element"),
        .issue = reader.required<std::string>("issue"),
        .severity = reader.required<std::string>("severity"),
        .x = reader.required<std::int64_t>("x"),
        .y = reader.required<std::int64_t>("y"),
        .width = reader.required<std::int64_t>("width"),
        .height = reader.required<std::int64_t>("height"),
    };
}

void AccessibilityAuditResponse::toJson(json::ObjectWriter& writer) const {
    writer.field("screen", screen).field("issues", issues).field("issueCount", issueCount);
}

// issueCount is not compared with the length of issues. An answer with an empty list and a count
// of 3 decodes, so use issues.size() when walking the list.
AccessibilityAuditResponse AccessibilityAuditResponse::fromJson(const json::ObjectReader& reader) {
    return {
        .screen = reader.required<std::string>("screen"),
        .issues = reader.required<std::vector<AuditIssue>>("issues"),
        .issueCount = reader.required<std::int64_t>("issueCount"),
    };
}

void ConsoleEntryResponse::toJson(json::ObjectWriter& writer) const {
    writer.field("timestamp", timestamp).field("level", level).field("message", message).field("url", url);
}

// timestamp is a bare double here, not a Date as in the rule and WebSocket records, so it cannot
// be passed on as one without a conversion. Only url may be missing.
ConsoleEntryResponse ConsoleEntryResponse::fromJson(const json::ObjectReader& reader) {
    return {
        .timestamp = reader.required<double>("timestamp"),
        .level = reader.required<std::string>("level"),
        .message = reader.required<std::string>("message"),
        .url = reader.optional<std::string>("url"),
    };
}

void WebViewConsoleResponse::toJson(json::ObjectWriter& writer) const {
    writer.field("entries", entries).field("totalCount", totalCount);
}

// totalCount is independent of entries: 50 entries with a total of 200 are accepted as they are.
// Do not use it as an index bound for entries.
WebViewConsoleResponse WebViewConsoleResponse::fromJson(const json::ObjectReader& reader) {
    return {
        .entries = reader.required<std::vector<ConsoleEntryResponse>>("entries"),
        .totalCount = reader.required<std::int64_t>("totalCount"),
    };
}

void InputResult::toJson(json::ObjectWriter& writer) const { writer.field("success", success).field("message", message); }

// message is required for a success as well as for a failure, so a sender with nothing to say
// still has to write the key.
InputResult InputResult::fromJson(const json::ObjectReader& reader) {
    return {.success = reader.required<bool>("success"), .message = reader.required<std::string>("message")};
}

}  // namespace tessik::companion
