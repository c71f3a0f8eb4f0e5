/*
 * Stores the routes found in an agent's text and turns the recent ones back into a prompt section.
 * Saving cuts the text into blocks, merges them into the entries of the app's file and writes the
 * whole list back; loading reads the same file and filters it by age. Both go through fileFor and
 * readEntries, and differ when a file is unusable: loading treats it as empty, saving first moves
 * it aside. The object holds only the base folder, so each call reads the file afresh.
 */
#include "core/library/NavPathStore.h"
#include "common/Lines.h"
#include "common/Text.h"

#include "core/model/AgentOutputProtocol.h"

#include "common/Characters.h"
#include "common/JsonCoding.h"
#include "common/Date.h"
#include "core/platform/AppPaths.h"
#include "core/platform/AtomicWriter.h"
#include "core/platform/FileQuarantine.h"

namespace varnel {

namespace {

using Json = tessik::json::Json;

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text.push_back('\n');
        text += lines[i];
    }
    return text;
}

// The first line serves as a route's identity when blocks are merged; a text without a line feed
// is returned whole.
std::string_view firstLine(std::string_view text) { return text.substr(0, text.find('\n')); }

// An entry without a numeric timestamp counts as old, so it is neither offered nor kept at the
// next save. With now at 1,800,000,000 a timestamp must be above 1,799,395,200.
bool isRecent(const Json& entry, double now) {
    auto found = entry.find("timestamp");
    return found != entry.end() && found->is_number() && found->get<double>() > now - NavPathStore::kMaxAgeSeconds;
}

// Saving needs the difference: a missing file can simply be created, an unreadable one must be
// moved away first.
enum class FileState { missing, readable, unreadable };

// The entries of the file; `state` tells a missing file from one that cannot be used.
Json readEntries(const std::filesystem::path& file, FileState& state) {
    auto bytes = readWholeFile(file, NavPathStore::kMaxFileBytes);
    if (!bytes) {
        state = bytes.error().code == "missing" ? FileState::missing : FileState::unreadable;
        return Json::array();
    }
    // The bounded reader: the tree library's own parser searched an ordered object's earlier
    // members for each new one, so one wide entry took quadratic time.
    auto parsed = tessik::json::parse(bytes.value());
    // A failed parse becomes a null value, which is no array and so ends up as unreadable.
    Json json = parsed ? std::move(*parsed) : Json();
    bool wellFormed = json.is_array();
    // One element that is no object makes the whole file unreadable, so callers can look up keys
    // in each entry they get. An empty array is still readable.
    if (wellFormed)
        for (const auto& entry : json) wellFormed = wellFormed && entry.is_object();
    state = wellFormed ? FileState::readable : FileState::unreadable;
    return wellFormed ? json : Json::array();
}

}  // namespace

std::filesystem::path NavPathStore::defaultBaseDir() { return AppPaths::navPathsDir(); }

NavPathStore::NavPathStore(std::filesystem::path baseDir) : baseDir_(std::move(baseDir)) {}

std::optional<std::filesystem::path> NavPathStore::fileFor(const std::string& bundleId,
                                                          const std::string& platform) const {
    std::string name = bundleId;
    // A slash in the identifier is replaced, while one in the platform is refused below: "a/b"
    // with "ios" becomes "a_b_ios.json".
    for (auto& c : name)
        if (c == '/') c = '_';
    name += "_" + platform + ".json";
    // The dot and NUL checks look at the finished name, so they cover the platform as well. A NUL
    // would cut the path short once it reaches the system as a C string.
    bool safe = !bundleId.empty() && name.front() != '.' && name.find("..") == std::string::npos &&
                name.find('\0') == std::string::npos && platform.find('/') == std::string::npos;
    if (!safe) return std::nullopt;
    return baseDir_ / name;
}

std::optional<std::string> NavPathStore::loadPaths(const std::string& bundleId, const std::string& platform) const {
    return loadPaths(bundleId, platform, tessik::Date::now().unixSeconds());
}

std::optional<std::string> NavPathStore::loadPaths(const std::string& bundleId, const std::string& platform,
                                                   double now) const {
    auto file = fileFor(bundleId, platform);
    if (!file) return std::nullopt;
    FileState state;
    // The state is not looked at here: a missing and an unreadable file both give no entries, and
    // so no section.
    auto entries = readEntries(*file, state);
    std::vector<std::string> lines{
        "KNOWN NAVIGATION PATHS (learned from previous tests \u2014 use these for faster navigation):"};
    bool anyRecent = false;
    for (const auto& entry : entries) {
        if (!isRecent(entry, now)) continue;
        anyRecent = true;
        auto path = entry.find("path");
        if (path != entry.end() && path->is_string()) lines.push_back(path->get<std::string>());
    }
    if (!anyRecent) return std::nullopt;
    lines.insert(lines.end(), {"", "Use these paths to navigate directly instead of discovering the route.",
                               "If a path doesn't work (UI changed), discover the new path and it will be updated."});
    return joined(lines);
}

std::vector<std::string> NavPathStore::extractBlocks(std::string_view text) {
    std::vector<std::string> blocks;
    std::vector<std::string> collected;
    bool inBlock = false;
    auto close = [&] {
        blocks.push_back(joined(collected));
        collected.clear();
        inBlock = false;
    };
    for (auto line : tessik::splitLines(text)) {
        if (line.find(AgentOutputProtocol::kNavigationPathMarker) != std::string_view::npos) {
            collected.clear();
            inBlock = true;
        } else if (!inBlock) {
            // Arrows and "screen:" lines outside a block are ordinary prose and are not collected.
            continue;
        } else if (line.starts_with("```") && !collected.empty()) {
            close();
        } else if (line.starts_with("screen:") || line.find("\u2192") != std::string_view::npos ||
                   line.find("->") != std::string_view::npos) {
            // Inside a block only these route lines are kept; other text is dropped without ending
            // it.
            collected.emplace_back(tessik::trimmedSpacesAndTabs(line));
        } else if (tessik::trimmedSpacesAndTabs(line).empty() && !collected.empty()) {
            close();
        }
    }
    // A block may end with the text itself: "NAVIGATION_PATH:\nA -> B" has no blank line or fence
    // after it and is closed only here.
    if (inBlock && !collected.empty()) close();
    return blocks;
}

void NavPathStore::extractAndSaveFromText(const std::string& text, const std::string& bundleId,
                                          const std::string& platform) const {
    extractAndSaveFromText(text, bundleId, platform, tessik::Date::now().unixSeconds());
}

void NavPathStore::extractAndSaveFromText(const std::string& text, const std::string& bundleId,
                                          const std::string& platform, double now) const {
    auto file = fileFor(bundleId, platform);
    if (!file) return;
    auto blocks = extractBlocks(text);
    // A text without routes leaves the file untouched, so old entries are not pruned then either.
    if (blocks.empty()) return;
    FileState state;
    auto entries = readEntries(*file, state);
    // Kept for a person to recover, never overwritten unread.
    if (state == FileState::unreadable && !moveAside(*file)) return;
    auto plan = tessik::firstCharacters(text, 200);
    for (auto& block : blocks) {
        // Cutting comes before the comparison because stored routes were cut the same way; an
        // overlong first line would otherwise never match its stored form.
        block = tessik::firstCharacters(block, kMaxPathCharacters);
        auto head = firstLine(block);
        Json kept = Json::array();
        for (auto& entry : entries) {
            auto path = entry.find("path");
            bool replacedByBlock = path != entry.end() && path->is_string() &&
                                   firstLine(path->get_ref<const std::string&>()) == head;
            if (!replacedByBlock) kept.push_back(std::move(entry));
        }
        // The new entry goes last, which keeps the list in order of saving: entries A, B and a new
        // block starting with A's first line give B, A. Of two blocks with the same first line,
        // the later one stays.
        kept.push_back(Json{{"path", block}, {"timestamp", now}, {"testPlan", plan}});
        entries = std::move(kept);
    }
    // Expired entries go first, then the front of the list, where the oldest saves stand: of 23
    // recent entries the first 3 are dropped.
    Json recent = Json::array();
    for (auto& entry : entries)
        if (isRecent(entry, now)) recent.push_back(std::move(entry));
    while (recent.size() > kMaxEntries) recent.erase(recent.begin());
    (void)writeFileAtomically(*file, recent.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

}  // namespace varnel
