/*
 * Cuts report text into lines, gives each a kind and colour, and renders inline markers as HTML.
 * Lines are split at newlines, trimmed, and sorted by how they start; body and quote lines then go
 * through the inline renderer, which escapes the text it writes. Headings and table rows keep
 * their text raw, so a view must look at the kind before treating a line's text as HTML.
 */
#include "core/feed/MarkdownLines.h"

#include "common/Text.h"

#include <algorithm>
#include <cctype>

namespace varnel::MarkdownLines {

namespace {

void appendEscaped(std::string& out, char c) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'': out += "&#39;"; break;
    default: out += c;
    }
}

// Runs without a character to escape are copied whole: report text is mostly plain.
void appendEscaped(std::string& out, std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        auto special = text.find_first_of("&<>\"'", start);
        // Without a further special character the length is far too large, and substr cuts it to
        // the end of the text.
        out.append(text.substr(start, special - start));
        if (special == std::string_view::npos) return;
        appendEscaped(out, text[special]);
        start = special + 1;
    }
}

// The cast is needed because isalnum is undefined for negative values, which bytes of non-ASCII
// letters are where char is signed.
bool isWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0;
}

bool isSpace(char c) {
    return c == ' ' || c == '\t';
}

// Emphasis inside emphasis inside a link label is as deep as reports go; deeper markers
// stay literal, which also bounds the work on hostile text.
constexpr int kMaxNesting = 4;

// One pass over `text` with a search per marker kind that, once it finds nothing, is not
// tried again, so unmatched markers cost linear time.
class InlineRenderer {
public:
    static constexpr std::string_view kMarkerStarts = "`*_[";

    InlineRenderer(std::string_view text, int depth) : text_(text), depth_(depth) {}

    // Each attempt returns the index after its closing marker, or none with nothing written. Code
    // goes first, so that markers inside it stay literal. Strong goes before emphasis: otherwise
    // "**a**" would become an italic "*a" and a stray star.
    void renderInto(std::string& out) {
        std::size_t i = 0;
        while (i < text_.size()) {
            // Plain text up to the next character that may start a marker goes out at once.
            auto marker = std::min(text_.find_first_of(kMarkerStarts, i), text_.size());
            appendEscaped(out, text_.substr(i, marker - i));
            i = marker;
            if (i == text_.size()) break;
            if (auto next = tryCode(i, out)) { i = *next; continue; }
            // Depths 0 to 3 may open a nested piece; at depth 4 code spans alone are still
            // recognised, as they never recurse.
            if (depth_ < kMaxNesting) {
                if (auto next = tryStrong(i, out)) { i = *next; continue; }
                if (auto next = tryEmphasis(i, out)) { i = *next; continue; }
                if (auto next = tryLink(i, out)) { i = *next; continue; }
            }
            // A marker that opened nothing is written as an ordinary character, which also moves
            // the loop forward.
            appendEscaped(out, text_[i]);
            ++i;
        }
    }

private:
    // The inner renderer starts with its own flags: a closing marker missing inside this piece may
    // still exist in the text around it.
    void nested(std::string_view inner, std::string& out) { InlineRenderer(inner, depth_ + 1).renderInto(out); }

    std::optional<std::size_t> tryCode(std::size_t i, std::string& out) {
        if (text_[i] != '`' || noCodeEnd_) return std::nullopt;
        auto end = text_.find('`', i + 1);
        if (end == std::string_view::npos) {
            // Later searches start further right and would fail too, so one miss settles it for
            // this text.
            noCodeEnd_ = true;
            return std::nullopt;
        }
        // An empty pair is not code: its first backtick goes out literally, and the second may
        // then open a span.
        if (end == i + 1) return std::nullopt;
        out += "<code>";
        appendEscaped(out, text_.substr(i + 1, end - i - 1));
        out += "</code>";
        return end + 1;
    }

    std::optional<std::size_t> tryStrong(std::size_t i, std::string& out) {
        // At the last character this is one character long and matches neither marker.
        auto marker = text_.substr(i, 2);
        bool stars = marker == "**";
        if (!stars && marker != "__") return std::nullopt;
        // A reference, so that the miss recorded below lands in the flag for this marker; stars
        // and underscores run out separately.
        bool& exhausted = stars ? noStrongStarEnd_ : noStrongUnderscoreEnd_;
        if (exhausted) return std::nullopt;
        auto end = text_.find(marker, i + 2);
        if (end == std::string_view::npos) {
            exhausted = true;
            return std::nullopt;
        }
        if (end == i + 2) return std::nullopt;
        out += "<b>";
        nested(text_.substr(i + 2, end - i - 2), out);
        out += "</b>";
        return end + 2;
    }

    // *x* anywhere, _x_ only between words (snake_case names stay as written); the
    // marker must hug the text it encloses.
    std::optional<std::size_t> tryEmphasis(std::size_t i, std::string& out) {
        char marker = text_[i];
        if (marker != '*' && marker != '_') return std::nullopt;
        bool underscore = marker == '_';
        bool& exhausted = underscore ? noEmphasisUnderscoreEnd_ : noEmphasisStarEnd_;
        if (exhausted || i + 1 >= text_.size() || isSpace(text_[i + 1])) return std::nullopt;
        if (underscore && i > 0 && isWordCharacter(text_[i - 1])) return std::nullopt;
        // Starting two further on keeps at least one character inside. Unfit closers are passed
        // over: "*a *b*" skips the star after the blank and encloses "a *b", and "_my_var_" closes
        // at its last underscore.
        for (auto end = text_.find(marker, i + 2); end != std::string_view::npos; end = text_.find(marker, end + 1)) {
            if (isSpace(text_[end - 1])) continue;
            if (underscore && end + 1 < text_.size() && isWordCharacter(text_[end + 1])) continue;
            out += "<i>";
            nested(text_.substr(i + 1, end - i - 1), out);
            out += "</i>";
            return end + 1;
        }
        // Whether a closer fits depends on its neighbours and not on the opener, so a scan that
        // found none here rules out every later opener of this marker too.
        exhausted = true;
        return std::nullopt;
    }

    // [label](address): the label alone, as text; the address never reaches the view.
    std::optional<std::size_t> tryLink(std::size_t i, std::string& out) {
        if (text_[i] != '[' || noLinkEnd_) return std::nullopt;
        auto middle = text_.find("](", i + 1);
        auto end = middle == std::string_view::npos ? middle : text_.find(')', middle + 2);
        if (end == std::string_view::npos) {
            // Holds for both misses: a later label could only find its "](" at the same place or
            // further on, with no ")" behind it either.
            noLinkEnd_ = true;
            return std::nullopt;
        }
        nested(text_.substr(i + 1, middle - i - 1), out);
        return end + 1;
    }

    std::string_view text_;
    int depth_;
    bool noCodeEnd_ = false;
    bool noStrongStarEnd_ = false;
    bool noStrongUnderscoreEnd_ = false;
    bool noEmphasisStarEnd_ = false;
    bool noEmphasisUnderscoreEnd_ = false;
    bool noLinkEnd_ = false;
};

bool contains(std::string_view text, std::string_view fragment) {
    return text.find(fragment) != std::string_view::npos;
}

}  // namespace

std::string inlineMarkdownToSafeHtml(std::string_view text) {
    std::string out;
    // An estimate that leaves an eighth extra for tags and escapes; the string still grows when
    // that is too little.
    out.reserve(text.size() + text.size() / 8);
    InlineRenderer(text, 0).renderInto(out);
    return out;
}

// Upper-case words count, and the first hit wins: "PASS after 1 FAIL" is green.
DsColorAt colorForLine(std::string_view line) {
    if (contains(line, "PASS") || line.starts_with("checkmark")) return {DsColor::neonGreen};
    if (contains(line, "FAIL") || contains(line, "MISSING")) return {DsColor::neonRed};
    if (contains(line, "WARN")) return {DsColor::neonAmber};
    return {DsColor::textPrimary, 0.85};
}

std::optional<Line> renderLine(std::string_view raw) {
    // Trimming comes first, so indented markers count. It also strips the blank the prefixes need:
    // a lone "> " becomes ">" and ends up as body text.
    auto line = tessik::trimmedSpacesAndTabs(raw);
    if (line.empty()) return Line{LineKind::blank, {}};
    if (line == "---") return Line{LineKind::divider, {}};
    if (line.starts_with("## ")) return Line{LineKind::heading, std::string(line.substr(3))};
    if (line.starts_with("### ")) return Line{LineKind::subheading, std::string(line.substr(4))};
    if (line.starts_with("| ")) return Line{LineKind::tableRow, std::string(line), {DsColor::textSecondary}};
    // The one case that yields no line at all; a blank line still yields one, which keeps the
    // spacing.
    if (line.starts_with("|---")) return std::nullopt;
    if (line.starts_with("> "))
        return Line{LineKind::quote, inlineMarkdownToSafeHtml(line.substr(2)), {DsColor::textSecondary}};
    return Line{LineKind::body, inlineMarkdownToSafeHtml(line), colorForLine(line)};
}

// Text after the last newline counts as a line even when empty: "a\n" gives a body and a blank
// line, and an empty text gives one blank line.
std::vector<Line> reportLines(std::string_view text) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (true) {
        auto end = text.find('\n', start);
        if (auto line = renderLine(text.substr(start, end == std::string_view::npos ? end : end - start)))
            lines.push_back(std::move(*line));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

}  // namespace varnel::MarkdownLines
