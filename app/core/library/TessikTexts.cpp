/*
 * Turns the two tool answers into flow and checklist records, each in one forward pass over
 * trimmed lines. A header line opens a record, the lines after it fill that record, and the next
 * header or the end of the text moves it into the result through the local emit. Lines before the
 * first header belong to no record and are dropped. Both readers share the header and id helpers
 * but differ in what they accept as a header.
 */
#include "core/library/TessikTexts.h"

#include "common/Lines.h"
#include "common/Text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

namespace varnel {

namespace {

constexpr std::string_view kEmDashSeparator = " \u2014 ";
constexpr std::size_t kMinimumIdLength = 8;

// Calls `onLine` with every line of `text`, trimmed of spaces and tabs.
template <typename OnLine>
void forEachTrimmedLine(std::string_view text, OnLine onLine) {
    for (auto line : tessik::splitLines(text)) onLine(tessik::trimmedSpacesAndTabs(line));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// An id as the server writes it: hexadecimal digits and hyphens, at least eight.
bool isIdText(std::string_view text) {
    // The parameter is unsigned char because std::isxdigit is undefined for most negative values,
    // which a plain char can give for UTF-8 bytes.
    return text.size() >= kMinimumIdLength && std::all_of(text.begin(), text.end(), [](unsigned char c) {
               return std::isxdigit(c) || c == '-';
           });
}

// An id such as "0a1b2c3d" passes isIdText without being a whole UUID, so its record gets a
// different id on every parse.
tessik::Uuid idFrom(std::string_view text) { return tessik::Uuid::fromString(text).value_or(tessik::Uuid::random()); }

// The bracketed id of a header line and the text after it; none when the line holds no
// "[" followed by an id and "]".
struct Header {
    std::string_view id;
    std::string_view rest;
};
std::optional<Header> headerOf(std::string_view line) {
    auto open = line.find('[');
    auto close = line.find(']');
    // A "]" before the "[" must be refused here, since the length computed below would wrap
    // around.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
    auto id = line.substr(open + 1, close - open - 1);
    if (!isIdText(id)) return std::nullopt;
    return Header{id, line.substr(close + 1)};
}

// The number of the first "<digits> steps" in `text`; 0 without one or when it does not fit.
std::int64_t stepCountIn(std::string_view text) {
    // In "Plan 2 (12 steps)" the run "2" is followed by " (12", so the scan moves on and returns
    // 12.
    std::size_t i = 0;
    while (i < text.size()) {
        if (!isDigit(text[i])) {
            ++i;
            continue;
        }
        auto end = i;
        while (end < text.size() && isDigit(text[end])) ++end;
        if (text.substr(end).starts_with(" steps")) {
            std::int64_t count = 0;
            auto [_, error] = std::from_chars(text.data() + i, text.data() + end, count);
            return error == std::errc() ? count : 0;
        }
        i = end;
    }
    return 0;
}

// "<digits>." at the start.
bool isStepLine(std::string_view line) {
    std::size_t digits = 0;
    while (digits < line.size() && isDigit(line[digits])) ++digits;
    return digits > 0 && digits < line.size() && line[digits] == '.';
}

std::vector<std::string_view> splitAt(std::string_view text, std::string_view separator) {
    // Holds at least one part on return, even for empty text, which lets parseQAText call front()
    // unchecked. The separator must not be empty, or the search would never advance.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + separator.size();
    }
}

}  // namespace

std::vector<TessikFlowRef> parseFlowsText(std::string_view text) {
    std::vector<TessikFlowRef> flows;
    std::optional<TessikFlowRef> open;
    std::vector<std::string_view> steps;
    auto emit = [&] {
        if (!open) return;
        for (auto step : steps) {
            if (!open->steps.empty()) open->steps += '\n';
            open->steps += step;
        }
        flows.push_back(std::move(*open));
        open.reset();
        steps.clear();
    };
    forEachTrimmedLine(text, [&](std::string_view line) {
        if (line.starts_with('[')) {
            if (auto header = headerOf(line)) {
                emit();
                auto rest = tessik::trimmed(header->rest);
                auto name = tessik::trimmed(std::string_view(rest).substr(0, rest.find('(')));
                // From "[0a1b2c3d] Log in (4 steps)" come the name "Log in" and the count 4. The
                // count is the header's own and is not compared with the step lines collected.
                open = TessikFlowRef{idFrom(header->id), std::move(name), "", stepCountIn(rest), ""};
                return;
            }
        }
        if (!open) return;
        if (line.starts_with("Description:")) {
            open->description = tessik::trimmed(line.substr(12));
        } else if (isStepLine(line)) {
            steps.push_back(line);
        }
    });
    emit();
    return flows;
}

std::vector<TessikQAItem> parseQAText(std::string_view text) {
    std::vector<TessikQAItem> items;
    std::optional<TessikQAItem> open;
    auto emit = [&] {
        if (open) items.push_back(std::move(*open));
        open.reset();
    };
    forEachTrimmedLine(text, [&](std::string_view line) {
        auto header = headerOf(line);
        // Lines arrive trimmed, so an id with no text after its bracket has no "] " and opens no
        // item.
        if (header && line.find("] ") != std::string_view::npos) {
            emit();
            auto rest = tessik::trimmed(header->rest);
            auto parts = splitAt(rest, kEmDashSeparator);
            // The last part is the status and the first the title: "Log in — PASS" gives "PASS",
            // and a header without the separator gives "PENDING".
            auto status = parts.size() >= 2 ? tessik::trimmed(parts.back()) : std::string("PENDING");
            open = TessikQAItem{idFrom(header->id), tessik::trimmed(parts.front()), "", "NORMAL", {}, std::move(status)};
            return;
        }
        if (!open) return;
        if (line.starts_with("Notes:")) {
            open->notes = tessik::trimmed(line.substr(6));
        } else if (line.starts_with("Endpoints:")) {
            // Read in place into a list sized once: a line of millions of parts costs no
            // list of pieces beside it and no regrowth.
            auto list = line.substr(10);
            open->endpoints.clear();
            open->endpoints.reserve(static_cast<std::size_t>(std::count(list.begin(), list.end(), ',')) + 1);
            for (std::size_t start = 0;;) {
                auto comma = list.find(',', start);
                open->endpoints.push_back(tessik::trimmed(list.substr(start, comma == std::string_view::npos ? comma : comma - start)));
                if (comma == std::string_view::npos) break;
                start = comma + 1;
            }
        } else if (line.find("HIGH") != std::string_view::npos) {
            // Reached only by lines that are neither notes nor endpoints, so "Notes: HIGH risk"
            // leaves the priority alone.
            open->priority = "HIGH";
        }
    });
    // No header follows the last item, so it is stored here.
    emit();
    return items;
}

}  // namespace varnel
