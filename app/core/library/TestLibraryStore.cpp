#include "core/library/TestLibraryStore.h"
#include "core/library/TestLibraryStoreInternal.h"

#include "common/Text.h"
#include "core/platform/AppPaths.h"
#include "core/platform/AtomicWriter.h"
#include "core/platform/ConsoleLine.h"
#include "core/platform/FileQuarantine.h"

#include <algorithm>

namespace varnel {

namespace fs = std::filesystem;
using namespace librarystore;

namespace {

// Far above 1,000 cases with long flows; anything larger is not a library we wrote.
constexpr std::size_t kMaxCaseFileBytes = 256 * 1024 * 1024;

// A name that stays one folder: letters, digits, ".", "-", "_", and no "..".
bool isPlainName(std::string_view name) {
    if (name.empty() || name.find("..") != std::string_view::npos) return false;
    return std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '.' || c == '-' || c == '_';
    });
}

}  // namespace

TestLibraryStore::TestLibraryStore() : TestLibraryStore(AppPaths::varnelDir()) {}

TestLibraryStore::TestLibraryStore(fs::path localDir, std::ostream& console)
    : localDir_(std::move(localDir)), console_(console) {
    AppPaths::makeAppFolder(localDir_);
    fileURL_ = localDir_ / "test_library.json";
    lessonsURL_ = localDir_ / "lessons.txt";
    load();
    loadLessons();
}

TestLibraryStore::~TestLibraryStore() { lifetime_.end(); }

// ---- choosing the app and the project ----

void TestLibraryStore::setBundleId(const std::string& bundleId, const std::string& platform) {
    auto id = tessik::trimmed(bundleId);
    auto lowerPlatform = tessik::asciiLowercased(platform);
    if (id.empty()) return;
    if (!isPlainName(id) || !isPlainName(lowerPlatform)) {
        printLine(console_, "[TestLibrary] Ignoring app ", id, " on ", lowerPlatform,
                  ": only letters, digits, '.', '-' and '_' may name it");
        return;
    }
    if (id == currentBundleId_ && lowerPlatform == currentPlatform_) return;
    currentBundleId_ = id;
    currentPlatform_ = lowerPlatform;
    auto folder = AppPaths::appLibraryDir(localDir_, id);
    AppPaths::makeAppFolder(folder);
    fileURL_ = folder / "test_library.json";
    lessonsURL_ = folder / ("lessons_" + currentPlatform_ + ".txt");
    auto before = lessons_.size();
    load();
    loadLessons();
    printLine(console_, "[TestLibrary] setBundleId(", id, ", ", currentPlatform_, ") \u2014 loaded ", lessons_.size(),
              " lessons (was ", before, ")");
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
    // A project folder that is gone stays gone: no copy is read or written until it is back,
    // and a run tells the user it is missing.
    if (!projectCopyFolder()) {
        repoDir_.reset();
        return;
    }
    mergeFromRepo();
    changed.emit();
}

std::optional<fs::path> TestLibraryStore::projectCopyFolder() const {
    std::error_code error;
    if (!repoDir_ || !fs::is_directory(repoDir_->parent_path(), error)) return std::nullopt;
    fs::create_directory(*repoDir_, error);
    return repoDir_;
}

void TestLibraryStore::mergeFromRepo() {
    if (!repoDir_) return;
    if (auto cases = safeLoadJSON(*repoDir_ / "test_library.json")) {
        for (auto& testCase : *cases) {
            // By id alone: a teammate's case named as one of the user's is another case, and
            // one left out of the lists would be gone from the project's file at the next save.
            bool known = std::any_of(testCases_.begin(), testCases_.end(),
                                     [&](const SavedTestCase& held) { return held.id == testCase.id; });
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
    runInBackground(worker, executor, std::move(fetch), [this, alive = lifetime_.guard()](TessikData data) {
        if (!alive) return;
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
    safeWriteJSON(testCases_, fileURL_, CaseFileOwner::varnel);
    if (auto folder = projectCopyFolder()) safeWriteJSON(testCases_, *folder / "test_library.json", CaseFileOwner::project);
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
    if (dropped > 0) printLine(console_, "[Varnel] \u26A0\uFE0F Filtered ", dropped, " invalid test case(s)");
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
    // Never written, or set aside at an earlier start and not saved since: then the backup
    // is the last good copy.
    if (!content && content.error().code == "missing") return loadBackup(file);
    if (!content && content.error().code == "read") {
        unwritable_.push_back(file);  // there, but unreadable: never written over
        return std::nullopt;
    }
    std::size_t skipped = 0;
    auto cases = content ? decodeCases(*content, skipped) : std::nullopt;
    if (!cases) {
        // Set aside whole; the backup written before the last save takes its place.
        auto backup = readBackup(file);
        std::string inItsPlace;
        if (backup)
            inItsPlace = "the " + std::to_string(backup->size()) + " test case(s) of " + backupOf(file).filename().string();
        if (auto aside = moveAside(file, inItsPlace)) {
            printLine(console_, "[Varnel] \u26A0\uFE0F ", name, " could not be read; set aside as ",
                      aside->filename().string());
        } else {
            unwritable_.push_back(file);
        }
        if (backup) tellLoadedFromBackup(file, backup->size());
        return backup;
    }
    if (skipped > 0) {
        // The good cases stay in use; the file as it was stays beside them for a person to mend.
        if (auto copy = copyAside(file)) {
            printLine(console_, "[Varnel] \u26A0\uFE0F Skipped ", skipped, " unreadable test case(s) of ", name,
                      "; the file as it was is copied to ", copy->filename().string());
        } else {
            unwritable_.push_back(file);
        }
    }
    return cases;
}

fs::path TestLibraryStore::backupOf(const fs::path& file) { return file.string() + ".backup"; }

std::optional<std::vector<SavedTestCase>> TestLibraryStore::readBackup(const fs::path& file) {
    auto backup = backupOf(file);
    auto content = readWholeFile(backup, kMaxCaseFileBytes);
    if (!content) return std::nullopt;
    std::size_t skipped = 0;
    auto cases = decodeCases(*content, skipped);
    if (!cases) {
        // Nothing replaces it, but a later backup would: kept aside for a person to mend.
        if (auto aside = moveAside(backup)) {
            printLine(console_, "[Varnel] \u26A0\uFE0F ", backup.filename().string(), " could not be read; set aside as ",
                      aside->filename().string());
        }
    }
    return cases;
}

std::optional<std::vector<SavedTestCase>> TestLibraryStore::loadBackup(const fs::path& file) {
    auto cases = readBackup(file);
    if (cases) tellLoadedFromBackup(file, cases->size());
    return cases;
}

void TestLibraryStore::tellLoadedFromBackup(const fs::path& file, std::size_t count) {
    printLine(console_, "[Varnel] \u21A9\uFE0F Loaded ", count, " test case(s) from ", backupOf(file).filename().string());
}

void TestLibraryStore::safeWriteJSON(const std::vector<SavedTestCase>& cases, const fs::path& file,
                                     CaseFileOwner owner) {
    auto name = file.filename().string();
    if (std::find(unwritable_.begin(), unwritable_.end(), file) != unwritable_.end()) {
        printLine(console_, "[Varnel] \u26A0\uFE0F Not writing ", name, ": its content could not be read or set aside");
        return;
    }
    std::string bytes;
    try {
        bytes = tessik::json::dumpPretty(tessik::json::encode(cases));
    } catch (const tessik::json::EncodeError&) {
        printLine(console_, "[Varnel] \u26A0\uFE0F Failed to encode data for ", name);
        return;
    }
    auto backup = backupOf(file);
    // Ours are private; the project's keep the permissions (and links) its repository gave them.
    auto write = [owner](const fs::path& path, std::string_view content) {
        return owner == CaseFileOwner::project ? rewriteFileInPlace(path, content, 0600)
                                               : writeFileAtomically(path, content);
    };
    std::error_code ignored;
    // The backup is the last good copy: replaced only by a case file that decodes whole, never
    // by less (a file missing or set aside since the last start, or one with unreadable cases).
    // Written whole or not at all (a full disk once left a partial backup), and checked.
    if (auto current = readWholeFile(file, kMaxCaseFileBytes)) {
        std::size_t skipped = 0;
        if (decodeCases(*current, skipped) && skipped == 0) {
            if (auto copied = write(backup, *current); !copied)
                printLine(console_, "[Varnel] \u26A0\uFE0F Failed to back up ", name, ": ", copied.error().message);
        }
    }
    auto written = write(file, bytes);
    if (written) return;
    printLine(console_, "[Varnel] \u26A0\uFE0F Failed to write ", name, ": ", written.error().message);
    if (fs::exists(backup, ignored) && !fs::exists(file, ignored)) {
        fs::rename(backup, file, ignored);
        if (!ignored) printLine(console_, "[Varnel] \u21A9\uFE0F Restored from backup");
    }
}

}  // namespace varnel
