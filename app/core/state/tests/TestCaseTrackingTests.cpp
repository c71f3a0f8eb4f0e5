/*
 * Feeds the text of feed items, one at a time, to trackTestCases, which adds cases for the labels
 * it recognises and sets their status from markers such as PASS or a check mark. The vector of
 * cases is all that passes from one call to the next, so the order of the items matters. A table
 * covers the recognition rules, and two further tests cover the returned flag and a very long
 * line.
 */
#include "core/state/TestCaseTracking.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using S = TCStatus;

// Holds just the fields that are compared; a LiveTestCase has a further member that these tests do
// not check.
struct Expected {
    std::string id;
    std::string description;
    TCStatus status;
};

// The items of a row all go into the same vector, and the expected cases are the complete result
// in order, so a surplus case fails the row too.
struct Case {
    const char* name;
    std::vector<std::string> items;  // the details, in feed order
    std::vector<Expected> cases;
};

// The recognition rules, with the two deliberate deviations from plain substrings: an id
// counts only where no digit follows it, and PASS/FAIL/WARN/SKIP only as whole words;
// and every label of a line makes its own case.
const Case kCases[] = {
    {"a parsed list creates pending cases", {"Test Cases Parsed\nTC1: Login works\nTC2: Logout works"},
     {{"TC1", "Login works", S::pending}, {"TC2", "Logout works", S::pending}}},
    // Mended: the first case used to take the whole rest of the line, the others' labels too.
    {"each label on one line gets its own case and words",
     {"**Test Cases:** TC1: Sign-in screen shows, TC2: Cart total"},
     {{"TC1", "Sign-in screen shows", S::pending}, {"TC2", "Cart total", S::pending}}},
    {"labels on one line split at semicolons, and without separators",
     {"TC1: Login; TC2: Logout TC3:Profile,TC4:"},
     {{"TC1", "Login", S::pending}, {"TC2", "Logout", S::pending}, {"TC3", "Profile", S::pending},
      {"TC4", "", S::pending}}},
    {"only the separator between entries goes, the last keeps its own", {"TC1: a, b,, TC2: c,"},
     {{"TC1", "a, b,", S::pending}, {"TC2", "c,", S::pending}}},
    {"a known label on a list line keeps its words, the new ones are added",
     {"TC1: Login", "TC1: again, TC2: Logout\nTC3: Profile"},
     {{"TC1", "Login", S::pending}, {"TC2", "Logout", S::pending}, {"TC3", "Profile", S::pending}}},
    {"without TC1: or the heading nothing is created", {"TC2: Cart"}, {}},
    {"a dash before the label gives an empty description", {"Test Cases Parsed\n- TC3:"}, {{"TC3", "", S::pending}}},
    {"a space before the colon is no label", {"Test Cases Parsed\nTC3 : x"}, {}},
    {"the first description stays", {"TC1: Login", "TC1: Other words"}, {{"TC1", "Login", S::pending}}},
    {"TC1 is not in TC10 (deviation)", {"Test Cases Parsed\nTC1: a\nTC10: b", "✅ TC10 done"},
     {{"TC1", "a", S::pending}, {"TC10", "b", S::pass}}},
    {"FAIL beats PASS on one line", {"TC1: a", "TC1 PASS then FAIL"}, {{"TC1", "a", S::fail}}},
    {"a check mark beats [STEP]", {"TC1: a", "[STEP] TC1 ✅"}, {{"TC1", "a", S::pass}}},
    {"other letter cases are no markers", {"TC1: a", "TC1 Passed, failed, Fail"}, {{"TC1", "a", S::pending}}},
    {"markers inside words do not count (deviation)", {"TC1: a", "TC1 PASSWORD field", "TC1 FAILOVER"},
     {{"TC1", "a", S::pending}}},
    {"markers beside punctuation count", {"TC1: a\nTC2: b", "[PASS] TC1", "TC2:FAIL"},
     {{"TC1", "a", S::pass}, {"TC2", "b", S::fail}}},
    {"a marker without a known id changes nothing", {"TC1: a", "TC7 FAIL"}, {{"TC1", "a", S::pending}}},
    {"the last line wins, back and forth", {"TC1: a\nTC2: b", "[STEP] TC2", "TC2 PASS", "[STEP] TC2"},
     {{"TC1", "a", S::pending}, {"TC2", "b", S::running}}},
    {"the item that creates a case can set it", {"TC1: Login\nTC1 ⚠ slow"}, {{"TC1", "Login", S::warn}}},
    {"skip sign and word", {"TC1: a\nTC2: b", "TC1 ⏭", "TC2 SKIP"}, {{"TC1", "a", S::skip}, {"TC2", "b", S::skip}}},
    {"a carriage return stays in the description", {"TC1: a\r"}, {{"TC1", "a\r", S::pending}}},
};

// Two orders meet in the table. Within one line the markers are ranked: FAIL beats PASS, and a
// check mark beats [STEP]. Across lines the later one wins, even from pass back to running. For
// descriptions, "TC1: a, b,, TC2: c," gives "a, b," because one comma separates the entries, while
// the last entry keeps its comma as no label follows.
TEST(TestCaseTracking, RecognitionRules) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        std::vector<LiveTestCase> cases;
        for (const auto& item : c.items) trackTestCases(cases, item);
        // Must be an ASSERT: the loop below indexes the expected cases by the actual count and
        // would run past their end if there were more.
        ASSERT_EQ(cases.size(), c.cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            EXPECT_EQ(cases[i].id, c.cases[i].id);
            EXPECT_EQ(cases[i].description, c.cases[i].description);
            EXPECT_EQ(cases[i].status, c.cases[i].status);
        }
    }
}

// True means a case was added or a status changed. Repeating a label or a marker that already
// holds gives false, so a caller can tell news from repetition.
TEST(TestCaseTracking, ReportsWhetherAnythingChanged) {
    std::vector<LiveTestCase> cases;
    EXPECT_TRUE(trackTestCases(cases, "TC1: a"));
    EXPECT_FALSE(trackTestCases(cases, "TC1: a"));
    EXPECT_TRUE(trackTestCases(cases, "TC1 PASS"));
    EXPECT_FALSE(trackTestCases(cases, "TC1 PASS"));
}

TEST(TestCaseTracking, AVeryLongLineIsScannedWithoutRecursion) {
    std::vector<LiveTestCase> cases;
    // The marker stands at the very end, so the whole line has to be read to find it. A matcher
    // that recurses for each character, as common std::regex implementations do, would exhaust the
    // stack at this length. The one call both creates TC1 and sets it to pass.
    std::string line = "TC1: " + std::string(5'000'000, 'x') + " PASS";
    trackTestCases(cases, line);
    ASSERT_EQ(cases.size(), 1u);
    EXPECT_EQ(cases[0].status, S::pass);
}

}  // namespace
}  // namespace varnel
