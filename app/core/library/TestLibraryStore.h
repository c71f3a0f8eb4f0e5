#pragma once

// The test library on disk: the saved cases and the agent's lessons of the app under test,
// in ~/.varnel (global files until an app is chosen, then ~/.varnel/apps/<bundleId>/), mirrored
// into <project>/.varnel when a project path is set. The project's cases join the lists by id,
// so every case of its file is written back until the user deletes it; its file keeps its
// permissions. Lives on the main thread.
//
// The case file is decoded case by case: good cases are kept, and a file with bad cases is
// copied aside as "test_library.corrupted-<unix seconds>.json" (moved aside when nothing in it
// can be read). A file that could not be read and could not be set aside is never written over.
// Every write keeps the previous content in "test_library.json.backup".

#include "core/library/TessikDataFetch.h"
#include "core/library/TestLibrary.h"
#include "core/platform/Executor.h"
#include "core/platform/Lifetime.h"
#include "core/platform/Signal.h"
#include "core/platform/Worker.h"

#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

struct LessonRemoval {
    std::string lesson;
    std::string reason;
    bool operator==(const LessonRemoval&) const = default;
};

struct LessonReplacement {
    std::string oldText;
    std::string newText;
    bool operator==(const LessonReplacement&) const = default;
};

class TestLibraryStore final : public TestLibrary {
public:
    static constexpr std::size_t kMaxLessons = 30;

    // Creates `localDir` (normally ~/.varnel) and loads the global cases and lessons.
    explicit TestLibraryStore(std::filesystem::path localDir, std::ostream& console = std::cout);
    TestLibraryStore();
    ~TestLibraryStore() override;
    TestLibraryStore(const TestLibraryStore&) = delete;
    TestLibraryStore& operator=(const TestLibraryStore&) = delete;

    const std::vector<SavedTestCase>& testCases() const override { return testCases_; }
    const std::vector<TessikFlowRef>& tessikFlows() const override { return tessikFlows_; }
    const std::vector<TessikQAItem>& tessikQAItems() const { return tessikQAItems_; }
    bool isFetchingFlows() const { return isFetchingFlows_; }
    const std::vector<std::string>& lessons() const { return lessons_; }
    const std::vector<LessonRemoval>& pendingLessonRemovals() const { return pendingRemovals_; }
    const std::vector<LessonReplacement>& pendingLessonReplacements() const { return pendingReplacements_; }
    const std::string& currentBundleId() const { return currentBundleId_; }
    const std::filesystem::path& fileURL() const { return fileURL_; }
    const std::filesystem::path& lessonsURL() const { return lessonsURL_; }
    const std::optional<std::filesystem::path>& repoDir() const { return repoDir_; }

    // Ignored when blank, unchanged, or not a plain name (letters, digits, ".", "-", "_", no "..").
    void setBundleId(const std::string& bundleId, const std::string& platform) override;
    // A path to no folder is taken as none: the project folder is never made.
    void setProjectPath(const std::optional<std::string>& path) override;

    // Inserts or replaces by id (the first case with it), then writes the active file and the project copy.
    void save(const SavedTestCase& testCase);
    // Removes every case with the id, then writes as `save` does.
    void remove(const tessik::Uuid& id);
    // Records a run's result on the case; unknown ids change nothing.
    void updateResult(const tessik::Uuid& id, std::int64_t passed, std::int64_t total, std::int64_t duration);

    // Fetches the recorded flows and the QA checklist with `fetch` on `worker`, and stores
    // what arrived on `executor` (the main thread): a list whose answer did not come keeps
    // what it held. A call while a fetch runs is dropped.
    using TessikFetch = std::function<TessikData()>;
    void fetchTessikData(Worker& worker, Executor& executor, TessikFetch fetch = [] { return fetchAllFromMCP(); });
    // The lists of a completed fetch (main thread); absent lists stay as they are.
    void setFetched(TessikData data);

    std::string lessonsText() const override;
    void extractAndSaveLessons(const std::vector<FeedItem>& items) override;
    // The lesson actions name the row the user saw: its position and its text. When the list
    // no longer holds that text there (it changed under the user's click), nothing happens.
    void removeLesson(std::size_t index, std::string_view lesson);
    void approveRemoval(std::size_t index, std::string_view lesson);
    void approveReplacement(std::size_t index, std::string_view oldText, std::string_view newText);
    void dismissRemoval(std::size_t index, std::string_view lesson);
    void dismissReplacement(std::size_t index, std::string_view oldText, std::string_view newText);

    // Told after any change of the cases, lessons, pending suggestions or fetched lists.
    Signal<> changed;

    // The cases of a case file's text, each decoded on its own (`skipped` counts the bad
    // ones); none when the text is not a JSON array.
    static std::optional<std::vector<SavedTestCase>> decodeCases(std::string_view text, std::size_t& skipped);
    // The strings of the first bracketed JSON array in `text` (brackets inside strings skipped).
    static std::optional<std::vector<std::string>> parseJSONArray(std::string_view text);

private:
    // Why a lessons write happens: only the user may empty a lessons file.
    enum class LessonsWrite { automatic, userRemoval };

    void load();
    void loadLessons();
    void saveCases();
    void saveLessons(LessonsWrite why);
    void mergeFromRepo();
    // The project's copy folder while the project folder is there; `.varnel` is made inside it
    // when missing, the project folder never.
    std::optional<std::filesystem::path> projectCopyFolder() const;
    // A case file's cases. One that does not decode is set aside, and its backup is loaded in
    // its place, as it is for a missing file; the backup itself is replaced only by a later
    // save, once the file is a good one again.
    std::optional<std::vector<SavedTestCase>> safeLoadJSON(const std::filesystem::path& file);
    static std::filesystem::path backupOf(const std::filesystem::path& file);
    // The backup's cases; one that does not decode is set aside too.
    std::optional<std::vector<SavedTestCase>> readBackup(const std::filesystem::path& file);
    std::optional<std::vector<SavedTestCase>> loadBackup(const std::filesystem::path& file);
    void tellLoadedFromBackup(const std::filesystem::path& file, std::size_t count);
    // Whose a case file is: the project's belongs to its repository.
    enum class CaseFileOwner { varnel, project };
    void safeWriteJSON(const std::vector<SavedTestCase>& cases, const std::filesystem::path& file, CaseFileOwner owner);
    void parseLessonMaintenance(std::string_view text);

    std::filesystem::path localDir_;
    std::ostream& console_;
    std::vector<SavedTestCase> testCases_;
    std::vector<TessikFlowRef> tessikFlows_;
    std::vector<TessikQAItem> tessikQAItems_;
    std::vector<std::string> lessons_;
    std::vector<LessonRemoval> pendingRemovals_;
    std::vector<LessonReplacement> pendingReplacements_;
    std::filesystem::path fileURL_;
    std::filesystem::path lessonsURL_;
    std::optional<std::filesystem::path> repoDir_;
    std::string currentBundleId_;
    std::string currentPlatform_ = "ios";
    bool isFetchingFlows_ = false;
    // Cleared when the store goes, so a fetch that comes back later stores nothing.
    Lifetime lifetime_;
    // Case files we could not read nor set aside: never written over.
    std::vector<std::filesystem::path> unwritable_;
};

}  // namespace varnel
