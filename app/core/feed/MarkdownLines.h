#pragma once

// The agent's final report, line by line, in the few Markdown forms reports use:
// headings, dividers, table lines and quotes; every other line is coloured by the verdict
// words it holds. The report is agent output, so styled lines carry only what
// `inlineMarkdownToSafeHtml` builds: escaped text with bold, italic and code, and links as
// their inert label. Nothing a report holds can load an image or open an address.

#include "core/model/DsColor.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnel::MarkdownLines {

enum class LineKind { blank, divider, heading, subheading, tableRow, quote, body };

struct Line {
    LineKind kind;
    // Plain text for headings and table rows; `inlineMarkdownToSafeHtml` output for quotes
    // and body lines; empty for blanks and dividers.
    std::string text;
    DsColorAt color{DsColor::textPrimary};
    bool operator==(const Line&) const = default;
};

// One line of the report, trimmed of spaces and tabs first; none for a table's
// separator line ("|---"), which is dropped.
std::optional<Line> renderLine(std::string_view line);
// The colour of a body line: PASS green, then FAIL or MISSING red, WARN amber.
DsColorAt colorForLine(std::string_view trimmedLine);
// Every line of `text` (split at line feeds, empty lines kept), separators dropped.
std::vector<Line> reportLines(std::string_view text);

// Escapes everything, then builds only bold (<b>), italic (<i>), code spans (<code>) and
// the label of links (their address is dropped).
std::string inlineMarkdownToSafeHtml(std::string_view text);

}  // namespace varnel::MarkdownLines
