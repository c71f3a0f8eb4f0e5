/*
 * Exercises the test case editor's model: its helpers for optional text and tags, its editing
 * calls, and the two ways an edit ends, save and cancel. The fixture's callback appends the case
 * it is given to a vector, so a test can check what was handed over and how often. Table-driven
 * tests either run their rows on one shared editor, where a row sees what the rows before it left,
 * or build a new model per row. Models for other starting cases are built inside the tests.
 */
#include "core/drawers/TestCaseEditorModel.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

// The id is drawn anew per call, so a test that compares a whole case has to keep the one it
// passed in. The capital in "Smoke" matters: typed tags are lower-cased, so this stored one stays
// distinguishable from a typed "smoke".
SavedTestCase storedCase() {
    SavedTestCase testCase;
    testCase.id = tessik::Uuid::random();
    testCase.name = "Sign in";
    testCase.prompt = "Check sign in";
    testCase.tags = {"Smoke"};
    testCase.lastResult = SavedTestCase::TestResult{1, 2, 30, {}};
    return testCase;
}

class TestCaseEditorTest : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so the editor is built before the vector its
    // callback fills. The lambda holds just the fixture's address and reaches the vector when it
    // is called, so the callback must not run during the model's construction.
    TestCaseEditorModel editor{"Edit Test Case", storedCase(), [this](const SavedTestCase& c) { saved.push_back(c); }};
    std::vector<SavedTestCase> saved;
};

TEST(OptionalTextBinding, EmptyMeansAbsentAndAnythingElseIsKeptAsTyped) {
    EXPECT_EQ(optionalText(std::nullopt), "");
    EXPECT_EQ(optionalText(std::string("x")), "x");
    // Absent reads as "" and "" is written back as absent, so passing an unset field through both
    // helpers leaves it unset.
    EXPECT_EQ(fromOptionalText(""), std::nullopt);
    EXPECT_EQ(fromOptionalText("   "), "   ");
    EXPECT_EQ(fromOptionalText(" a\n"), " a\n");
}

TEST(TagNormalization, TrimsSpacesAndTabsAndFoldsCase) {
    // "ÉCRAN" shows that folding has to reach beyond ASCII; an ASCII-only lower-casing would leave
    // the first letter as it is. "Login\n" shows that a line break survives the trimming.
    struct Case {
        const char* typed;
        std::string stored;
    } cases[] = {
        {"  Smoke\t", "smoke"},       {"\t REGRESSION ", "regression"}, {"   ", ""},
        {"two words", "two words"},   {"Login\n", "login\n"},           {"ÉCRAN", "écran"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(normalizedTag(c.typed), c.stored);
    }
}

TEST_F(TestCaseEditorTest, AddingTags) {
    // The steps build on one another: an expected list includes what earlier steps added, so a
    // step that is moved or inserted changes the lists after it.
    struct Step {
        const char* typed;
        std::vector<std::string> tags;
    } steps[] = {
        {"  Checkout\t", {"Smoke", "checkout"}},
        {"CHECKOUT", {"Smoke", "checkout"}},         // already there in any mix of cases
        {"   ", {"Smoke", "checkout"}},              // only spaces
        {"smoke", {"Smoke", "checkout", "smoke"}},  // a stored capitalised tag stays beside it
        {"cart\n", {"Smoke", "checkout", "smoke", "cart\n"}},  // a line break is not trimmed
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.typed);
        editor.setTagInput(step.typed);
        editor.addTag();
        EXPECT_EQ(editor.testCase().tags, step.tags);
        // The field is emptied even when the step added nothing, as with "CHECKOUT" and the
        // blanks.
        EXPECT_EQ(editor.tagInput(), "");
    }
}

TEST_F(TestCaseEditorTest, RemovingATagRemovesEveryEqualEntry) {
    SavedTestCase withDuplicate = storedCase();
    withDuplicate.tags = {"a", "b", "a", "A"};
    // An empty callback will do here, since this model is never saved.
    TestCaseEditorModel other("Edit Test Case", withDuplicate, {});
    other.removeTag("a");
    // Removal compares letter for letter: both "a" entries go, while "A" stays. Folding case here
    // would take a stored capitalised tag along with its lower-case neighbour.
    EXPECT_EQ(other.testCase().tags, (std::vector<std::string>{"b", "A"}));
}

TEST_F(TestCaseEditorTest, OptionalFieldsThroughTheBinding) {
    editor.setFigmaText("https://figma.test/x");
    EXPECT_EQ(editor.testCase().figmaUrl, "https://figma.test/x");
    editor.setFigmaText("");
    EXPECT_EQ(editor.testCase().figmaUrl, std::nullopt);
    editor.setPlaybookText("  ");
    EXPECT_EQ(editor.testCase().playbook, "  ");
    EXPECT_EQ(editor.playbookText(), "  ");
}

// Save needs more than white space in both (the library's loader drops other cases); the
// texts are handed on as typed.
TEST_F(TestCaseEditorTest, SaveNeedsANameAndAPromptBeyondWhiteSpace) {
    struct Case {
        const char* name;
        const char* prompt;
        bool enabled;
    } cases[] = {
        {"", "Check", false}, {"Name", "", false}, {"   ", "Check", false},
        {"Name", " \n\t", false}, {" a ", "Check", true}, {"Name", " p ", true},
    };
    // The rows run on the one fixture editor, and the save below hands over what the last row set,
    // "Name" and " p ". A row added at the end has to be matched by the expectations after the
    // loop.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "|" + c.prompt);
        editor.setName(c.name);
        editor.setPrompt(c.prompt);
        EXPECT_EQ(editor.canSave(), c.enabled);
    }
    EXPECT_TRUE(editor.save());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].name, "Name");
    EXPECT_EQ(saved[0].prompt, " p ");
}

TEST_F(TestCaseEditorTest, SaveHandsOverOnceAndKeepsWhatTheEditorDoesNotShow) {
    auto original = storedCase();
    TestCaseEditorModel unchanged("Edit Test Case", original, [this](const SavedTestCase& c) { saved.push_back(c); });
    EXPECT_TRUE(unchanged.save());
    // The first save closed the editor, so the second is refused and the callback does not run
    // again.
    EXPECT_FALSE(unchanged.save());
    EXPECT_TRUE(unchanged.isClosed());
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0], original);

    TestCaseEditorModel disabled("Save Test Case", SavedTestCase{}, [this](const SavedTestCase& c) {
        saved.push_back(c);
    });
    // A default case is refused as well, but this editor stays open, so the user can go on typing.
    // The vector still holds the one entry from the first half of the test.
    EXPECT_FALSE(disabled.save());
    EXPECT_FALSE(disabled.isClosed());
    EXPECT_EQ(saved.size(), 1u);
}

// Mended: Save dropped a tag typed into the tag field without Return. Save adds it as Return
// would, so the saved case holds it, and the field is empty after.
TEST_F(TestCaseEditorTest, SaveAddsTheTagStillInTheTagField) {
    struct Case {
        const char* addedWithReturn;
        const char* pending;
        std::vector<std::string> tags;
    } cases[] = {
        {"", "pendingtag", {"Smoke", "pendingtag"}},
        {"", "  Pending Tag\t", {"Smoke", "pending tag"}},  // trimmed and lower-cased, as Return does
        {"checkout", "CHECKOUT", {"Smoke", "checkout"}},    // already there: not twice
        {"checkout", "cart", {"Smoke", "checkout", "cart"}},
        {"", "   ", {"Smoke"}},                             // only spaces add nothing
        {"", "", {"Smoke"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pending);
        // The vector outlives the row, so it is emptied for the size check below to count this
        // row's save alone.
        saved.clear();
        // A successful save closes the model, so each row needs a new one.
        TestCaseEditorModel open("Save Test Case", storedCase(), [this](const SavedTestCase& s) { saved.push_back(s); });
        // Tests the first character: an empty string means that no tag is added with Return before
        // the save.
        if (*c.addedWithReturn) {
            open.setTagInput(c.addedWithReturn);
            open.addTag();
        }
        open.setTagInput(c.pending);
        EXPECT_TRUE(open.save());
        ASSERT_EQ(saved.size(), 1u);
        EXPECT_EQ(saved[0].tags, c.tags);
        EXPECT_EQ(open.tagInput(), "");
    }
}

TEST_F(TestCaseEditorTest, CancelDropsTheCopy) {
    editor.setName("Changed");
    editor.setTagInput("x");
    editor.addTag();
    editor.cancel();
    EXPECT_TRUE(editor.isClosed());
    // Name and prompt are both filled in, so it is the closed state that refuses this save.
    EXPECT_FALSE(editor.save());
    EXPECT_TRUE(saved.empty());
}

TEST_F(TestCaseEditorTest, TheRecordedFlowLine) {
    EXPECT_EQ(editor.recordedFlowText(), std::nullopt);
    auto withFlow = storedCase();
    // A flow without steps differs from no flow: the first gives a line with a count of 0, the
    // second gives no line.
    withFlow.recordedFlow = RecordedFlow{};
    EXPECT_EQ(TestCaseEditorModel("t", withFlow, {}).recordedFlowText(), "0 clean steps saved");
    withFlow.recordedFlow->steps.resize(1);
    EXPECT_EQ(TestCaseEditorModel("t", withFlow, {}).recordedFlowText(), "1 clean steps saved");
}

}  // namespace
}  // namespace varnel
