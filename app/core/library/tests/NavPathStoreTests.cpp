/*
 * Checks NavPathStore, which takes NAVIGATION_PATH blocks from an agent's text, keeps them per app
 * and platform in a JSON file, and gives the recent ones back as a piece of prompt text. The tests
 * write that file directly or let extractAndSaveFromText do it, then look at loadPaths or at the
 * file's entries. The time is passed in as a number throughout, so an entry's age does not depend
 * on the clock.
 */
#include "core/library/NavPathStore.h"

#include "core/platform/AtomicWriter.h"

#include "testing/Files.h"
#include "testing/TemporaryDirectory.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace varnel {
namespace {

// A fixed time in seconds. Tests age an entry by subtracting from it; eight days back is already
// too old to load or to keep.
constexpr double kNow = 1'800'000'000.0;
constexpr double kDay = 86'400.0;
const std::string kHeader =
    "KNOWN NAVIGATION PATHS (learned from previous tests \u2014 use these for faster navigation):";
const std::string kFooter =
    "\n\nUse these paths to navigate directly instead of discovering the route.\n"
    "If a path doesn't work (UI changed), discover the new path and it will be updated.";

class NavPathStoreTest : public ::testing::Test {
protected:
    std::filesystem::path file() const { return dir.path() / "com.shop_ios.json"; }
    // The assertion is fatal only to this helper: after a failed write the calling test goes on.
    void writeEntries(const nlohmann::json& entries) { ASSERT_TRUE(writeFileAtomically(file(), entries.dump())); }
    nlohmann::json entries() const { return nlohmann::json::parse(tessik::testing::readFile(file())); }

    tessik::testing::TemporaryDirectory dir{"varnel-nav"};
    // Built from dir, so it must stay declared after it.
    NavPathStore store{dir.path()};
};

TEST(NavPathBlocks, ExtractionRules) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> blocks;
    };
    // A blank line or a closing fence ends a block, so routes after it need a marker of their own.
    // A comment line is skipped without ending it. An indented "screen:" line is left out, though
    // arrow lines may be indented. In "NAVIGATION_PATH: x" the x is not taken as a route.
    const Case cases[] = {
        {"arrow lines trimmed, comment skipped, blank closes",
         "NAVIGATION_PATH:\n   Home → Cart\n\tCart -> Pay  \n# note\n\nHome → Later", {"Home → Cart\nCart -> Pay"}},
        {"screen: only at the first character", "NAVIGATION_PATH:\n  screen: Home\nscreen: Cart\n", {"screen: Cart"}},
        {"a second marker discards the open block", "NAVIGATION_PATH:\nA -> B\nNAVIGATION_PATH:\nC -> D", {"C -> D"}},
        {"inside a code fence", "```\nNAVIGATION_PATH:\nA -> B\nB -> C\n```\nD -> E", {"A -> B\nB -> C"}},
        {"no marker", "A -> B", {}},
        {"two blocks", "NAVIGATION_PATH:\nA -> B\n\nNAVIGATION_PATH: x\nC → D", {"A -> B", "C → D"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NavPathStore::extractBlocks(c.text), c.blocks);
    }
}

TEST_F(NavPathStoreTest, LoadsOnlyRecentRoutes) {
    // Just the third entry qualifies. Two are over a week old, one is recent but has no path, and
    // one has a path but no time to judge its age by.
    writeEntries({{{"path", "Old -> A"}, {"timestamp", kNow - 8 * kDay}},
                  {{"path", "Old -> B"}, {"timestamp", kNow - 8 * kDay}},
                  {{"path", "Home -> Cart\nCart -> Pay"}, {"timestamp", kNow - 3600}},
                  {{"timestamp", kNow - 60}},
                  {{"path", "No time"}}});
    EXPECT_EQ(store.loadPaths("com.shop", "ios", kNow), kHeader + "\nHome -> Cart\nCart -> Pay" + kFooter);
}

TEST_F(NavPathStoreTest, UnusableFilesLoadAsNothing) {
    for (const char* content : {"[]", "not json", "{\"path\": \"A -> B\"}", "[1, 2]"}) {
        SCOPED_TRACE(content);
        ASSERT_TRUE(writeFileAtomically(file(), content));
        EXPECT_EQ(store.loadPaths("com.shop", "ios", kNow), std::nullopt);
    }
    std::filesystem::remove(file());
    EXPECT_EQ(store.loadPaths("com.shop", "ios", kNow), std::nullopt);
    writeEntries({{{"timestamp", kNow}}});
    // A recent entry without a path still counts as an entry, so the header and footer come back
    // with no route between them, not nothing.
    EXPECT_EQ(store.loadPaths("com.shop", "ios", kNow), kHeader + kFooter);
}

// An entry of 300 000 members nobody reads (a file of 4 MB, the limit) loads in linear time;
// it took quadratic time when every member was looked for among the earlier ones.
TEST_F(NavPathStoreTest, AVeryWideEntryLoads) {
    // The members read stand first, with 300,000 unknown ones after them, so the loader must get
    // past all of those to finish the entry.
    std::string entry = R"({"path":"Home -> Cart","timestamp":)" + std::to_string(kNow - 60);
    for (int i = 0; i < 300'000; ++i) entry += ",\"k" + std::to_string(i) + "\":0";
    ASSERT_TRUE(writeFileAtomically(file(), "[" + entry + "}]"));
    EXPECT_EQ(store.loadPaths("com.shop", "ios", kNow), kHeader + "\nHome -> Cart" + kFooter);
}

TEST_F(NavPathStoreTest, SavingMergesByFirstLineDropsOldEntriesAndKeepsTwenty) {
    nlohmann::json old = nlohmann::json::array();
    old.push_back({{"path", "Expired -> X"}, {"timestamp", kNow - 8 * kDay}});
    // R0 is the oldest at 100 seconds back and R18 the newest at 82. With the expired entry and
    // the longer R5 route the file starts with 21 entries.
    for (int i = 0; i < 19; ++i) old.push_back({{"path", "R" + std::to_string(i) + " -> Y"}, {"timestamp", kNow - 100 + i}});
    old.push_back({{"path", "R5 -> Y\nmore"}, {"timestamp", kNow - 50}});
    writeEntries(old);
    // The count goes 21, less the expired one and the old R3, plus the two new blocks, which makes
    // 21 again, one over the limit.
    store.extractAndSaveFromText("Plan\nNAVIGATION_PATH:\nR3 -> Y\nY -> Z\n\nNAVIGATION_PATH:\nNew -> One", "com.shop", "ios",
                                 kNow);
    auto saved = entries();
    ASSERT_EQ(saved.size(), 20u);
    // The expired entry went, R3 moved to the end as the newest, and 21 left the oldest (R0) out.
    EXPECT_EQ(saved[0]["path"], "R1 -> Y");
    EXPECT_EQ(saved[18]["path"], "R3 -> Y\nY -> Z");
    EXPECT_EQ(saved[19]["path"], "New -> One");
    EXPECT_EQ(saved[19]["timestamp"], kNow);
    // The entry also keeps the text it was taken from, starting at its beginning and not at the
    // marker.
    EXPECT_EQ(saved[19]["testPlan"].get<std::string>().substr(0, 5), "Plan\n");
    // "R5 -> Y" and "R5 -> Y\nmore" share a first line but neither was saved again: both stay.
}

TEST_F(NavPathStoreTest, NoBlockLeavesTheFileUntouched) {
    // The entry is expired on purpose: any rewrite would drop it, so an unchanged file shows that
    // nothing was saved.
    writeEntries({{{"path", "Expired -> X"}, {"timestamp", kNow - 8 * kDay}}});
    auto before = tessik::testing::readFile(file());
    store.extractAndSaveFromText("no routes here", "com.shop", "ios", kNow);
    EXPECT_EQ(tessik::testing::readFile(file()), before);
}

TEST_F(NavPathStoreTest, UnsafeIdentifiersSaveAndLoadNothing) {
    // A slash becomes an underscore, which keeps the file directly in the store's folder.
    EXPECT_EQ(store.fileFor("com/shop", "ios"), dir.path() / "com_shop_ios.json");
    // An empty name, a leading dot or ".." anywhere gives no file name, so "a/../b" is refused
    // although a slash alone is not.
    for (const char* id : {"", "..", "../../etc", ".hidden", "a/../b"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(store.fileFor(id, "ios"), std::nullopt);
        store.extractAndSaveFromText("NAVIGATION_PATH:\nA -> B", id, "ios", kNow);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST_F(NavPathStoreTest, AnUnreadableFileIsMovedAsideAndLongRoutesAreCut) {
    ASSERT_TRUE(writeFileAtomically(file(), "{broken"));
    // The route is 5 + 3000 characters long, over the limit, and is cut to it, not dropped.
    store.extractAndSaveFromText("NAVIGATION_PATH:\nA -> " + std::string(3000, 'b'), "com.shop", "ios", kNow);
    auto saved = entries();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["path"].get<std::string>().size(), NavPathStore::kMaxPathCharacters);
    int corrupted = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        corrupted += entry.path().filename().string().find(".corrupted-") != std::string::npos;
    EXPECT_EQ(corrupted, 1);
}

}  // namespace
}  // namespace varnel
