#include "core/agent/FakeRunner.h"
#include "core/library/TestLibraryStore.h"

#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace varnel {
namespace {

using tessik::testing::TemporaryDirectory;
namespace fs = std::filesystem;

std::string readText(const fs::path& file) {
    std::ifstream in(file);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeText(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}

std::vector<fs::path> corruptedCopies(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("test_library.corrupted-")) found.push_back(entry.path());
    return found;
}

SavedTestCase makeCase(std::string name, std::string prompt = "Open settings") {
    SavedTestCase testCase;
    testCase.id = tessik::Uuid::random();
    testCase.name = std::move(name);
    testCase.prompt = std::move(prompt);
    testCase.createdAt = tessik::Date::now();
    return testCase;
}

std::string caseJson(const SavedTestCase& testCase) { return tessik::json::dumpPretty(tessik::json::encode(testCase)); }

class TestLibraryTest : public ::testing::Test {
protected:
    TemporaryDirectory home{"library"};
    fs::path local = home.path() / ".varnel";
    fs::path project = home.path() / "project";
    std::ostringstream console;
    TestLibraryStore makeStore() { return TestLibraryStore(local, console); }
};

TEST_F(TestLibraryTest, ChoosingTheAppSwitchesFilesTrimmedAndOnlyOnChange) {
    auto store = makeStore();
    store.setBundleId(" com.example.shop\n", "iOS");
    EXPECT_EQ(store.fileURL(), local / "apps" / "com.example.shop" / "test_library.json");
    EXPECT_EQ(store.lessonsURL(), local / "apps" / "com.example.shop" / "lessons_ios.txt");
    EXPECT_EQ(console.str(), "[TestLibrary] setBundleId(com.example.shop, ios) \u2014 loaded 0 lessons (was 0)\n");

    console.str("");
    store.setBundleId("com.example.shop", "ios");
    store.setBundleId("   ", "ios");
    EXPECT_EQ(console.str(), "");
    EXPECT_EQ(store.currentBundleId(), "com.example.shop");

    writeText(local / "apps" / "com.example.shop" / "lessons_android.txt", "Scroll first\nTap twice");
    store.setBundleId("com.example.shop", "android");
    EXPECT_EQ(store.fileURL(), local / "apps" / "com.example.shop" / "test_library.json");
    EXPECT_EQ(store.lessons(), (std::vector<std::string>{"Scroll first", "Tap twice"}));
}

// Mended: the bundle id names a folder, so only a plain name is accepted.
TEST_F(TestLibraryTest, ABundleIdThatIsNoPlainNameIsRefused) {
    auto store = makeStore();
    for (std::string id : {"../evil", "a/b", "com..x", "shop app", "x\\y"}) {
        store.setBundleId(id, "ios");
        EXPECT_EQ(store.currentBundleId(), "") << id;
        EXPECT_EQ(store.fileURL(), local / "test_library.json") << id;
    }
    EXPECT_FALSE(fs::exists(home.path() / "evil"));
}

TEST_F(TestLibraryTest, SaveReplacesTheFirstCaseWithTheIdAndDeleteRemovesAll) {
    auto store = makeStore();
    auto first = makeCase("Login");
    auto twin = first;
    twin.name = "Login twin";
    writeText(local / "test_library.json", "[" + caseJson(first) + "," + caseJson(twin) + "]");
    auto reloaded = makeStore();
    auto changed = first;
    changed.name = "Login renamed";
    reloaded.save(changed);
    ASSERT_EQ(reloaded.testCases().size(), 2u);
    EXPECT_EQ(reloaded.testCases()[0].name, "Login renamed");
    EXPECT_EQ(reloaded.testCases()[1].name, "Login twin");
    reloaded.remove(first.id);
    EXPECT_TRUE(reloaded.testCases().empty());
    // Deleting the last case writes the empty list the user asked for.
    EXPECT_TRUE(makeStore().testCases().empty());
}

TEST_F(TestLibraryTest, BlankNamesAreFilteredAtLoadButANewlineNameIsKept) {
    auto store = makeStore();
    store.save(makeCase("\n"));
    store.save(makeCase("   "));
    store.save(makeCase("Good"));
    console.str("");
    auto reloaded = makeStore();
    ASSERT_EQ(reloaded.testCases().size(), 2u);
    EXPECT_EQ(reloaded.testCases()[0].name, "\n");
    EXPECT_EQ(console.str(), "[Varnel] \u26A0\uFE0F Filtered 1 invalid test case(s)\n");
}

TEST_F(TestLibraryTest, TheBackupHoldsTheContentBeforeTheLastSave) {
    auto store = makeStore();
    store.save(makeCase("First"));
    auto afterFirst = readText(local / "test_library.json");
    store.save(makeCase("Second"));
    EXPECT_EQ(readText(local / "test_library.json.backup"), afterFirst);
    EXPECT_NE(readText(local / "test_library.json"), afterFirst);
}

// Mended: the backup was copied unchecked (a full disk left a partial one, and nothing said
// so); it is now written whole or not at all, and a failure is told.
TEST_F(TestLibraryTest, ABackupThatCannotBeWrittenIsToldAndLeavesNoPartialFile) {
    auto store = makeStore();
    store.save(makeCase("First"));
    fs::create_directories(local / "test_library.json.backup" / "in-the-way");
    console.str("");
    store.save(makeCase("Second"));
    EXPECT_NE(console.str().find("Failed to back up test_library.json"), std::string::npos) << console.str();
    EXPECT_TRUE(fs::is_directory(local / "test_library.json.backup"));
    for (const auto& entry : fs::directory_iterator(local)) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }
    EXPECT_EQ(makeStore().testCases().size(), 2u);
}

// Mended: one bad case no longer empties the library; the good ones stay and the file as
// it was is kept aside under the corrupted name.
TEST_F(TestLibraryTest, ACaseWithoutTagsIsSkippedTheOthersKeptAndTheFileSetAside) {
    auto good = makeCase("Good");
    auto bad = caseJson(makeCase("Bad"));
    auto tags = bad.find("\"tags\"");
    ASSERT_NE(tags, std::string::npos);
    bad.replace(tags, 6, "\"labels\"");
    auto original = "[" + caseJson(good) + "," + bad + "]";
    writeText(local / "test_library.json", original);

    auto store = makeStore();
    ASSERT_EQ(store.testCases().size(), 1u);
    EXPECT_EQ(store.testCases()[0], good);
    auto aside = corruptedCopies(local);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readText(aside[0]), original);
    EXPECT_NE(console.str().find("[Varnel] \u26A0\uFE0F Skipped 1 unreadable test case(s) of test_library.json; the "
                                 "file as it was is copied to test_library.corrupted-"),
              std::string::npos)
        << console.str();

    store.save(makeCase("New"));
    EXPECT_EQ(makeStore().testCases().size(), 2u);
}

// Mended: the team copy with one bad case is loaded twice within a second at start (the
// project, then the app); the second copy gets its own name, so saves still reach the file.
TEST_F(TestLibraryTest, CopiesSetAsideInOneSecondNeverCollideAndSavesGoOn) {
    auto bad = caseJson(makeCase("Bad"));
    bad.replace(bad.find("\"tags\""), 6, "\"labels\"");
    auto original = "[" + caseJson(makeCase("Good")) + "," + bad + "]";
    fs::path team = project / ".varnel" / "test_library.json";
    writeText(team, original);

    auto store = makeStore();
    store.setProjectPath(project.string());
    store.setBundleId("com.shop", "ios");
    auto copies = corruptedCopies(project / ".varnel");
    ASSERT_EQ(copies.size(), 2u);
    for (const auto& copy : copies) EXPECT_EQ(readText(copy), original);
    console.str("");
    store.save(makeCase("New"));
    EXPECT_EQ(console.str().find("Not writing"), std::string::npos) << console.str();
    std::size_t skipped = 0;
    EXPECT_EQ(TestLibraryStore::decodeCases(readText(team), skipped)->size(), 2u);
}

// Mended: a truncated or empty case file gives way to its backup, which later saves keep
// until the file is the store's own again.
TEST_F(TestLibraryTest, ACaseFileThatDoesNotDecodeIsReplacedByItsBackup) {
    for (std::string broken : {"", "[\n  {\n    \"id\": \""}) {
        SCOPED_TRACE(broken);
        fs::remove_all(local);
        std::string cases = "[";
        for (int i = 0; i < 26; ++i) cases += (i ? "," : "") + caseJson(makeCase("Case " + std::to_string(i)));
        cases += "]";
        writeText(local / "test_library.json.backup", cases);
        writeText(local / "test_library.json", broken);
        console.str("");

        auto store = makeStore();
        EXPECT_EQ(store.testCases().size(), 26u);
        EXPECT_NE(console.str().find("[Varnel] \u26A0\uFE0F test_library.json could not be read; set aside as "
                                     "test_library.corrupted-"),
                  std::string::npos)
            << console.str();
        EXPECT_NE(console.str().find("[Varnel] \u21A9\uFE0F Loaded 26 test case(s) from test_library.json.backup\n"),
                  std::string::npos)
            << console.str();
        store.save(makeCase("One"));
        store.save(makeCase("Two"));
        std::size_t skipped = 0;
        EXPECT_EQ(TestLibraryStore::decodeCases(readText(local / "test_library.json.backup"), skipped)->size(), 27u);
        EXPECT_EQ(makeStore().testCases().size(), 28u);
    }
}

TEST_F(TestLibraryTest, AFileThatIsNoListIsMovedAsideAndTheNextSaveStartsAfresh) {
    writeText(local / "test_library.json", "{ not json");
    auto store = makeStore();
    EXPECT_TRUE(store.testCases().empty());
    EXPECT_EQ(corruptedCopies(local).size(), 1u);
    EXPECT_FALSE(fs::exists(local / "test_library.json"));
    store.save(makeCase("Only"));
    EXPECT_EQ(makeStore().testCases().size(), 1u);
}

// Mended: a case file in the way that can be neither read nor moved is never written over.
TEST_F(TestLibraryTest, AFolderInTheWayOfTheCaseFileIsNotWrittenOver) {
    fs::create_directories(local / "test_library.json" / "inner");
    auto store = makeStore();
    store.save(makeCase("Kept in memory"));
    EXPECT_EQ(store.testCases().size(), 1u);
    EXPECT_TRUE(fs::is_directory(local / "test_library.json" / "inner"));
}

TEST_F(TestLibraryTest, TheProjectCopyMergesByNameAndIdAndFollowsEverySwitch) {
    auto existing = makeCase("Checkout");
    auto sameName = makeCase("Checkout");
    auto sameId = makeCase("Other name");
    sameId.id = existing.id;
    auto fresh = makeCase("Search");
    writeText(project / ".varnel" / "test_library.json",
              "[" + caseJson(sameName) + "," + caseJson(sameId) + "," + caseJson(fresh) + "]");
    writeText(project / ".varnel" / "lessons.txt", "Scroll First\n  \n\nWait for the spinner");
    writeText(local / "apps" / "com.shop" / "test_library.json", "[" + caseJson(existing) + "]");
    writeText(local / "apps" / "com.shop" / "lessons_ios.txt", "scroll first");

    auto store = makeStore();
    store.setProjectPath(project.string());
    store.setBundleId("com.shop", "ios");
    // Mended: the copy is merged again after the switch; a case sharing an id is not added twice.
    ASSERT_EQ(store.testCases().size(), 2u);
    EXPECT_EQ(store.testCases()[0], existing);
    EXPECT_EQ(store.testCases()[1], fresh);
    EXPECT_EQ(store.lessons(), (std::vector<std::string>{"scroll first", "  ", "Wait for the spinner"}));

    store.setProjectPath("");
    EXPECT_FALSE(store.repoDir());
    auto projectCases = readText(project / ".varnel" / "test_library.json");
    store.save(makeCase("Local only"));
    EXPECT_EQ(readText(project / ".varnel" / "test_library.json"), projectCases);
}

TEST_F(TestLibraryTest, SavesWriteTheProjectCopyOfTheCasesButLeaveItsLessonsAlone) {
    writeText(project / ".varnel" / "lessons.txt", "");
    auto store = makeStore();
    store.setProjectPath(project.string());
    writeText(project / ".varnel" / "lessons.txt", "A teammate's lesson");
    store.save(makeCase("Shared"));
    std::size_t skipped = 0;
    auto copy = TestLibraryStore::decodeCases(readText(project / ".varnel" / "test_library.json"), skipped);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->size(), 1u);
    // Mended: a case save never rewrites the team's lessons.
    EXPECT_EQ(readText(project / ".varnel" / "lessons.txt"), "A teammate's lesson");
}

// ---- lessons ----

std::vector<FeedItem> feed(std::initializer_list<std::string> details) {
    std::vector<FeedItem> items;
    for (const auto& detail : details) items.emplace_back(FeedItemType::agentText, "Agent", detail);
    return items;
}

// The feed of a recorded run as the runner hands it over, final report last.
std::vector<FeedItem> recordedRunFeed() {
    auto script = parseTranscript(readText(VARNEL_TEST_DATA "/lessons-run.jsonl"));
    EXPECT_TRUE(script.ok());
    std::vector<FeedItem> items;
    if (script.ok())
        for (const auto& step : script->steps) items.push_back(step.item);
    return items;
}

TEST_F(TestLibraryTest, ARecordedRunTeachesLessonsAndProposesRemovalsAndReplacements) {
    writeText(local / "apps" / "com.example.shop" / "lessons_ios.txt",
              "Home tab needs a double tap\nCatalogue loads slowly\nCart badge lags");
    auto store = makeStore();
    store.setBundleId("com.example.shop", "ios");
    store.extractAndSaveLessons(recordedRunFeed());

    const std::vector<std::string> learned = {"Home tab needs a double tap", "Catalogue loads slowly", "Cart badge lags",
                                              "Sign-in button: label tap fails, use coordinates (289,515)",
                                              "Catalogue: scroll down to see the last row"};
    EXPECT_EQ(store.lessons(), learned);
    EXPECT_EQ(store.pendingLessonRemovals(),
              (std::vector<LessonRemoval>{{"Home tab needs a double tap", "Home tab answers a single tap now"},
                                          {"Catalogue loads slowly", "Agent suggests removal"},
                                          {"Catalogue loads slowly", "Marked as outdated by agent"}}));
    EXPECT_EQ(store.pendingLessonReplacements(),
              (std::vector<LessonReplacement>{{"Cart badge lags", "Cart badge updates within a second"}}));

    store.approveReplacement(0, "Cart badge lags", "Cart badge updates within a second");
    store.approveRemoval(1, "Catalogue loads slowly");
    store.dismissRemoval(1, "Catalogue loads slowly");
    EXPECT_EQ(readText(store.lessonsURL()), "Home tab needs a double tap\nCart badge updates within a second\n"
                                            "Sign-in button: label tap fails, use coordinates (289,515)\n"
                                            "Catalogue: scroll down to see the last row");
    ASSERT_EQ(store.pendingLessonRemovals().size(), 1u);
    EXPECT_EQ(store.pendingLessonRemovals()[0].lesson, "Home tab needs a double tap");

    // The same run again teaches nothing new and writes nothing.
    fs::remove(store.lessonsURL());
    store.extractAndSaveLessons(recordedRunFeed());
    EXPECT_FALSE(fs::exists(store.lessonsURL()));
}

TEST_F(TestLibraryTest, LessonsTextListsEachLessonAfterADash) {
    auto store = makeStore();
    EXPECT_EQ(store.lessonsText(), "");
    store.extractAndSaveLessons(feed({"LESSONS_JSON: [\"Scroll the list\", \"Tap the icon\"]"}));
    EXPECT_EQ(store.lessonsText(), "- Scroll the list\n- Tap the icon");
    EXPECT_EQ(readText(local / "lessons.txt"), "Scroll the list\nTap the icon");
}

TEST_F(TestLibraryTest, NewLessonsKeepTheNewestThirty) {
    std::string file;
    for (int i = 0; i < 29; ++i) file += (i ? "\n" : "") + ("Lesson " + std::to_string(i));
    writeText(local / "lessons.txt", file);
    auto store = makeStore();
    store.extractAndSaveLessons(feed({"LESSONS_JSON: [\"New A\", \"New B\", \"New C\"]"}));
    ASSERT_EQ(store.lessons().size(), 30u);
    EXPECT_EQ(store.lessons().front(), "Lesson 2");
    EXPECT_EQ(store.lessons().back(), "New C");
    std::string expected;
    for (const auto& lesson : store.lessons()) expected += (expected.empty() ? "" : "\n") + lesson;
    EXPECT_EQ(readText(local / "lessons.txt"), expected);
}

TEST_F(TestLibraryTest, LessonArraysFollowTheMarkerRules) {
    struct Case {
        const char* what;
        std::vector<std::string> feedDetails;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"same text in another case adds nothing", {"LESSONS_JSON: [\"existing LESSON\"]"}, {"Existing lesson"}},
        {"a text twice is added twice", {"LESSONS_JSON: [\"Twice\", \"Twice\"]"}, {"Existing lesson", "Twice", "Twice"}},
        // Mended: the bracket scan skips brackets inside strings.
        {"a bracket inside a string", {"LESSONS_JSON: [\"Press ] then [\"]"}, {"Existing lesson", "Press ] then ["}},
        {"the newest item wins", {"LESSONS_JSON: [\"Old\"]", "LESSONS_JSON: [\"Newer\"]"}, {"Existing lesson", "Newer"}},
        {"not all strings", {"LESSONS_JSON: [\"A\", 3]"}, {"Existing lesson"}},
        {"no closing bracket", {"LESSONS_JSON: [\"A\""}, {"Existing lesson"}},
    };
    for (const auto& c : cases) {
        TemporaryDirectory folder{"lessons"};
        writeText(folder.path() / "lessons.txt", "Existing lesson");
        std::ostringstream out;
        TestLibraryStore store(folder.path(), out);
        std::vector<FeedItem> items;
        for (const auto& detail : c.feedDetails) items.emplace_back(FeedItemType::complete, "Done", detail);
        store.extractAndSaveLessons(items);
        EXPECT_EQ(store.lessons(), c.expected) << c.what;
    }
}

TEST_F(TestLibraryTest, PruneAndMaintenanceOnlyProposeChanges) {
    writeText(local / "lessons.txt", "Keep me\nOld wording");
    auto store = makeStore();
    store.extractAndSaveLessons(feed({
        "Report done.\nPRUNE_LESSONS: [\"Ghost\", \"Keep me\"]",
        // The layout the agent is asked for: the marker alone on its line, the block fenced.
        "LESSONS_MAINTENANCE:\n```\nRemove: [\"A\", \"B\", \"C\"]\nWhy: stale, wrong\n"
        "Replace: {\"Old wording\": \"New wording\"}\n```\nRemove: [\"ignored\"]",
    }));
    EXPECT_EQ(store.pendingLessonRemovals(), (std::vector<LessonRemoval>{{"A", "stale"},
                                                                          {"B", "wrong"},
                                                                          {"C", "Agent suggests removal"},
                                                                          {"Ghost", "Marked as outdated by agent"},
                                                                          {"Keep me", "Marked as outdated by agent"}}));
    EXPECT_EQ(store.pendingLessonReplacements(), (std::vector<LessonReplacement>{{"Old wording", "New wording"}}));
    EXPECT_EQ(readText(local / "lessons.txt"), "Keep me\nOld wording");

    store.approveReplacement(0, "Old wording", "New wording");
    EXPECT_EQ(store.lessons(), (std::vector<std::string>{"Keep me", "New wording"}));
    store.dismissRemoval(99, "A");
    store.approveRemoval(99, "A");
    EXPECT_EQ(store.pendingLessonRemovals().size(), 5u);
    store.dismissRemoval(0, "A");
    EXPECT_EQ(store.pendingLessonRemovals().front().lesson, "B");
}

TEST_F(TestLibraryTest, ApprovingARemovalTakesEveryCaseOfTheLesson) {
    writeText(local / "lessons.txt", "Swipe left\nSWIPE LEFT\nOther");
    auto store = makeStore();
    store.extractAndSaveLessons(feed({"PRUNE_LESSONS: [\"swipe left\"]"}));
    store.approveRemoval(0, "swipe left");
    EXPECT_EQ(store.lessons(), (std::vector<std::string>{"Other"}));
    EXPECT_EQ(readText(local / "lessons.txt"), "Other");
}

// Mended: a lesson the user removes stays removed, even the last one, in the team's copy too.
TEST_F(TestLibraryTest, RemovingTheLastLessonEmptiesTheFile) {
    writeText(local / "lessons.txt", "Only lesson");
    auto store = makeStore();
    store.setProjectPath(project.string());
    store.removeLesson(5, "Only lesson");
    EXPECT_EQ(store.lessons().size(), 1u);
    store.removeLesson(0, "Only lesson");
    EXPECT_TRUE(store.lessons().empty());
    EXPECT_EQ(readText(local / "lessons.txt"), "");
    EXPECT_EQ(readText(project / ".varnel" / "lessons.txt"), "");
    EXPECT_TRUE(makeStore().lessons().empty());
}

// Mended: a click acts on the row the user saw; when the list changed under it (a run's
// lessons arrived, another row went first) the action does nothing.
TEST_F(TestLibraryTest, ALessonActionOnAChangedListDoesNothing) {
    writeText(local / "lessons.txt", "First\nSecond");
    auto store = makeStore();
    store.extractAndSaveLessons(feed({"LESSONS_MAINTENANCE:\nRemove: [\"First\"]\nReplace: {\"Second\": \"2nd\"}"}));
    const auto lessons = store.lessons();
    const auto removals = store.pendingLessonRemovals();
    const auto replacements = store.pendingLessonReplacements();

    store.removeLesson(0, "Second");
    store.approveRemoval(0, "Second");
    store.dismissRemoval(0, "Second");
    store.approveReplacement(0, "Second", "two");
    store.dismissReplacement(0, "First", "2nd");
    EXPECT_EQ(store.lessons(), lessons);
    EXPECT_EQ(store.pendingLessonRemovals(), removals);
    EXPECT_EQ(store.pendingLessonReplacements(), replacements);

    store.dismissReplacement(0, "Second", "2nd");
    EXPECT_TRUE(store.pendingLessonReplacements().empty());
    store.removeLesson(1, "Second");
    EXPECT_EQ(store.lessons(), (std::vector<std::string>{"First"}));
}

TEST_F(TestLibraryTest, AReplacementThatEmptiesNothingNeverBlanksAFileWithLessons) {
    writeText(local / "lessons.txt", "Kept");
    auto store = makeStore();
    store.removeLesson(0, "Kept");  // the user's choice: written
    writeText(local / "lessons.txt", "Written meanwhile");
    store.extractAndSaveLessons(feed({"LESSONS_MAINTENANCE: Replace: {\"x\": \"y\"}"}));
    store.approveReplacement(0, "x", "y");
    EXPECT_NE(console.str().find("[TestLibrary] Skipping saveLessons \u2014 would overwrite existing file with empty content"),
              std::string::npos);
    EXPECT_EQ(readText(local / "lessons.txt"), "Written meanwhile");
}

}  // namespace
}  // namespace varnel
