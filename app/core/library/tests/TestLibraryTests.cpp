// The saved test cases: the app's files, saves and deletes, the backup, damaged files set
// aside or replaced by their backup, and the project's copy.

#include "TestLibraryFixture.h"

#include "core/platform/FileQuarantine.h"
#include "varnel/testing/StreamWrites.h"

#include <algorithm>
#include <functional>

namespace varnel::library_testing {
namespace {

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

// A case file of `count` good cases.
std::string caseFile(int count) {
    std::string cases = "[";
    for (int i = 0; i < count; ++i) cases += (i ? "," : "") + caseJson(makeCase("Case " + std::to_string(i)));
    return cases + "]";
}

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

// Switching the app (in the device strip, and back) only reads: each app's cases and lessons
// come from its own files, and neither app's files are written by the switch.
TEST_F(TestLibraryTest, SwitchingAppsBackAndForthLoadsEachAppsOwnFilesAndWritesNone) {
    auto shop = local / "apps" / "com.example.shop";
    auto other = local / "apps" / "com.example.other";
    writeText(shop / "test_library.json", caseFile(6));
    writeText(shop / "lessons_ios.txt", "Scroll first\nTap twice");
    auto shopCases = readText(shop / "test_library.json");
    auto store = makeStore();
    store.setBundleId("com.example.shop", "ios");
    ASSERT_EQ(store.testCases().size(), 6u);

    store.setBundleId("com.example.other", "ios");
    EXPECT_TRUE(store.testCases().empty());
    EXPECT_TRUE(store.lessons().empty());
    store.save(makeCase("Other check"));
    EXPECT_EQ(makeStore().testCases().size(), 0u) << "nothing in the global file";

    store.setBundleId("com.example.shop", "ios");
    EXPECT_EQ(store.testCases().size(), 6u);
    EXPECT_EQ(store.lessons(), (std::vector<std::string>{"Scroll first", "Tap twice"}));
    EXPECT_EQ(readText(shop / "test_library.json"), shopCases);
    EXPECT_EQ(readText(shop / "lessons_ios.txt"), "Scroll first\nTap twice");
    EXPECT_FALSE(fs::exists(shop / "test_library.json.backup"));
    auto otherCases = tessik::json::parse(readText(other / "test_library.json"));
    ASSERT_TRUE(otherCases && otherCases->is_array());
    ASSERT_EQ(otherCases->size(), 1u);
    EXPECT_EQ((*otherCases)[0]["name"], "Other check");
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
// until the file is the store's own again. Mended too: at the start after the one that set it
// aside, the file was missing and nothing was loaded, and two saves later the backup held
// only the new case: the user's cases were lost. The backup now stays the last good copy
// until a good file has been written.
TEST_F(TestLibraryTest, ACaseFileThatDoesNotDecodeIsReplacedByItsBackup) {
    for (bool restarted : {false, true}) {
        for (std::string broken : {"", "[\n  {\n    \"id\": \""}) {
            SCOPED_TRACE(broken + (restarted ? " (then a restart)" : ""));
            fs::remove_all(local);
            writeText(local / "test_library.json.backup", caseFile(26));
            writeText(local / "test_library.json", broken);
            if (restarted) makeStore();  // set aside, and nothing saved
            console.str("");

            auto store = makeStore();
            EXPECT_EQ(store.testCases().size(), 26u);
            EXPECT_EQ(console.str().find("[Varnel] \u26A0\uFE0F test_library.json could not be read; set aside as "
                                         "test_library.corrupted-") != std::string::npos,
                      !restarted)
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
}

// Mended: a backup was written over by whatever the case file held, even a file with cases
// this version could not read; it is replaced only by a file that decodes whole.
TEST_F(TestLibraryTest, TheBackupIsNeverReplacedByLess) {
    auto store = makeStore();
    store.save(makeCase("First"));
    store.save(makeCase("Second"));
    auto goodBackup = readText(local / "test_library.json.backup");
    auto bad = caseJson(makeCase("Bad"));
    bad.replace(bad.find("\"tags\""), 6, "\"labels\"");
    writeText(local / "test_library.json", "[" + caseJson(makeCase("Good")) + "," + bad + "]");

    auto reopened = makeStore();
    reopened.save(makeCase("Third"));
    EXPECT_EQ(readText(local / "test_library.json.backup"), goodBackup);
    reopened.save(makeCase("Fourth"));
    std::size_t skipped = 0;
    EXPECT_EQ(TestLibraryStore::decodeCases(readText(local / "test_library.json.backup"), skipped)->size(), 2u)
        << "a good file written since is the new backup";
}

// Mended: a case file replaced by its backup was told as "Varnel started without it".
TEST_F(TestLibraryTest, ACaseFileReplacedByItsBackupIsToldSo) {
    writeText(local / "test_library.json.backup", "[" + caseJson(makeCase("Kept")) + "]");
    writeText(local / "test_library.json", "");
    makeStore();
    auto told = filesSetAside();
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back().file, local / "test_library.json");
    EXPECT_EQ(setAsideNotice(told.back()),
              "test_library.json could not be read; it was set aside as " + told.back().aside.string() +
                  ". Varnel started with the 1 test case(s) of test_library.json.backup instead.");
}

// A backup that does not decode either is set aside rather than written over later.
TEST_F(TestLibraryTest, ABackupThatDoesNotDecodeIsSetAsideToo) {
    writeText(local / "test_library.json.backup", "[ {");
    writeText(local / "test_library.json", "{");
    auto store = makeStore();
    EXPECT_TRUE(store.testCases().empty());
    EXPECT_FALSE(fs::exists(local / "test_library.json.backup"));
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(local))
        if (entry.path().filename().string().starts_with("test_library.json.corrupted-")) {
            ++aside;
            EXPECT_EQ(readText(entry.path()), "[ {");
        }
    EXPECT_EQ(aside, 1);
}

// Mended: the store's lines reached its console in pieces, which a line of another of
// Varnel's threads could cut; each is one write now.
TEST_F(TestLibraryTest, EachLineReachesTheConsoleInOneWrite) {
    writeText(local / "test_library.json.backup", "[" + caseJson(makeCase("Kept")) + "]");
    writeText(local / "test_library.json", "");
    varnel::testing::StreamWrites lines;
    TestLibraryStore store(local, lines);
    store.setBundleId("com.example.shop", "ios");
    // Set aside, loaded from the backup, the app chosen.
    EXPECT_EQ(lines.writes().size(), 3u) << lines.str();
    EXPECT_TRUE(lines.wroteWholeLines()) << lines.str();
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

// Mended: a project case named as one of the user's was left out of the lists, and so out of
// the project's file at the next save. Cases join by id alone; two may share a name.
TEST_F(TestLibraryTest, TheProjectCopyMergesByIdAndFollowsEverySwitch) {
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
    ASSERT_EQ(store.testCases().size(), 3u);
    EXPECT_EQ(store.testCases()[0], existing);
    EXPECT_EQ(store.testCases()[1], sameName);
    EXPECT_EQ(store.testCases()[2], fresh);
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

// The ids of the cases of a case file (none when it does not decode).
std::vector<tessik::Uuid> caseIds(const fs::path& file) {
    std::size_t skipped = 0;
    std::vector<tessik::Uuid> ids;
    for (const auto& testCase : TestLibraryStore::decodeCases(readText(file), skipped).value_or(std::vector<SavedTestCase>{}))
        ids.push_back(testCase.id);
    return ids;
}

bool holds(const std::vector<tessik::Uuid>& ids, const tessik::Uuid& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

fs::path backupOf(const fs::path& file) { return file.string() + ".backup"; }

unsigned permissionsOf(const fs::path& file) { return static_cast<unsigned>(fs::status(file).permissions() & fs::perms::mask); }

// Mended: a teammate's case named as one of the user's was not merged, so every write of the
// project's file dropped it (and the next one its backup). It stays through each way the cases
// are written, across a restart, until the user deletes it; the file keeps its permissions
// (each write made it 0600).
TEST_F(TestLibraryTest, ATeammatesCaseNamedAsTheUsersStaysInTheProjectFileUntilTheUserDeletesIt) {
    auto own = makeCase("Checkout");
    auto other = makeCase("Search");
    auto teammates = makeCase("Checkout", "Pay with the saved card");
    fs::path team = project / ".varnel" / "test_library.json";
    struct Write {
        const char* name;
        std::function<void(TestLibraryStore&)> apply;
    };
    const Write writes[] = {
        {"save", [](TestLibraryStore& store) { store.save(makeCase("Sign in")); }},
        {"delete of another case", [&](TestLibraryStore& store) { store.remove(other.id); }},
        {"result", [&](TestLibraryStore& store) { store.updateResult(own.id, 1, 1, 3); }},
        {"lessons", [](TestLibraryStore& store) {
             store.extractAndSaveLessons({FeedItem(FeedItemType::agentText, "Agent", "LESSONS_JSON: [\"Wait\"]")});
         }},
    };
    for (const auto& write : writes) {
        SCOPED_TRACE(write.name);
        fs::remove_all(local);
        writeText(local / "apps" / "com.shop" / "test_library.json", "[" + caseJson(own) + "," + caseJson(other) + "]");
        writeText(team, "[" + caseJson(teammates) + "]");
        fs::permissions(team, static_cast<fs::perms>(0644));
        writeText(project / ".varnel" / "lessons.txt", "Swipe to delete");
        fs::permissions(project / ".varnel" / "lessons.txt", static_cast<fs::perms>(0644));
        // As each start checks the setup: the project, then the app.
        auto checkSetup = [&](TestLibraryStore& store) {
            store.setProjectPath(project.string());
            store.setBundleId("com.shop", "ios");
        };

        auto store = makeStore();
        checkSetup(store);
        write.apply(store);
        EXPECT_TRUE(holds(caseIds(team), teammates.id));
        EXPECT_EQ(permissionsOf(team), 0644u);
        EXPECT_EQ(permissionsOf(project / ".varnel" / "lessons.txt"), 0644u) << "the team's lessons keep theirs too";

        auto restarted = makeStore();
        checkSetup(restarted);
        EXPECT_TRUE(holds(caseIds(team), teammates.id));
        restarted.save(makeCase("Second save"));
        EXPECT_TRUE(holds(caseIds(team), teammates.id));
        EXPECT_TRUE(holds(caseIds(backupOf(team)), teammates.id));
        EXPECT_TRUE(holds(caseIds(team), own.id));
        EXPECT_EQ(permissionsOf(team), 0644u);
        EXPECT_EQ(permissionsOf(local / "apps" / "com.shop" / "test_library.json"), 0600u) << "the user's own stays private";

        // The user's delete is the one way out.
        restarted.remove(teammates.id);
        EXPECT_FALSE(holds(caseIds(team), teammates.id));
        EXPECT_TRUE(holds(caseIds(team), own.id));
    }
}

// Mended: a project folder that was gone was made again, empty, by the library at the next
// start (and by a save), and a run against it passed instead of telling the folder missing.
// Only `.varnel` is made, inside a folder that is there.
TEST_F(TestLibraryTest, AProjectFolderThatIsGoneIsNeverMadeAgain) {
    auto store = makeStore();
    store.setProjectPath(project.string());
    EXPECT_TRUE(fs::is_directory(project / ".varnel")) << "made inside the chosen folder";

    fs::remove_all(project);
    store.save(makeCase("While it is gone"));
    EXPECT_FALSE(fs::exists(project));
    // Nor by the lessons, whose write made the folders it missed.
    store.extractAndSaveLessons({FeedItem(FeedItemType::agentText, "Agent", "LESSONS_JSON: [\"Wait\"]")});
    EXPECT_FALSE(fs::exists(project));

    auto restarted = makeStore();
    restarted.setProjectPath(project.string());
    restarted.setBundleId("com.shop", "ios");
    restarted.save(makeCase("After the restart"));
    EXPECT_FALSE(fs::exists(project));
    EXPECT_FALSE(restarted.repoDir());
}

}  // namespace
}  // namespace varnel::library_testing
