/*
 * Checks the library drawer's text and colour helpers with tables, then the drawer model over a
 * real store, app state and run queue with fake runners. A play action writes its plan into the
 * state and starts a run; settle() carries that run to its end, after which the state or the
 * runner's recorded config is checked. A sync needs two steps: the worker runs the fetch, then the
 * executor delivers the result. Tests pump both by hand, so they can look at the moments in
 * between.
 */
#include "core/drawers/LibraryDrawerModel.h"

#include "varnel/testing/RunSession.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using namespace std::chrono_literals;

TessikFlowRef flow(std::string name, std::string description, std::string steps) {
    return {tessik::Uuid::random(), std::move(name), std::move(description), 2, std::move(steps)};
}

// The struct takes the priority before the endpoints, while this helper takes the endpoints first
// so that the priority and status can be left out.
TessikQAItem qaItem(std::string title, std::string notes, std::vector<std::string> endpoints,
                    std::string priority = "NORMAL", std::string status = "PENDING") {
    return {tessik::Uuid::random(), std::move(title), std::move(notes), std::move(priority), std::move(endpoints),
            std::move(status)};
}

// The prompt is derived from the name, so a case named "two" can be recognised in a runner's
// config as "Check two".
SavedTestCase savedCase(std::string name, std::optional<std::string> figmaUrl = std::nullopt) {
    SavedTestCase testCase;
    testCase.id = tessik::Uuid::random();
    testCase.name = name;
    testCase.prompt = "Check " + name;
    testCase.figmaUrl = std::move(figmaUrl);
    return testCase;
}

// An empty description or empty notes must add no line of their own, yet the blank line before
// RECORDED FLOW stays in both flow plans. Several endpoints share one line, joined by a comma and
// a space.
TEST(LibraryDrawerTexts, FlowAndChecklistPlans) {
    struct Case {
        const char* name;
        std::string plan;
        std::string expected;
    } cases[] = {
        {"flow with a description", flowPlan(flow("Login", "Signs in", "1. tap Email\n2. tap Go")),
         "Replay: Login\nSigns in\n\nRECORDED FLOW:\n1. tap Email\n2. tap Go"},
        {"flow without a description", flowPlan(flow("Login", "", "1. tap Go")),
         "Replay: Login\n\nRECORDED FLOW:\n1. tap Go"},
        {"item with notes and endpoints", qaPlan(qaItem("Cart", "Add two", {"/api/cart"})),
         "Test: Cart\nAdd two\nCheck these API endpoints via Tessik: /api/cart"},
        {"item with two endpoints, no notes", qaPlan(qaItem("Cart", "", {"/api/cart", "/api/pay"})),
         "Test: Cart\nCheck these API endpoints via Tessik: /api/cart, /api/pay"},
        {"item with neither", qaPlan(qaItem("Cart", "", {})), "Test: Cart"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.plan, c.expected);
    }
}

// Each value goes through both the status and the priority function, so a word of one kind must
// mean nothing to the other: "HIGH" gets the neutral orb and "PASSED" is not a high priority.
// Lower case matches neither.
TEST(LibraryDrawerTexts, OrbAndPillColoursCompareExactly) {
    struct Case {
        const char* value;
        DsColor orb;
        bool high;
    } cases[] = {
        {"PASSED", DsColor::neonGreen, false}, {"FAILED", DsColor::neonRed, false},
        {"PENDING", DsColor::textGhost, false}, {"passed", DsColor::textGhost, false},
        {"failed", DsColor::textGhost, false},  {"HIGH", DsColor::textGhost, true},
        {"high", DsColor::textGhost, false},    {"", DsColor::textGhost, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(qaStatusColor(c.value), c.orb);
        EXPECT_EQ(isHighPriority(c.value), c.high);
    }
}

// Green means that passed equals total, which also makes 0 of 0 green. A case that never ran has
// the neutral colour and no text at all, rather than "0/0 passed".
TEST(LibraryDrawerTexts, SavedCaseResultColourAndText) {
    struct Case {
        std::optional<SavedTestCase::TestResult> result;
        DsColor colour;
        std::optional<std::string> text;
    } cases[] = {
        {std::nullopt, DsColor::textGhost, std::nullopt},
        {SavedTestCase::TestResult{0, 0, 0, {}}, DsColor::neonGreen, "0/0 passed"},
        {SavedTestCase::TestResult{5, 5, 0, {}}, DsColor::neonGreen, "5/5 passed"},
        {SavedTestCase::TestResult{3, 5, 0, {}}, DsColor::neonRed, "3/5 passed"},
    };
    for (const auto& c : cases) {
        SavedTestCase testCase;
        testCase.lastResult = c.result;
        SCOPED_TRACE(resultText(testCase).value_or("none"));
        EXPECT_EQ(resultColor(testCase), c.colour);
        EXPECT_EQ(resultText(testCase), c.text);
    }
}

TEST(LibraryDrawerTexts, TabsAndTheirEmptyStates) {
    EXPECT_EQ(title(LibraryTab::flows), "Flows");
    EXPECT_EQ(title(LibraryTab::saved), "Saved Tests");
    EXPECT_EQ(title(LibraryTab::checklist), "Checklist");
    EXPECT_EQ(emptyStateOf(LibraryTab::flows).title, "No recorded flows");
    EXPECT_EQ(emptyStateOf(LibraryTab::saved).subtitle, "Run a test then tap Save");
    EXPECT_EQ(emptyStateOf(LibraryTab::checklist).subtitle, "Register via Tessik.shared.registerChecklist()");
    EXPECT_EQ(emptyStateOf(LibraryTab::checklist).icon, "checklist");
}

// The drawer over a real library in a temporary folder and a session with fake runners.
class LibraryDrawerTest : public ::testing::Test, protected testing::RunSession {
protected:
    AppState::Services stateServices() { return services(worker, store); }
    // Puts the lists in place directly, without going through the drawer's sync, so fetches stays
    // unchanged.
    void fill(std::vector<TessikFlowRef> flows, std::vector<TessikQAItem> items) {
        store.setFetched({std::move(flows), std::move(items)});
    }

    // The order of these members matters: each is built from ones above it, and destruction runs
    // in reverse, so the drawer goes before the queue, state and store it works on.
    std::ostringstream storeConsole;
    TestLibraryStore store{dir.path() / "library", storeConsole};
    AppState state{stateServices()};
    RunQueue queue{{executor, state, settings, store}};
    // Counted inside the fetch function, so it tells how many fetches the worker really ran, not
    // how many were asked for.
    int fetches = 0;
    LibraryDrawerModel drawer{{executor, state, settings, store, queue, [this] {
                                   store.fetchTessikData(worker, executor, [this] {
                                       ++fetches;
                                       return TessikData{std::vector<TessikFlowRef>{}, std::vector<TessikQAItem>{}};
                                   });
                               }}};
};

TEST_F(LibraryDrawerTest, CountsFollowTheLibrary) {
    EXPECT_EQ(drawer.totalCount(), 0u);
    for (auto tab : kLibraryTabs) EXPECT_EQ(drawer.count(tab), 0u);
    EXPECT_EQ(drawer.selectedTab(), LibraryTab::flows);

    fill({flow("A", "", "1"), flow("B", "", "1")}, {qaItem("C", "", {})});
    // Saved cases come from the store itself, while flows and checklist items come from the
    // fetched data; the total is 2 + 1 + 1 = 4.
    store.save(savedCase("D"));
    EXPECT_EQ(drawer.count(LibraryTab::flows), 2u);
    EXPECT_EQ(drawer.count(LibraryTab::saved), 1u);
    EXPECT_EQ(drawer.count(LibraryTab::checklist), 1u);
    EXPECT_EQ(drawer.totalCount(), 4u);

    int told = 0;
    drawer.changed.connect([&] { ++told; });
    drawer.setSelectedTab(LibraryTab::saved);
    // Selecting the tab that is already selected must not signal, so told stays at 1.
    drawer.setSelectedTab(LibraryTab::saved);
    EXPECT_EQ(told, 1);
}

TEST_F(LibraryDrawerTest, PlayingAFlowOrAnItemWritesThePlanAndRuns) {
    auto login = flow("Login", "", "1. tap Go");
    auto cart = qaItem("Cart", "", {});
    fill({login}, {cart});
    // Set beforehand to show that playing a flow leaves the address alone, in contrast to playing
    // a saved case.
    state.setFigmaUrl("https://figma.test/kept");
    ASSERT_TRUE(drawer.runFlow(login.id));
    EXPECT_EQ(state.testPlan(), "Replay: Login\n\nRECORDED FLOW:\n1. tap Go");
    EXPECT_EQ(state.figmaUrl(), "https://figma.test/kept");  // not touched
    // Off while running, for every play button and "Run All".
    EXPECT_FALSE(drawer.canRun());
    // A refused run must also leave the plan as it was, which the check of the plan below
    // confirms.
    EXPECT_FALSE(drawer.runQAItem(cart.id));
    EXPECT_FALSE(drawer.runAll());
    EXPECT_EQ(state.testPlan(), "Replay: Login\n\nRECORDED FLOW:\n1. tap Go");
    // Ends the run; until then the drawer refuses another one.
    settle();

    ASSERT_TRUE(drawer.runQAItem(cart.id));
    EXPECT_EQ(state.testPlan(), "Test: Cart");
    settle();
    // Asked after settling, so the refusal comes from the id and not from a run in progress.
    EXPECT_FALSE(drawer.runFlow(tessik::Uuid::random()));  // an unknown id
}

TEST_F(LibraryDrawerTest, ASavedCaseRunsWithItsIdAndItsOwnFigmaAddress) {
    auto withUrl = savedCase("with", "https://figma.test/frame");
    auto withoutUrl = savedCase("without");
    withoutUrl.prompt = withUrl.prompt;  // the prompt alone would pick the first
    withoutUrl.playbook = "its own playbook";
    store.save(withUrl);
    store.save(withoutUrl);

    ASSERT_TRUE(drawer.runSavedCase(withUrl.id));
    EXPECT_EQ(state.figmaUrl(), "https://figma.test/frame");
    settle();
    // This case has no address, so running it must empty the one the previous case left in the
    // state.
    ASSERT_TRUE(drawer.runSavedCase(withoutUrl.id));
    EXPECT_EQ(state.figmaUrl(), "") << "cleared, not left from the earlier case";
    settle();
    // The newest runner belongs to the second case. Its playbook shows that the case was found by
    // id, as both prompts are equal.
    auto config = runners.runners.back()->configs().at(0);
    EXPECT_EQ(config.playbook, "its own playbook");
    // The empty text in the state reaches the runner as no address at all.
    EXPECT_EQ(config.figmaUrl, std::nullopt);
}

TEST_F(LibraryDrawerTest, RunAllRunsEveryCaseThroughTheQueue) {
    store.save(savedCase("one"));
    store.save(savedCase("two"));
    ASSERT_TRUE(drawer.runAll());
    EXPECT_TRUE(queue.isActive());
    // One call carries the whole queue through, not just the first case.
    settle();
    // Each case gets a runner of its own, in the order the cases were saved.
    ASSERT_EQ(runners.runners.size(), 2u);
    EXPECT_EQ(runners.runners[1]->configs().at(0).testPlan, "Check two");
}

TEST_F(LibraryDrawerTest, AddAndEditSheets) {
    // A new case takes its prompt from the current plan, and its address from the state once one
    // is set.
    state.setTestPlan("Check checkout");
    auto fresh = drawer.newCase();
    EXPECT_EQ(fresh.name, "");
    EXPECT_EQ(fresh.prompt, "Check checkout");
    EXPECT_EQ(fresh.figmaUrl, std::nullopt) << "absent, not an empty text";
    EXPECT_EQ(fresh.recordedFlow, std::nullopt);
    EXPECT_EQ(fresh.lastResult, std::nullopt);
    // Each call makes a new id, so two new cases cannot overwrite each other when saved.
    EXPECT_NE(drawer.newCase().id, fresh.id);
    state.setFigmaUrl("https://figma.test/f");
    EXPECT_EQ(drawer.newCase().figmaUrl, "https://figma.test/f");

    store.save(savedCase("first"));
    store.save(savedCase("second"));
    fresh.name = "added";
    // The store does not know this id yet, so the case is added at the end.
    drawer.save(fresh);
    ASSERT_EQ(store.testCases().size(), 3u);
    EXPECT_EQ(store.testCases().back().id, fresh.id);

    auto copy = drawer.editCopy(store.testCases()[0].id);
    ASSERT_TRUE(copy);
    copy->name = "renamed";
    // The id is already in the store, so the case is replaced in its place and the count stays at
    // 3.
    drawer.save(*copy);
    ASSERT_EQ(store.testCases().size(), 3u);
    EXPECT_EQ(store.testCases()[0].name, "renamed");
    EXPECT_EQ(store.testCases()[0].id, copy->id);
    EXPECT_FALSE(drawer.editCopy(tessik::Uuid::random()));

    drawer.remove(copy->id);
    EXPECT_EQ(store.testCases().size(), 2u);
}

TEST_F(LibraryDrawerTest, TheSyncTimerTicksEverySixtySecondsWhileShown) {
    drawer.startAutoSync();
    executor.advance(59s);
    // Gives a fetch queued too early the chance to run; without this the zero below would prove
    // nothing.
    worker.runPending();
    EXPECT_EQ(fetches, 0) << "no fetch when the drawer comes on screen";
    executor.advance(1s);
    // The tick at 60 seconds has queued the fetch, but the worker has not run it yet.
    EXPECT_TRUE(drawer.isSyncing());
    // A tick during the fetch is ignored.
    executor.advance(60s);
    worker.runPending();
    // Delivers the result; the drawer counts as syncing until this has happened.
    executor.runPending();
    EXPECT_EQ(fetches, 1);
    EXPECT_FALSE(drawer.isSyncing());
    executor.advance(60s);
    worker.runPending();
    executor.runPending();
    EXPECT_EQ(fetches, 2);

    // Shown, hidden and shown again: one timer.
    drawer.stopAutoSync();
    drawer.startAutoSync();
    drawer.startAutoSync();
    // The timer count is what proves this: with two timers the second tick would fall into the
    // running fetch and be ignored, so fetches would look the same.
    EXPECT_EQ(executor.timerCount(), 1u);
    executor.advance(60s);
    worker.runPending();
    executor.runPending();
    EXPECT_EQ(fetches, 3);
    drawer.stopAutoSync();
    EXPECT_EQ(executor.timerCount(), 0u);
    // Long enough for two ticks, had the timer survived the stop.
    executor.advance(120s);
    worker.runPending();
    EXPECT_EQ(fetches, 3);

    drawer.sync();  // the button: at once
    // No timer is left by now, so the fourth fetch can only come from sync().
    worker.runPending();
    EXPECT_EQ(fetches, 4);
}

}  // namespace
}  // namespace varnel
