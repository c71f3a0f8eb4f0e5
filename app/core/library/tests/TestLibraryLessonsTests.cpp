// The lessons a run teaches: taken from a recorded run, the newest thirty kept, the marker
// rules, proposed removals and replacements, and actions on a list that changed.

#include "TestLibraryFixture.h"

#include "core/agent/FakeRunner.h"

#include <nlohmann/json.hpp>

namespace varnel::library_testing {
namespace {

// Each string becomes the text of one agent item, in the order given, so the last argument is the
// newest item of the feed.
std::vector<FeedItem> feed(std::initializer_list<std::string> details) {
    std::vector<FeedItem> items;
    for (const auto& detail : details) items.emplace_back(FeedItemType::agentText, "Agent", detail);
    return items;
}

// The feed of a recorded run as the runner hands it over, final report last.
std::vector<FeedItem> recordedRunFeed() {
    // EXPECT rather than ASSERT: gtest's ASSERT macros return without a value, which a function
    // returning a vector cannot do. A transcript that does not parse therefore fails here and
    // yields an empty feed.
    auto script = parseTranscript(readText(VARNEL_TEST_DATA "/lessons-run.jsonl"));
    EXPECT_TRUE(script.ok());
    std::vector<FeedItem> items;
    if (script.ok())
        for (const auto& step : script->steps) items.push_back(step.item);
    return items;
}

TEST_F(TestLibraryTest, ARecordedRunTeachesLessonsAndProposesRemovalsAndReplacements) {
    // The file is in place before the app is chosen, since setBundleId is what loads
    // lessons_ios.txt. The recorded run's removals and replacement name these three lines, so they
    // have to match its texts.
    writeText(local / "apps" / "com.example.shop" / "lessons_ios.txt",
              "Home tab needs a double tap\nCatalogue loads slowly\nCart badge lags");
    auto store = makeStore();
    store.setBundleId("com.example.shop", "ios");
    store.extractAndSaveLessons(recordedRunFeed());

    // Known lessons keep their places and the new ones go after them. The lessons named for
    // removal or replacement are still here, because the run only proposes those changes.
    const std::vector<std::string> learned = {"Home tab needs a double tap", "Catalogue loads slowly", "Cart badge lags",
                                              "Sign-in button: label tap fails, use coordinates (289,515)",
                                              "Catalogue: scroll down to see the last row"};
    EXPECT_EQ(store.lessons(), learned);
    // Proposals are not joined by lesson: "Catalogue loads slowly" stands twice, once for each
    // reason given.
    EXPECT_EQ(store.pendingLessonRemovals(),
              (std::vector<LessonRemoval>{{"Home tab needs a double tap", "Home tab answers a single tap now"},
                                          {"Catalogue loads slowly", "Agent suggests removal"},
                                          {"Catalogue loads slowly", "Marked as outdated by agent"}}));
    EXPECT_EQ(store.pendingLessonReplacements(),
              (std::vector<LessonReplacement>{{"Cart badge lags", "Cart badge updates within a second"}}));

    // An approved row leaves the pending list and the rows after it move up. That is why index 1
    // is used twice: after the approval, a second row for "Catalogue loads slowly" would have
    // moved from 2 to 1.
    store.approveReplacement(0, "Cart badge lags", "Cart badge updates within a second");
    store.approveRemoval(1, "Catalogue loads slowly");
    store.dismissRemoval(1, "Catalogue loads slowly");
    // The new wording takes the place of the old one instead of going to the end. It is second
    // here, not third, because the catalogue lesson before it was removed. The lines are parted by
    // line breaks, with none after the last.
    EXPECT_EQ(readText(store.lessonsURL()), "Home tab needs a double tap\nCart badge updates within a second\n"
                                            "Sign-in button: label tap fails, use coordinates (289,515)\n"
                                            "Catalogue: scroll down to see the last row");
    ASSERT_EQ(store.pendingLessonRemovals().size(), 1u);
    EXPECT_EQ(store.pendingLessonRemovals()[0].lesson, "Home tab needs a double tap");

    // The same run again teaches nothing new and writes nothing.
    fs::remove(store.lessonsURL());
    // With the file deleted first, even a save of unchanged text would show, as it would bring the
    // file back.
    store.extractAndSaveLessons(recordedRunFeed());
    EXPECT_FALSE(fs::exists(store.lessonsURL()));
}

TEST_F(TestLibraryTest, LessonsTextListsEachLessonAfterADash) {
    auto store = makeStore();
    EXPECT_EQ(store.lessonsText(), "");
    store.extractAndSaveLessons(feed({"LESSONS_JSON: [\"Scroll the list\", \"Tap the icon\"]"}));
    EXPECT_EQ(store.lessonsText(), "- Scroll the list\n- Tap the icon");
    // No app was chosen, so the lessons go to lessons.txt directly in the store's folder. The
    // dashes belong to lessonsText alone and are not written to the file.
    EXPECT_EQ(readText(local / "lessons.txt"), "Scroll the list\nTap the icon");
}

TEST_F(TestLibraryTest, NewLessonsKeepTheNewestThirty) {
    std::string file;
    // The break goes before each line but the first, so the file holds exactly 29 lines and no
    // empty last one.
    for (int i = 0; i < 29; ++i) file += (i ? "\n" : "") + ("Lesson " + std::to_string(i));
    writeText(local / "lessons.txt", file);
    auto store = makeStore();
    // 29 known and 3 new make 32, two over the limit of thirty. The two oldest, "Lesson 0" and
    // "Lesson 1", go, which leaves "Lesson 2" in front.
    store.extractAndSaveLessons(feed({"LESSONS_JSON: [\"New A\", \"New B\", \"New C\"]"}));
    ASSERT_EQ(store.lessons().size(), 30u);
    EXPECT_EQ(store.lessons().front(), "Lesson 2");
    EXPECT_EQ(store.lessons().back(), "New C");
    // The file must hold the same thirty in the same order, so that the shortened list is what a
    // later start loads.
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
    // Each case starts from "Existing lesson". A new text is compared, ignoring case, with the
    // lessons known before the run and not with others of the same array, hence "Twice" twice.
    // Only the newest item with the marker counts: "Old" is not added. One element that is no
    // string drops the whole array, so "A" is lost along with the 3.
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
        // A folder and a store for each case, apart from the fixture's, so that lessons learned in
        // one case are not known in the next.
        TemporaryDirectory folder{"lessons"};
        writeText(folder.path() / "lessons.txt", "Existing lesson");
        std::ostringstream out;
        TestLibraryStore store(folder.path(), out);
        std::vector<FeedItem> items;
        // These are items of type complete, where other tests pass agentText: the marker is found
        // in both.
        for (const auto& detail : c.feedDetails) items.emplace_back(FeedItemType::complete, "Done", detail);
        store.extractAndSaveLessons(items);
        EXPECT_EQ(store.lessons(), c.expected) << c.what;
    }
}

// Mended: a lesson holding a line break was kept as given, so the lessons file, one lesson a
// line, gave it back as two after a restart. Its lines are joined by one space when it is
// collected; a lesson without a break is written as before.
TEST_F(TestLibraryTest, ALessonWithLineBreaksStaysOneLessonThroughARestart) {
    struct Case {
        const char* what;
        std::string given;
        std::string kept;
    };
    // Spaces and tabs touching a break go with it: in "Tap Save  \r\n   then wait" the two spaces,
    // the CRLF and the three spaces become one space. Several breaks in a row also give one space,
    // and breaks at either end give none. Without a break, inner spacing is left as it is.
    const std::vector<Case> cases = {
        {"a line feed", "Multi\nline lesson: first", "Multi line lesson: first"},
        {"CRLF with spaces around it", "Tap Save  \r\n   then wait", "Tap Save then wait"},
        {"a lone carriage return", "Open\rthe cart", "Open the cart"},
        {"blank lines between", "First part\n\n \t\nsecond part", "First part second part"},
        {"breaks at both ends", "\n  Scroll down \n", "Scroll down"},
        {"no break: inner spaces and tabs kept", "Keep  two\tgaps", "Keep  two\tgaps"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryDirectory folder{"lessons"};
        std::ostringstream out;
        // dump() quotes the text and writes its breaks as JSON escapes, so the array stays valid
        // JSON and the real break appears only once the store has parsed it. The second lesson
        // shows that the border between two lessons holds.
        auto lessonsJson = "LESSONS_JSON: [" + nlohmann::json(c.given).dump() + ", \"Second lesson\"]";
        {
            TestLibraryStore store(folder.path(), out);
            store.extractAndSaveLessons(feed({lessonsJson}));
            EXPECT_EQ(store.lessons(), (std::vector<std::string>{c.kept, "Second lesson"}));
        }
        EXPECT_EQ(readText(folder.path() / "lessons.txt"), c.kept + "\nSecond lesson");
        TestLibraryStore restarted(folder.path(), out);
        EXPECT_EQ(restarted.lessons(), (std::vector<std::string>{c.kept, "Second lesson"}));
        // The same lesson again is known in its joined form.
        restarted.extractAndSaveLessons(feed({lessonsJson}));
        // The given text still has its break, so it has to be joined before it is compared with
        // the known lessons. Compared as given, it would be added as a third.
        EXPECT_EQ(restarted.lessons().size(), 2u);
    }
}

// The maintenance texts name lessons as the file holds them: a suggested rewording with a
// break is joined before it is pending, and a removal or an old text with one still matches.
TEST_F(TestLibraryTest, MaintenanceTextsWithLineBreaksNameTheOneLineLessons) {
    writeText(local / "lessons.txt", "Old wording here\nStale hint\nOutdated tip");
    auto store = makeStore();
    // The doubled backslashes are JSON escapes inside the strings, while the single \n before
    // "Replace:" is a real line break in the agent's text. The two markers stand in different
    // items, and both are read in one run.
    store.extractAndSaveLessons(feed({
        "PRUNE_LESSONS: [\"Outdated\\r\\ntip\"]",
        "LESSONS_MAINTENANCE: Remove: [\"Stale\\nhint\"]\n"
        "Replace: {\"Old wording\\nhere\": \"New wording\\n  on two lines\"}",
    }));
    EXPECT_EQ(store.pendingLessonReplacements(),
              (std::vector<LessonReplacement>{{"Old wording here", "New wording on two lines"}}));
    // Removals from the maintenance block come before the pruned ones, although the prune item is
    // the earlier one in the feed.
    EXPECT_EQ(store.pendingLessonRemovals(), (std::vector<LessonRemoval>{{"Stale hint", "Agent suggests removal"},
                                                                          {"Outdated tip", "Marked as outdated by agent"}}));
    // Both removals are approved at index 0: once "Stale hint" is gone, "Outdated tip" has moved
    // up from 1.
    store.approveReplacement(0, "Old wording here", "New wording on two lines");
    store.approveRemoval(0, "Stale hint");
    store.approveRemoval(0, "Outdated tip");
    EXPECT_EQ(store.lessons(), (std::vector<std::string>{"New wording on two lines"}));
    EXPECT_EQ(readText(local / "lessons.txt"), "New wording on two lines");
}

TEST_F(TestLibraryTest, PruneAndMaintenanceOnlyProposeChanges) {
    writeText(local / "lessons.txt", "Keep me\nOld wording");
    auto store = makeStore();
    // The texts in Remove need not be known lessons: "A", "B", "C" and "Ghost" are in no file, yet
    // each is proposed. What follows the closing fence is not part of the block, so "ignored"
    // never becomes a proposal.
    store.extractAndSaveLessons(feed({
        "Report done.\nPRUNE_LESSONS: [\"Ghost\", \"Keep me\"]",
        // The layout the agent is asked for: the marker alone on its line, the block fenced.
        "LESSONS_MAINTENANCE:\n```\nRemove: [\"A\", \"B\", \"C\"]\nWhy: stale, wrong\n"
        "Replace: {\"Old wording\": \"New wording\"}\n```\nRemove: [\"ignored\"]",
    }));
    // The reasons after "Why:" are split at the comma and paired by position: "A" gets "stale",
    // "B" gets "wrong", and "C", with no third reason, gets the default text.
    EXPECT_EQ(store.pendingLessonRemovals(), (std::vector<LessonRemoval>{{"A", "stale"},
                                                                          {"B", "wrong"},
                                                                          {"C", "Agent suggests removal"},
                                                                          {"Ghost", "Marked as outdated by agent"},
                                                                          {"Keep me", "Marked as outdated by agent"}}));
    EXPECT_EQ(store.pendingLessonReplacements(), (std::vector<LessonReplacement>{{"Old wording", "New wording"}}));
    EXPECT_EQ(readText(local / "lessons.txt"), "Keep me\nOld wording");

    store.approveReplacement(0, "Old wording", "New wording");
    EXPECT_EQ(store.lessons(), (std::vector<std::string>{"Keep me", "New wording"}));
    // Index 99 is past the five rows. The text "A" does name a row, but the store does not search
    // for it: an index out of range does nothing.
    store.dismissRemoval(99, "A");
    store.approveRemoval(99, "A");
    EXPECT_EQ(store.pendingLessonRemovals().size(), 5u);
    store.dismissRemoval(0, "A");
    EXPECT_EQ(store.pendingLessonRemovals().front().lesson, "B");
}

TEST_F(TestLibraryTest, ApprovingARemovalTakesEveryCaseOfTheLesson) {
    writeText(local / "lessons.txt", "Swipe left\nSWIPE LEFT\nOther");
    auto store = makeStore();
    // The proposal is in lower case and equals neither line exactly. Approval compares without
    // regard to case, so one approval takes both "Swipe left" and "SWIPE LEFT".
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
    // The text is right but the index is past the only lesson, so nothing is removed. Index and
    // text must both fit.
    store.removeLesson(5, "Only lesson");
    EXPECT_EQ(store.lessons().size(), 1u);
    store.removeLesson(0, "Only lesson");
    EXPECT_TRUE(store.lessons().empty());
    EXPECT_EQ(readText(local / "lessons.txt"), "");
    EXPECT_EQ(readText(project / ".varnel" / "lessons.txt"), "");
    // This new store has no project set, so it shows what the local file alone gives after a
    // restart.
    EXPECT_TRUE(makeStore().lessons().empty());
}

// Mended: a click acts on the row the user saw; when the list changed under it (a run's
// lessons arrived, another row went first) the action does nothing.
TEST_F(TestLibraryTest, ALessonActionOnAChangedListDoesNothing) {
    writeText(local / "lessons.txt", "First\nSecond");
    auto store = makeStore();
    store.extractAndSaveLessons(feed({"LESSONS_MAINTENANCE:\nRemove: [\"First\"]\nReplace: {\"Second\": \"2nd\"}"}));
    // Copies, not references, so the comparisons below would show a change made inside the store.
    const auto lessons = store.lessons();
    const auto removals = store.pendingLessonRemovals();
    const auto replacements = store.pendingLessonReplacements();

    // Each call has a valid index and a text that is not in that row. For replacements both texts
    // count: the approval has the right old text but "two" instead of "2nd", and the dismissal has
    // the right new text but the wrong old one.
    store.removeLesson(0, "Second");
    store.approveRemoval(0, "Second");
    store.dismissRemoval(0, "Second");
    store.approveReplacement(0, "Second", "two");
    store.dismissReplacement(0, "First", "2nd");
    EXPECT_EQ(store.lessons(), lessons);
    EXPECT_EQ(store.pendingLessonRemovals(), removals);
    EXPECT_EQ(store.pendingLessonReplacements(), replacements);

    // The same kind of call with the row's own texts does act, so the calls above were refused for
    // their texts and not for some other reason.
    store.dismissReplacement(0, "Second", "2nd");
    EXPECT_TRUE(store.pendingLessonReplacements().empty());
    store.removeLesson(1, "Second");
    EXPECT_EQ(store.lessons(), (std::vector<std::string>{"First"}));
}

TEST_F(TestLibraryTest, AReplacementThatEmptiesNothingNeverBlanksAFileWithLessons) {
    writeText(local / "lessons.txt", "Kept");
    auto store = makeStore();
    store.removeLesson(0, "Kept");  // the user's choice: written
    // Written behind the store's back: its list in memory is empty while the file now holds a
    // lesson.
    writeText(local / "lessons.txt", "Written meanwhile");
    store.extractAndSaveLessons(feed({"LESSONS_MAINTENANCE: Replace: {\"x\": \"y\"}"}));
    // No lesson is "x", so the list stays empty, and saving it would blank the file. Unlike the
    // user's own removal above, a replacement may not leave an empty file where there are lessons.
    store.approveReplacement(0, "x", "y");
    // The message shows that a save was tried and refused. The file's text alone could not tell
    // that from no save at all.
    EXPECT_NE(console.str().find("[TestLibrary] Skipping saveLessons \u2014 would overwrite existing file with empty content"),
              std::string::npos);
    EXPECT_EQ(readText(local / "lessons.txt"), "Written meanwhile");
}

}  // namespace
}  // namespace varnel::library_testing
