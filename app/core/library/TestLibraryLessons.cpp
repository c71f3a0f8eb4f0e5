// The test library's lessons: the lessons file of the app under test and its copy in the
// project, the agent's lessons and its maintenance proposals read from the feed, and the
// user's answers to those proposals.

#include "core/library/TestLibraryStore.h"
#include "core/library/TestLibraryStoreInternal.h"

#include "common/Text.h"
#include "core/model/AgentOutputProtocol.h"
#include "core/platform/AtomicWriter.h"
#include "core/platform/ConsoleLine.h"
#include "core/platform/FileQuarantine.h"

#include <algorithm>

namespace varnel {

namespace fs = std::filesystem;
using namespace librarystore;

namespace {

using AgentOutputProtocol::kLessonsJSONMarker;
using AgentOutputProtocol::kLessonsMaintenanceMarker;
using AgentOutputProtocol::kPruneLessonsMarker;

// The break goes in front of each line once `out` holds something, so the result has no trailing
// newline and an empty list gives an empty string. With the prefix "- ", the lines "a" and "b"
// give "- a\n- b".
std::string joined(const std::vector<std::string>& lines, std::string_view prefix = {}) {
    std::string out;
    for (const auto& line : lines) {
        if (!out.empty()) out += '\n';
        out += prefix;
        out += line;
    }
    return out;
}

// The text after a marker's first occurrence; none without the marker.
std::optional<std::string_view> afterMarker(std::string_view text, std::string_view marker) {
    auto at = text.find(marker);
    if (at == std::string_view::npos) return std::nullopt;
    return text.substr(at + marker.size());
}

// The lines of a block that follows a marker. The agent puts the marker on its own line and
// may fence the block, so a blank rest of the marker's line and an opening fence are skipped.
std::vector<std::string_view> blockLines(std::string_view rest) {
    // These are views into the text behind `rest`, so that text has to outlive the returned
    // vector.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    // The `<=` lets the loop run once more when the text ends in a newline: "x\n" gives "x" and an
    // empty line, and an empty `rest` gives one empty line.
    while (start <= rest.size()) {
        auto end = rest.find('\n', start);
        if (end == std::string_view::npos) end = rest.size();
        lines.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    std::size_t first = 0;
    // At most one blank line and then one fence are skipped, in that order. A second blank line
    // stays in the result, where parseLessonMaintenance takes it as the end of the block.
    if (first < lines.size() && tessik::trimmedSpacesAndTabs(lines[first]).empty()) ++first;
    if (first < lines.size() && tessik::trimmedSpacesAndTabs(lines[first]).starts_with("```")) ++first;
    return {lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end()};
}

// A lesson is one line of the lessons file, so a text the agent gave as one lesson keeps its
// lines joined by one space: the white space around each break (LF, CR or CRLF) goes, and a
// blank line with it. A text without a break stays as it is.
std::string asOneLine(std::string_view text) {
    constexpr std::string_view kBreaks = "\r\n";
    constexpr std::string_view kSpace = " \t\v\f";
    if (text.find_first_of(kBreaks) == std::string_view::npos) return std::string(text);
    std::string line;
    // CR and LF each end a piece, so a CRLF leaves an empty piece between them, which is dropped
    // below. "a \r\n  b" is cut into "a ", "" and "  b", and comes out as "a b".
    for (std::size_t start = 0; start <= text.size();) {
        auto end = std::min(text.find_first_of(kBreaks, start), text.size());
        auto piece = text.substr(start, end - start);
        // Only the sides that touch a break are trimmed, so the first piece keeps its leading
        // white space and the last its trailing. For a piece of nothing but white space the search
        // finds nothing, and `min` caps the removal at the whole piece.
        if (start > 0) piece.remove_prefix(std::min(piece.find_first_not_of(kSpace), piece.size()));
        // When nothing but white space is left, `npos + 1` wraps to 0 and the whole piece is
        // removed.
        if (end < text.size()) piece.remove_suffix(piece.size() - (piece.find_last_not_of(kSpace) + 1));
        if (!piece.empty()) {
            if (!line.empty()) line += ' ';
            line += piece;
        }
        start = end + 1;
    }
    return line;
}

}  // namespace

// A file that cannot be read leaves the list empty, just as an empty file does, so an empty list
// alone does not prove that there are no lessons on disk.
void TestLibraryStore::loadLessons() {
    auto text = readWholeFile(lessonsURL_, kMaxLessonsFileBytes);
    lessons_ = text ? nonEmptyLines(*text) : std::vector<std::string>{};
}

void TestLibraryStore::saveLessons(LessonsWrite why) {
    auto content = joined(lessons_);
    bool mayEmpty = why == LessonsWrite::userRemoval;
    auto holdsLessons = [](const fs::path& file) {
        auto text = readWholeFile(file, kMaxLessonsFileBytes);
        return text && !tessik::trimmed(*text).empty();
    };
    // The file is read again here, because what counts is its content now and not what was loaded
    // earlier. The early return also leaves the project's copy untouched.
    if (lessons_.empty() && !mayEmpty && holdsLessons(lessonsURL_)) {
        printLine(console_,
                  "[TestLibrary] Skipping saveLessons \u2014 would overwrite existing file with empty content");
        return;
    }
    (void)writeFileAtomically(lessonsURL_, content);
    // The team's copy changes only with the lessons, and is emptied only by the user. It is the
    // project's file: it keeps its mode, and a project folder that is gone is not made again.
    if (mayEmpty || !lessons_.empty())
        if (auto folder = projectCopyFolder()) (void)rewriteFileInPlace(*folder / "lessons.txt", content, 0600);
}

std::string TestLibraryStore::lessonsText() const { return joined(lessons_, "- "); }

// Finds the end of the array by counting brackets, so the agent may write prose after it: from
// `["a]", "b"] and more` only `["a]", "b"]` reaches the JSON parser. Only the first '[' is tried.
std::optional<std::vector<std::string>> TestLibraryStore::parseJSONArray(std::string_view text) {
    auto open = text.find('[');
    if (open == std::string_view::npos) return std::nullopt;
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (auto i = open; i < text.size(); ++i) {
        char c = text[i];
        // Inside a string, brackets do not count, and a quote after a backslash does not end it.
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') inString = true;
        if (c == '[') ++depth;
        // `--depth` runs only on a ']'. The scan starts on a '[' and stops once the depth is back
        // at 0, so the unsigned count cannot wrap.
        if (c != ']' || --depth != 0) continue;
        auto slice = text.substr(open, i - open + 1);
        auto json = tessik::json::parse(slice);
        if (!json || !json->is_array()) return std::nullopt;
        std::vector<std::string> strings;
        for (const auto& element : *json) {
            // One element that is not a string, a nested array included, refuses the whole array
            // rather than giving a partial list.
            if (!element.is_string()) return std::nullopt;
            strings.push_back(element.get<std::string>());
        }
        return strings;
    }
    return std::nullopt;
}

// Removals and reasons are gathered first and paired by position after the loop, so "Why:" may
// come before or after "Remove:". Replacements carry both of their texts and are queued at once.
void TestLibraryStore::parseLessonMaintenance(std::string_view text) {
    auto rest = afterMarker(text, kLessonsMaintenanceMarker);
    if (!rest) return;
    std::vector<std::string> removals;
    std::vector<std::string> reasons;
    for (auto rawLine : blockLines(*rest)) {
        auto line = tessik::trimmedSpacesAndTabs(rawLine);
        if (line.starts_with("Remove:")) {
            // A later "Remove:" line that parses replaces the earlier one; one that does not parse
            // leaves the earlier list in place.
            if (auto array = parseJSONArray(line.substr(7))) {
                removals.clear();
                for (const auto& lesson : *array) removals.push_back(asOneLine(lesson));
            }
        } else if (line.starts_with("Why:")) {
            reasons.clear();
            auto list = line.substr(4);
            std::size_t start = 0;
            while (true) {
                auto comma = list.find(',', start);
                // For the last reason `comma` is npos, and `substr` cuts the oversized length to
                // the end of the list. "Why: old, done" gives "old" and "done".
                reasons.emplace_back(tessik::trimmedSpacesAndTabs(list.substr(start, comma - start)));
                if (comma == std::string_view::npos) break;
                start = comma + 1;
            }
        } else if (line.starts_with("Replace:")) {
            auto body = tessik::trimmedSpacesAndTabs(line.substr(8));
            auto json = tessik::json::parse(body);
            if (!json || !json->is_object()) continue;
            bool allStrings = std::all_of(json->begin(), json->end(), [](const auto& value) { return value.is_string(); });
            // One value that is not a string drops the whole line, so no part of an object is
            // queued. The block goes on with the next line.
            if (!allStrings) continue;
            for (const auto& [key, value] : json->items())
                pendingReplacements_.push_back({asOneLine(key), asOneLine(value.template get<std::string>())});
        } else if (line.empty() || line.starts_with("```")) {
            // A blank line or the closing fence ends the block; other lines that match no keyword
            // are passed over.
            break;
        }
    }
    // With three removals and two reasons, the third removal gets the default reason; surplus
    // reasons are dropped.
    for (std::size_t i = 0; i < removals.size(); ++i)
        pendingRemovals_.push_back({removals[i], i < reasons.size() ? reasons[i] : "Agent suggests removal"});
}

// Proposals are only queued here and wait for the user's answer, while new lessons join the list
// and are saved at once.
void TestLibraryStore::extractAndSaveLessons(const std::vector<FeedItem>& items) {
    std::string text;
    // The details are joined from the last item to the first. As afterMarker takes the first
    // occurrence, the last item that holds a marker wins over earlier ones.
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        if (!item->detail()) continue;
        if (!text.empty()) text += '\n';
        text += *item->detail();
    }
    // Both lists can only grow in this method, so comparing the sums is enough to see whether a
    // proposal was added.
    auto pendingBefore = pendingRemovals_.size() + pendingReplacements_.size();
    parseLessonMaintenance(text);
    if (auto rest = afterMarker(text, kPruneLessonsMarker))
        if (auto pruned = parseJSONArray(*rest))
            for (const auto& lesson : *pruned) pendingRemovals_.push_back({asOneLine(lesson), "Marked as outdated by agent"});
    bool pendingChanged = pendingRemovals_.size() + pendingReplacements_.size() != pendingBefore;

    std::vector<std::string> fresh;
    if (auto rest = afterMarker(text, kLessonsJSONMarker))
        if (auto added = parseJSONArray(*rest))
            for (const auto& raw : *added) {
                // asOneLine leaves white space at the outer ends, so the text is trimmed before it
                // is compared and stored.
                auto lesson = tessik::trimmed(asOneLine(raw));
                bool known = std::any_of(lessons_.begin(), lessons_.end(),
                                         [&](const std::string& held) { return equalIgnoringCase(held, lesson); });
                if (!lesson.empty() && !known) fresh.push_back(std::move(lesson));
            }
    // Without new lessons the file is not written, but listeners still hear of new proposals.
    if (fresh.empty()) {
        if (pendingChanged) changed.emit();
        return;
    }
    // New lessons go to the end and the surplus is cut from the front, so the oldest go first: 29
    // held and 3 new make 32, and the first 2 are erased. This comes before the save so that the
    // file keeps to the limit as well.
    lessons_.insert(lessons_.end(), fresh.begin(), fresh.end());
    if (lessons_.size() > kMaxLessons)
        lessons_.erase(lessons_.begin(), lessons_.end() - static_cast<std::ptrdiff_t>(kMaxLessons));
    saveLessons(LessonsWrite::automatic);
    changed.emit();
}

namespace {

// The bounds check has to come first, as the index may be past the end of a list that has shrunk.
bool holdsRemoval(const std::vector<LessonRemoval>& list, std::size_t index, std::string_view lesson) {
    return index < list.size() && list[index].lesson == lesson;
}

bool holdsReplacement(const std::vector<LessonReplacement>& list, std::size_t index, std::string_view oldText,
                      std::string_view newText) {
    return index < list.size() && list[index].oldText == oldText && list[index].newText == newText;
}

}  // namespace

void TestLibraryStore::removeLesson(std::size_t index, std::string_view lesson) {
    if (index >= lessons_.size() || lessons_[index] != lesson) return;
    lessons_.erase(lessons_.begin() + static_cast<std::ptrdiff_t>(index));
    // `userRemoval` lets the file become empty when this was the last lesson.
    saveLessons(LessonsWrite::userRemoval);
    changed.emit();
}

void TestLibraryStore::approveRemoval(std::size_t index, std::string_view lesson) {
    if (!holdsRemoval(pendingRemovals_, index, lesson)) return;
    // The entry is moved out before it is erased, because its text is still needed to search the
    // lessons.
    auto removal = std::move(pendingRemovals_[index]);
    pendingRemovals_.erase(pendingRemovals_.begin() + static_cast<std::ptrdiff_t>(index));
    // Every lesson that matches, whatever its case, goes. When none does, the proposal is still
    // used up.
    std::erase_if(lessons_, [&](const std::string& held) { return equalIgnoringCase(held, removal.lesson); });
    saveLessons(LessonsWrite::userRemoval);
    changed.emit();
}

void TestLibraryStore::approveReplacement(std::size_t index, std::string_view oldText, std::string_view newText) {
    if (!holdsReplacement(pendingReplacements_, index, oldText, newText)) return;
    auto replacement = std::move(pendingReplacements_[index]);
    pendingReplacements_.erase(pendingReplacements_.begin() + static_cast<std::ptrdiff_t>(index));
    auto found = std::find_if(lessons_.begin(), lessons_.end(),
                              [&](const std::string& held) { return equalIgnoringCase(held, replacement.oldText); });
    // Only the first match is replaced, and it keeps its place in the list. Without a match the
    // lessons stay as they are, though the proposal is gone.
    if (found != lessons_.end()) *found = replacement.newText;
    // A replacement never shortens the list, so this write does not need the right to empty the
    // file.
    saveLessons(LessonsWrite::automatic);
    changed.emit();
}

// Proposals are held only in memory, so dismissing one writes no file and just tells the
// listeners.
void TestLibraryStore::dismissRemoval(std::size_t index, std::string_view lesson) {
    if (!holdsRemoval(pendingRemovals_, index, lesson)) return;
    pendingRemovals_.erase(pendingRemovals_.begin() + static_cast<std::ptrdiff_t>(index));
    changed.emit();
}

void TestLibraryStore::dismissReplacement(std::size_t index, std::string_view oldText, std::string_view newText) {
    if (!holdsReplacement(pendingReplacements_, index, oldText, newText)) return;
    pendingReplacements_.erase(pendingReplacements_.begin() + static_cast<std::ptrdiff_t>(index));
    changed.emit();
}

}  // namespace varnel
