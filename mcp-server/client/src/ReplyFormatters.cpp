/*
 * Turns each kind of probe reply into the text that is shown for it. Every formatter hands its
 * payload to formatAs, which decodes it into the matching record and runs the formatter's lambda
 * on it, or answers with a fixed failure text. The lambda builds the lines and also decides
 * whether the reply's screen travels along, which is what makes it the current one. Nothing is
 * kept between calls, so the formatters can be called in any order.
 */
#include "ReplyFormatters.h"

#include "common/Characters.h"
#include "companion/models/ProbeResponses.h"
#include "common/JsonCoding.h"

#include <fmt/format.h>

#include <cmath>
#include <ctime>
#include <vector>

namespace tessik::client {

using namespace tessik::companion;

namespace {

constexpr std::size_t kConsoleMessageCharacters = 300;
constexpr std::size_t kConsoleUrlCharacters = 60;

// Newlines go between lines and not after the last one, so a single line comes out unchanged.
std::string joinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines[i];
    }
    return text;
}

// Decodes the payload as `Record` and formats it, or answers `failure`.
template <typename Record, typename Format>
FormattedReply formatAs(std::string_view payload, std::string_view failure, Format format) {
    auto record = json::decodeText<Record>(payload);
    // A failed decode carries neither screen nor image, so it leaves the current screen alone. The
    // decoder's own error is dropped in favour of the fixed text.
    if (!record) return {std::string(failure), std::nullopt, std::nullopt};
    return format(*record);
}

std::string frameText(std::int64_t x, std::int64_t y, std::int64_t width, std::int64_t height) {
    return fmt::format("at ({},{}) {}x{}", x, y, width, height);
}

// "HH:mm:ss.SSS" in the local time zone, of seconds since 1970.
std::string localClockTime(double unixSeconds) {
    // Rounding down keeps the fraction at zero or above even before 1970: -0.25 gives whole -1 and
    // 750 milliseconds.
    double whole = std::floor(unixSeconds);
    auto milliseconds = static_cast<int>(std::lround((unixSeconds - whole) * 1000));
    auto seconds = static_cast<std::time_t>(whole);
    // The fraction can round up to a full second: 1.9996 gives whole 1 and 1000 milliseconds,
    // which becomes second 2 with 000. Without the carry the text would show four digits after the
    // point.
    if (milliseconds == 1000) {
        milliseconds = 0;
        ++seconds;
    }
    std::tm local{};
    // localtime_r fills our own struct, where plain localtime would use one shared by all threads.
    localtime_r(&seconds, &local);
    return fmt::format("{:02}:{:02}:{:02}.{:03}", local.tm_hour, local.tm_min, local.tm_sec, milliseconds);
}

// Changes ASCII letters only, so the result does not depend on the locale and the bytes of other
// UTF-8 characters stay whole.
std::string upperCased(std::string text) {
    for (auto& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

FormattedReply formatSnapshotResponse(std::string_view payload) {
    return formatAs<SnapshotResponse>(payload, "Failed to decode snapshot", [](const SnapshotResponse& reply) {
        std::vector<std::string> lines{"Screen: " + reply.screen, fmt::format("Elements ({}):", reply.elements.size())};
        for (const auto& element : reply.elements) {
            // A label wins over the identifier even when it is empty, and with neither the name is
            // empty. The literal at the end makes the whole expression a temporary string, which
            // the reference keeps alive for this iteration.
            const std::string& name = element.label ? *element.label : element.identifier ? *element.identifier : "";
            lines.push_back(fmt::format("  {} \"{}\" {}{}", element.type, name,
                                        frameText(element.x, element.y, element.width, element.height),
                                        element.interactive ? " [tappable]" : ""));
        }
        // A snapshot's screen does not become the current one.
        return FormattedReply{joinLines(lines), std::nullopt, std::nullopt};
    });
}

FormattedReply formatScreenshotResponse(std::string_view payload) {
    return formatAs<ScreenshotResponse>(payload, "Screenshot decode failed", [](const ScreenshotResponse& reply) {
        // The size is that of the Base64 text, about a third more than the image: a PNG of 3000
        // bytes is reported as 4000.
        return FormattedReply{
            fmt::format("Screen: {}\nScreenshot captured ({} bytes base64)", reply.screen, reply.base64PNG.size()),
            reply.screen, reply.base64PNG};
    });
}

FormattedReply formatFindResponse(std::string_view payload) {
    return formatAs<FindResponse>(payload, "Find decode failed", [](const FindResponse& reply) {
        std::vector<std::string> lines{"Screen: " + reply.screen};
        // With no match the query is still echoed, so the reader can see what was searched for.
        if (reply.results.empty()) {
            lines.push_back(fmt::format("No elements found matching \"{}\"", reply.query));
        } else {
            lines.push_back(fmt::format("Found {} match(es) for \"{}\":", reply.results.size(), reply.query));
            for (const auto& found : reply.results)
                lines.push_back(fmt::format("  {} \"{}\" {} center=({},{}){}", found.type, found.label,
                                            frameText(found.x, found.y, found.width, found.height), found.centerX,
                                            found.centerY, found.isButton ? " [BUTTON]" : ""));
        }
        return FormattedReply{joinLines(lines), reply.screen, std::nullopt};
    });
}

FormattedReply formatScreenTextResponse(std::string_view payload) {
    return formatAs<ScreenTextResponse>(payload, "Screen text decode failed", [](const ScreenTextResponse& reply) {
        std::vector<std::string> lines{"Screen: " + reply.screen,
                                       fmt::format("Visible text ({} items):", reply.lines.size())};
        for (const auto& line : reply.lines) lines.push_back("  " + line);
        return FormattedReply{joinLines(lines), reply.screen, std::nullopt};
    });
}

FormattedReply formatPerfSnapshotResponse(std::string_view payload) {
    return formatAs<PerfSnapshotResponse>(payload, "Perf snapshot decode failed", [](const PerfSnapshotResponse& reply) {
        // Figures are rounded to one decimal, so 59.96 FPS reads as 60.0.
        return FormattedReply{fmt::format("Screen: {}\nCurrent FPS: {:.1f}\nAverage FPS: {:.1f}\nMemory: {:.1f} MB\n"
                                          "Peak Memory: {:.1f} MB",
                                          reply.screen, reply.fps, reply.avgFPS, reply.memoryMB, reply.peakMemoryMB),
                              reply.screen, std::nullopt};
    });
}

FormattedReply formatAccessibilityAuditResponse(std::string_view payload) {
    return formatAs<AccessibilityAuditResponse>(
        payload, "Accessibility audit decode failed", [](const AccessibilityAuditResponse& reply) {
            std::vector<std::string> lines{"Screen: " + reply.screen};
            if (reply.issues.empty()) {
                lines.push_back("Accessibility Audit: PASS — No issues found");
                return FormattedReply{joinLines(lines), reply.screen, std::nullopt};
            }
            std::size_t errors = 0;
            std::size_t warnings = 0;
            for (const auto& issue : reply.issues) {
                // Each comparison adds 1 or 0. An issue with some third severity adds to neither
                // count.
                errors += issue.severity == "error";
                warnings += issue.severity == "warning";
            }
            // The total is the number the probe states, while the two counts come from the issues
            // listed here, so they need not add up to it.
            lines.push_back(fmt::format("Accessibility Audit: {} issue(s) — {} error(s), {} warning(s)",
                                        reply.issueCount, errors, warnings));
            // Any severity other than "error" is shown as a warning, though only "warning" counts as one.
            for (const auto& issue : reply.issues)
                lines.push_back(fmt::format("  [{}] {}: {} {}", issue.severity == "error" ? "ERROR" : "WARN",
                                            issue.element, issue.issue,
                                            frameText(issue.x, issue.y, issue.width, issue.height)));
            return FormattedReply{joinLines(lines), reply.screen, std::nullopt};
        });
}

FormattedReply formatWebViewConsoleResponse(std::string_view payload) {
    return formatAs<WebViewConsoleResponse>(
        payload, "WebView console decode failed", [](const WebViewConsoleResponse& reply) {
            if (reply.entries.empty())
                return FormattedReply{"No WebView console entries captured.\n"
                                      "Note: Console capture requires WKWebView instances in the app.",
                                      std::nullopt, std::nullopt};
            // The first number counts the entries in this reply, the second is the total the probe
            // reports.
            std::vector<std::string> lines{
                fmt::format("WebView Console ({} of {} entries):", reply.entries.size(), reply.totalCount)};
            for (const auto& entry : reply.entries) {
                std::string line = fmt::format("  [{}] [{}] {}", localClockTime(entry.timestamp),
                                               upperCased(entry.level),
                                               firstCharacters(entry.message, kConsoleMessageCharacters));
                // A URL is cut at the front and a message at the end: the last 60 characters of a
                // long URL hold the file name, which tells more than the scheme and host.
                if (entry.url) line += fmt::format(" ({})", lastCharacters(*entry.url, kConsoleUrlCharacters));
                lines.push_back(std::move(line));
            }
            return FormattedReply{joinLines(lines), std::nullopt, std::nullopt};
        });
}

FormattedReply formatInputResponse(std::string_view payload) {
    return formatAs<InputResult>(payload, "Input response decode failed", [](const InputResult& reply) {
        // The probe's message is kept for a failure too; the prefix is what tells the two outcomes
        // apart.
        return FormattedReply{(reply.success ? "OK: " : "FAILED: ") + reply.message, std::nullopt, std::nullopt};
    });
}

FormattedReply formatScreenHTMLResponse(std::string_view payload) {
    return formatAs<ScreenHTMLResponse>(payload, "Screen HTML decode failed", [](const ScreenHTMLResponse& reply) {
        return FormattedReply{reply.html, reply.screen, std::nullopt};
    });
}

}  // namespace tessik::client
