#include "core/library/TestLibraryStore.h"

#include "core/model/AgentOutputProtocol.h"
#include "core/platform/AppPaths.h"
#include "core/platform/AtomicWriter.h"
#include "core/platform/FileQuarantine.h"
#include "common/Lines.h"
#include "common/Text.h"

#include <algorithm>

namespace varnel {

namespace fs = std::filesystem;

namespace {

// Far above 1,000 cases with long flows; anything larger is not a library we wrote.
constexpr std::size_t kMaxCaseFileBytes = 256 * 1024 * 1024;
constexpr std::size_t kMaxLessonsFileBytes = 4 * 1024 * 1024;

using AgentOutputProtocol::kLessonsJSONMarker;
using AgentOutputProtocol::kLessonsMaintenanceMarker;
using AgentOutputProtocol::kPruneLessonsMarker;

bool equalIgnoringCase(std::string_view a, std::string_view b) { return tessik::asciiLowercased(a) == tessik::asciiLowercased(b); }

// A name that stays one folder: letters, digits, ".", "-", "_", and no "..".
bool isPlainName(std::string_view name) {
    if (name.empty() || name.find("..") != std::string_view::npos) return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == '_';
    });
}

std::vector<std::string> nonEmptyLines(std::string_view text) {
    std::vector<std::string> lines;
    for (auto line : tessik::splitLines(text))
        if (!line.empty()) lines.emplace_back(line);
    return lines;
}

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
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= rest.size()) {
        auto end = rest.find('\n', start);
        if (end == std::string_view::npos) end = rest.size();
        lines.push_back(rest.substr(start, end - start));
        start = end + 1;
    }
    std::size_t first = 0;
    if (first < lines.size() && tessik::trimmedSpacesAndTabs(lines[first]).empty()) ++first;
    if (first < lines.size() && tessik::trimmedSpacesAndTabs(lines[first]).starts_with("```")) ++first;
    return {lines.begin() + static_cast<std::ptrdiff_t>(first), lines.end()};
}

}  // namespace

TestLibraryStore::TestLibraryStore() : TestLibraryStore(AppPaths::varnelDir()) {}

TestLibraryStore::TestLibraryStore(fs::path localDir, std::ostream& console)
    : localDir_(std::move(localDir)), console_(console) {
    std::error_code ignored;
    fs::create_directories(localDir_, ignored);
    fileURL_ = localDir_ / "test_library.json";
    lessonsURL_ = localDir_ / "lessons.txt";
    load();
    loadLessons();
}

TestLibraryStore::~TestLibraryStore() { *alive_ = false; }

// ---- choosing the app and the project ----

void TestLibraryStore::setBundleId(const std::string& bundleId, const std::string& platform) {
    auto id = tessik::trimmed(bundleId);
    auto lowerPlatform = tessik::asciiLowercased(platform);
    if (id.empty()) return;
    if (!isPlainName(id) || !isPlainName(lowerPlatform)) {
        console_ << "[TestLibrary] Ignoring app " << id << " on " << lowerPlatform
                 << ": only letters, digits, '.', '-' and '_' may name it\n";
        return;
    }
    if (id == currentBundleId_ && lowerPlatform == currentPlatform_) return;
    currentBundleId_ = id;
    currentPlatform_ = lowerPlatform;
    auto folder = localDir_ / "apps" / id;
    std::error_code ignored;
    fs::create_directories(folder, ignored);
    fileURL_ = folder / "test_library.json";
    lessonsURL_ = folder / ("lessons_" + currentPlatform_ + ".txt");
    auto before = lessons_.size();
    load();
    loadLessons();
    console_ << "[TestLibrary] setBundleId(" << id << ", " << currentPlatform_ << ") \u2014 loaded " << lessons_.size()
             << " lessons (was " << before << ")\n";
    // The project copy belongs to whichever app is active, so it joins the new lists too.
    mergeFromRepo();
    changed.emit();
}

void TestLibraryStore::setProjectPath(const std::optional<std::string>& path) {
    if (!path || path->empty()) {
        repoDir_.reset();
        return;
    }
    repoDir_ = fs::path(*path) / ".varnel";
    std::error_code ignored;
    fs::create_directories(*repoDir_, ignored);
    mergeFromRepo();
    changed.emit();
}

void TestLibraryStore::mergeFromRepo() {
    if (!repoDir_) return;
    if (auto cases = safeLoadJSON(*repoDir_ / "test_library.json")) {
        for (auto& testCase : *cases) {
            bool known = std::any_of(testCases_.begin(), testCases_.end(), [&](const SavedTestCase& held) {
                return held.name == testCase.name || held.id == testCase.id;
            });
            if (!known) testCases_.push_back(std::move(testCase));
        }
    }
    auto text = readWholeFile(*repoDir_ / "lessons.txt", kMaxLessonsFileBytes);
    if (!text) return;
    for (auto& line : nonEmptyLines(*text)) {
        bool known = std::any_of(lessons_.begin(), lessons_.end(),
                                 [&](const std::string& lesson) { return equalIgnoringCase(lesson, line); });
        if (!known) lessons_.push_back(std::move(line));
    }
}

// ---- cases ----

void TestLibraryStore::save(const SavedTestCase& testCase) {
    auto found = std::find_if(testCases_.begin(), testCases_.end(),
                              [&](const SavedTestCase& held) { return held.id == testCase.id; });
    if (found != testCases_.end())
        *found = testCase;
    else
        testCases_.push_back(testCase);
    saveCases();
    changed.emit();
}

void TestLibraryStore::remove(const tessik::Uuid& id) {
    std::erase_if(testCases_, [&](const SavedTestCase& held) { return held.id == id; });
    saveCases();
    changed.emit();
}

void TestLibraryStore::updateResult(const tessik::Uuid& id, std::int64_t passed, std::int64_t total,
                                    std::int64_t duration) {
    auto found = std::find_if(testCases_.begin(), testCases_.end(),
                              [&](const SavedTestCase& held) { return held.id == id; });
    if (found == testCases_.end()) return;
    found->lastResult = SavedTestCase::TestResult{passed, total, duration, tessik::Date::now()};
    saveCases();
    changed.emit();
}

void TestLibraryStore::fetchTessikData(Worker& worker, Executor& executor, TessikFetch fetch) {
    if (isFetchingFlows_) return;
    isFetchingFlows_ = true;
    changed.emit();
    runInBackground(worker, executor, std::move(fetch), [this, alive = alive_](TessikData data) {
        if (!*alive) return;
        isFetchingFlows_ = false;
        setFetched(std::move(data));
    });
}

void TestLibraryStore::setFetched(TessikData data) {
    if (data.flows) tessikFlows_ = std::move(*data.flows);
    if (data.qaItems) tessikQAItems_ = std::move(*data.qaItems);
    changed.emit();
}

void TestLibraryStore::saveCases() {
    safeWriteJSON(testCases_, fileURL_);
    if (repoDir_) safeWriteJSON(testCases_, *repoDir_ / "test_library.json");
}

void TestLibraryStore::load() {
    testCases_.clear();
    auto cases = safeLoadJSON(fileURL_);
    if (!cases) return;
    std::size_t dropped = 0;
    for (auto& testCase : *cases) {
        if (tessik::trimmedSpacesAndTabs(testCase.name).empty() || tessik::trimmedSpacesAndTabs(testCase.prompt).empty()) {
            ++dropped;
            continue;
        }
        testCases_.push_back(std::move(testCase));
    }
    if (dropped > 0) console_ << "[Varnel] \u26A0\uFE0F Filtered " << dropped << " invalid test case(s)\n";
}

std::optional<std::vector<SavedTestCase>> TestLibraryStore::decodeCases(std::string_view text, std::size_t& skipped) {
    // The parser itself refuses nesting past 512.
    auto json = tessik::json::parse(text);
    if (!json || !json->is_array()) return std::nullopt;
    std::vector<SavedTestCase> cases;
    for (const auto& record : *json) {
        try {
            cases.push_back(SavedTestCase::fromJson(tessik::json::ObjectReader(record)));
        } catch (const tessik::json::DecodeError&) {
            ++skipped;
        }
    }
    return cases;
}

std::optional<std::vector<SavedTestCase>> TestLibraryStore::safeLoadJSON(const fs::path& file) {
    std::erase(unwritable_, file);
    auto name = file.filename().string();
    auto content = readWholeFile(file, kMaxCaseFileBytes);
    std::size_t skipped = 0;
    std::optional<std::vector<SavedTestCase>> cases;
    if (content) cases = decodeCases(*content, skipped);
    if (!content && content.error().code == "missing") return std::nullopt;
    if (!content && content.error().code == "read") {
        unwritable_.push_back(file);  // there, but unreadable: never written over
        return std::nullopt;
    }
    if (!cases) {
        // Set aside whole; the backup written before the last save takes its place.
        if (auto aside = moveAside(file)) {
            console_ << "[Varnel] \u26A0\uFE0F " << name << " could not be read; set aside as "
                     << aside->filename().string() << "\n";
        } else {
            unwritable_.push_back(file);
        }
        return loadBackup(file);
    }
    if (skipped > 0) {
        // The good cases stay in use; the file as it was stays beside them for a person to mend.
        if (auto copy = copyAside(file)) {
            console_ << "[Varnel] \u26A0\uFE0F Skipped " << skipped << " unreadable test case(s) of " << name
                     << "; the file as it was is copied to " << copy->filename().string() << "\n";
        } else {
            unwritable_.push_back(file);
        }
    }
    return cases;
}

std::optional<std::vector<SavedTestCase>> TestLibraryStore::loadBackup(const fs::path& file) {
    fs::path backup = file.string() + ".backup";
    auto content = readWholeFile(backup, kMaxCaseFileBytes);
    std::size_t skipped = 0;
    auto cases = content ? decodeCases(*content, skipped) : std::nullopt;
    if (!cases) return std::nullopt;
    console_ << "[Varnel] \u21A9\uFE0F Loaded " << cases->size() << " test case(s) from " << backup.filename().string()
             << "\n";
    return cases;
}

void TestLibraryStore::safeWriteJSON(const std::vector<SavedTestCase>& cases, const fs::path& file) {
    auto name = file.filename().string();
    if (std::find(unwritable_.begin(), unwritable_.end(), file) != unwritable_.end()) {
        console_ << "[Varnel] \u26A0\uFE0F Not writing " << name << ": its content could not be read or set aside\n";
        return;
    }
    std::string bytes;
    try {
        bytes = tessik::json::dumpPretty(tessik::json::encode(cases));
    } catch (const tessik::json::EncodeError&) {
        console_ << "[Varnel] \u26A0\uFE0F Failed to encode data for " << name << "\n";
        return;
    }
    auto backup = fs::path(file.string() + ".backup");
    std::error_code ignored;
    // Written whole or not at all (a full disk once left a partial backup), and checked.
    if (auto current = readWholeFile(file, kMaxCaseFileBytes)) {
        if (auto copied = writeFileAtomically(backup, *current); !copied)
            console_ << "[Varnel] \u26A0\uFE0F Failed to back up " << name << ": " << copied.error().message << "\n";
    }
    auto written = writeFileAtomically(file, bytes);
    if (written) return;
    console_ << "[Varnel] \u26A0\uFE0F Failed to write " << name << ": " << written.error().message << "\n";
    if (fs::exists(backup, ignored) && !fs::exists(file, ignored)) {
        fs::rename(backup, file, ignored);
        if (!ignored) console_ << "[Varnel] \u21A9\uFE0F Restored from backup\n";
    }
}

// ---- lessons ----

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
    if (lessons_.empty() && !mayEmpty && holdsLessons(lessonsURL_)) {
        console_ << "[TestLibrary] Skipping saveLessons \u2014 would overwrite existing file with empty content\n";
        return;
    }
    (void)writeFileAtomically(lessonsURL_, content);
    // The team's copy changes only with the lessons, and is emptied only by the user.
    if (repoDir_ && (mayEmpty || !lessons_.empty())) (void)writeFileAtomically(*repoDir_ / "lessons.txt", content);
}

std::string TestLibraryStore::lessonsText() const { return joined(lessons_, "- "); }

std::optional<std::vector<std::string>> TestLibraryStore::parseJSONArray(std::string_view text) {
    auto open = text.find('[');
    if (open == std::string_view::npos) return std::nullopt;
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (auto i = open; i < text.size(); ++i) {
        char c = text[i];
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
        if (c != ']' || --depth != 0) continue;
        auto slice = text.substr(open, i - open + 1);
        auto json = tessik::json::parse(slice);
        if (!json || !json->is_array()) return std::nullopt;
        std::vector<std::string> strings;
        for (const auto& element : *json) {
            if (!element.is_string()) return std::nullopt;
            strings.push_back(element.get<std::string>());
        }
        return strings;
    }
    return std::nullopt;
}

void TestLibraryStore::parseLessonMaintenance(std::string_view text) {
    auto rest = afterMarker(text, kLessonsMaintenanceMarker);
    if (!rest) return;
    std::vector<std::string> removals;
    std::vector<std::string> reasons;
    for (auto rawLine : blockLines(*rest)) {
        auto line = tessik::trimmedSpacesAndTabs(rawLine);
        if (line.starts_with("Remove:")) {
            if (auto array = parseJSONArray(line.substr(7))) removals = std::move(*array);
        } else if (line.starts_with("Why:")) {
            reasons.clear();
            auto list = line.substr(4);
            std::size_t start = 0;
            while (true) {
                auto comma = list.find(',', start);
                reasons.emplace_back(tessik::trimmedSpacesAndTabs(list.substr(start, comma - start)));
                if (comma == std::string_view::npos) break;
                start = comma + 1;
            }
        } else if (line.starts_with("Replace:")) {
            auto body = tessik::trimmedSpacesAndTabs(line.substr(8));
            auto json = tessik::json::parse(body);
            if (!json || !json->is_object()) continue;
            bool allStrings = std::all_of(json->begin(), json->end(), [](const auto& value) { return value.is_string(); });
            if (!allStrings) continue;
            for (const auto& [key, value] : json->items())
                pendingReplacements_.push_back({key, value.template get<std::string>()});
        } else if (line.empty() || line.starts_with("```")) {
            break;
        }
    }
    for (std::size_t i = 0; i < removals.size(); ++i)
        pendingRemovals_.push_back({removals[i], i < reasons.size() ? reasons[i] : "Agent suggests removal"});
}

void TestLibraryStore::extractAndSaveLessons(const std::vector<FeedItem>& items) {
    std::string text;
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        if (!item->detail()) continue;
        if (!text.empty()) text += '\n';
        text += *item->detail();
    }
    auto pendingBefore = pendingRemovals_.size() + pendingReplacements_.size();
    parseLessonMaintenance(text);
    if (auto rest = afterMarker(text, kPruneLessonsMarker))
        if (auto pruned = parseJSONArray(*rest))
            for (auto& lesson : *pruned) pendingRemovals_.push_back({std::move(lesson), "Marked as outdated by agent"});
    bool pendingChanged = pendingRemovals_.size() + pendingReplacements_.size() != pendingBefore;

    std::vector<std::string> fresh;
    if (auto rest = afterMarker(text, kLessonsJSONMarker))
        if (auto added = parseJSONArray(*rest))
            for (const auto& raw : *added) {
                auto lesson = tessik::trimmed(raw);
                bool known = std::any_of(lessons_.begin(), lessons_.end(),
                                         [&](const std::string& held) { return equalIgnoringCase(held, lesson); });
                if (!lesson.empty() && !known) fresh.push_back(std::move(lesson));
            }
    if (fresh.empty()) {
        if (pendingChanged) changed.emit();
        return;
    }
    lessons_.insert(lessons_.end(), fresh.begin(), fresh.end());
    if (lessons_.size() > kMaxLessons)
        lessons_.erase(lessons_.begin(), lessons_.end() - static_cast<std::ptrdiff_t>(kMaxLessons));
    saveLessons(LessonsWrite::automatic);
    changed.emit();
}

namespace {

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
    saveLessons(LessonsWrite::userRemoval);
    changed.emit();
}

void TestLibraryStore::approveRemoval(std::size_t index, std::string_view lesson) {
    if (!holdsRemoval(pendingRemovals_, index, lesson)) return;
    auto removal = std::move(pendingRemovals_[index]);
    pendingRemovals_.erase(pendingRemovals_.begin() + static_cast<std::ptrdiff_t>(index));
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
    if (found != lessons_.end()) *found = replacement.newText;
    saveLessons(LessonsWrite::automatic);
    changed.emit();
}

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
