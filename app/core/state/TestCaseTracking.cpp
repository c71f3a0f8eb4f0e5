#include "core/state/TestCaseTracking.h"

#include "core/model/AgentOutputProtocol.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace varnel {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isWordCharacter(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isHorizontalSpace(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string_view trimHorizontal(std::string_view text) {
    while (!text.empty() && isHorizontalSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isHorizontalSpace(text.back())) text.remove_suffix(1);
    return text;
}

bool containsWord(std::string_view line, std::string_view word) {
    for (auto at = line.find(word); at != std::string_view::npos; at = line.find(word, at + 1)) {
        bool startsWord = at == 0 || !isWordCharacter(line[at - 1]);
        auto end = at + word.size();
        bool endsWord = end == line.size() || !isWordCharacter(line[end]);
        if (startsWord && endsWord) return true;
    }
    return false;
}

bool contains(std::string_view line, std::string_view text) { return line.find(text) != std::string_view::npos; }

// Calls `visit` with every line of `text` (split at line feeds only).
template <typename Visit>
void forEachLine(std::string_view text, Visit visit) {
    std::size_t start = 0;
    while (true) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos) {
            visit(text.substr(start));
            return;
        }
        visit(text.substr(start, end - start));
        start = end + 1;
    }
}

// Every "TC<digits>" in the line with its whole run of digits, so "TC10" never yields "TC1".
template <typename Visit>
void forEachCaseId(std::string_view line, Visit visit) {
    for (auto at = line.find("TC"); at != std::string_view::npos; at = line.find("TC", at + 1)) {
        auto end = at + 2;
        while (end < line.size() && isDigit(line[end])) ++end;
        if (end > at + 2) visit(line.substr(at, end - at), end);
    }
}

struct Label {
    std::string_view id;
    std::string_view description;
};

// Every label "TC<digits>:" of a trimmed line, each described by the text up to the next
// label, so a list on one line ("TC1: Sign-in, TC2: Cart") gives each case its own words;
// the comma or semicolon between two entries belongs to neither.
std::vector<Label> labelsIn(std::string_view line) {
    std::vector<Label> labels;
    forEachCaseId(line, [&](std::string_view id, std::size_t end) {
        if (end < line.size() && line[end] == ':') labels.push_back({id, line.substr(end + 1)});
    });
    for (std::size_t i = 0; i < labels.size(); ++i) {
        auto& description = labels[i].description;
        if (i + 1 < labels.size()) {
            description = trimHorizontal(description.substr(0, labels[i + 1].id.data() - description.data()));
            if (!description.empty() && (description.back() == ',' || description.back() == ';'))
                description.remove_suffix(1);
        }
        description = trimHorizontal(description);
    }
    return labels;
}

}  // namespace

std::optional<TCStatus> statusMarkedIn(std::string_view line) {
    if (containsWord(line, "FAIL") || contains(line, "\u274C")) return TCStatus::fail;
    if (containsWord(line, "PASS") || contains(line, "\u2705")) return TCStatus::pass;
    if (containsWord(line, "WARN") || contains(line, "\u26A0")) return TCStatus::warn;
    if (containsWord(line, "SKIP") || contains(line, "\u23ED")) return TCStatus::skip;
    if (contains(line, AgentOutputProtocol::kStepMarker)) return TCStatus::running;
    return std::nullopt;
}

bool trackTestCases(std::vector<LiveTestCase>& cases, std::string_view text) {
    bool changed = false;
    if (contains(text, "Test Cases Parsed") || contains(text, "TC1:")) {
        // Looked up by id: a long list of labels costs no more per label than a short one.
        std::unordered_set<std::string> known;
        for (const auto& c : cases) known.insert(c.id);
        forEachLine(text, [&](std::string_view rawLine) {
            for (const auto& label : labelsIn(trimHorizontal(rawLine))) {
                if (!known.emplace(label.id).second) continue;
                cases.push_back({std::string(label.id), std::string(label.description), TCStatus::pending, std::nullopt});
                changed = true;
            }
        });
    }
    if (cases.empty()) return changed;
    std::unordered_map<std::string_view, std::size_t> byId;
    forEachLine(text, [&](std::string_view line) {
        auto status = statusMarkedIn(line);
        if (!status) return;
        if (byId.empty())
            for (std::size_t i = 0; i < cases.size(); ++i) byId.emplace(cases[i].id, i);
        forEachCaseId(line, [&](std::string_view id, std::size_t) {
            auto found = byId.find(id);
            if (found == byId.end()) return;
            auto& current = cases[found->second].status;
            if (current != *status) {
                current = *status;
                changed = true;
            }
        });
    });
    return changed;
}

}  // namespace varnel
