// The flows and checklist texts of TessikMCP read back into records, the answer lines of the
// fetch, and the store's side of a fetch.

#include "core/library/TessikDataFetch.h"
#include "core/library/TestLibraryStore.h"
#include "core/mcp/MCPService.h"

#include "varnel/testing/ToolHome.h"
#include "varnel/testing/ManualExecutor.h"
#include "varnel/testing/ManualWorker.h"

#include "testing/Files.h"
#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace varnel {
namespace {

using tessik::testing::readFile;

// Reduces flows to their names, in order, so one comparison checks the number of flows as well.
std::vector<std::string> namesOf(const std::vector<TessikFlowRef>& flows) {
    std::vector<std::string> names;
    for (const auto& flow : flows) names.push_back(flow.name);
    return names;
}

// ---- flows ----

// The listing exactly as TessikMCP's own formatter writes it (its tests hold it byte for byte).
TEST(FlowsTextTest, TheServersListingGivesEveryFlowWithItsSteps) {
    auto flows = parseFlowsText(readFile(TESSIK_MCP_TEXTS "/recorded-flows.txt"));
    ASSERT_EQ(namesOf(flows), (std::vector<std::string>{"Sign in", "Browse", "Far away"}));
    EXPECT_EQ(flows[0].description, "From the welcome screen");
    EXPECT_EQ(flows[0].stepCount, 4);
    // Step lines are kept as the server wrote them, escapes included, and joined without a final
    // line break. The quotes, backslashes and \n inside the third step are text, so they must not
    // split it into more lines.
    EXPECT_EQ(flows[0].steps,
              "1. tap \"Email\" at (195,-12) [screen: LoginViewController]\n"
              "2. type text=\"ann@example.com\" [screen: LoginViewController]\n"
              "3. swipe \"\" at (10,20) [\"direction\": \"up\", \"note\": \"say \\\"hi\\\"\\\\\\n\\tnow\"] [screen: ProductList]\n"
              "4. wait [:] [screen: Home]");
    EXPECT_EQ(flows[1].description, "");
    EXPECT_EQ(flows[1].stepCount, 1);
    EXPECT_EQ(flows[2].steps, "1. tap [screen: Home]");
}

TEST(FlowsTextTest, HeadersNamesAndStepCounts) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> names;
        std::vector<std::int64_t> counts;
    };
    // The name ends at the first parenthesis and the count comes from the last, so "Checkout
    // (guest) (5 steps)" gives Checkout and 5. A count that is missing or does not fit 64 bits
    // becomes 0 and the flow is kept. Messages that hold no header give an empty list, not an
    // error.
    const Case cases[] = {
        {"not connected", "Tessik not connected", {}, {}},
        {"no flows", "No recorded flows. Record a flow in Tessik by tapping the record button on the floating bubble.", {}, {}},
        {"a name with a parenthesis is cut before it", "[0A1B2C3D] Checkout (guest) (5 steps)", {"Checkout"}, {5}},
        {"no count gives 0, also after a flow with one", "[0A1B2C3D] A (2 steps)\n[1A1B2C3D] B", {"A", "B"}, {2, 0}},
        {"a count too large for 64 bits gives 0", "[0A1B2C3D] Huge (99999999999999999999 steps)", {"Huge"}, {0}},
        {"lines before the first header are dropped", "1. tap\nDescription: x\n[0A1B2C3D] Only (1 steps)", {"Only"}, {1}},
        // Mended: a bracket that holds no id of the server's form starts no flow.
        {"a bracketed word is no header", "[0A1B2C3D] Real (1 steps)\n[note] not a flow", {"Real"}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto flows = parseFlowsText(c.text);
        EXPECT_EQ(namesOf(flows), c.names);
        std::vector<std::int64_t> counts;
        for (const auto& flow : flows) counts.push_back(flow.stepCount);
        EXPECT_EQ(counts, c.counts);
    }
}

TEST(FlowsTextTest, OneFlowWithDescriptionAndIndentedSteps) {
    // The header says 3 steps but two follow: the count is taken from the header and not from the
    // lines. Indentation by spaces or a tab is trimmed, and so are the blanks around the
    // description.
    auto flows = parseFlowsText("Recorded Flows (1):\n\n[DEADBEEF] Login (3 steps)\n  Description:  Sign in first \n"
                                "  1. tap \"Email\" [screen: Login]\n\t2. type text=\"a\" [screen: Login]\n");
    ASSERT_EQ(flows.size(), 1u);
    EXPECT_EQ(flows[0].name, "Login");
    EXPECT_EQ(flows[0].stepCount, 3);
    EXPECT_EQ(flows[0].description, "Sign in first");
    EXPECT_EQ(flows[0].steps, "1. tap \"Email\" [screen: Login]\n2. type text=\"a\" [screen: Login]");
}

// Mended: steps numbered 10 and above are kept like the first nine.
TEST(FlowsTextTest, TwelveStepsGiveTwelveLines) {
    std::string text = "[0A1B2C3D] Long (12 steps)";
    for (int i = 1; i <= 12; ++i) text += "\n  " + std::to_string(i) + ". tap [screen: S" + std::to_string(i) + "]";
    auto flows = parseFlowsText(text);
    ASSERT_EQ(flows.size(), 1u);
    EXPECT_EQ(flows[0].stepCount, 12);
    // Twelve lines joined by line breaks hold eleven of them.
    EXPECT_EQ(std::count(flows[0].steps.begin(), flows[0].steps.end(), '\n'), 11);
    EXPECT_TRUE(flows[0].steps.ends_with("12. tap [screen: S12]"));
}

TEST(FlowsTextTest, IdsAreTheWholeUuidOrFreshEachTime) {
    auto uuid = tessik::Uuid::random();
    // A full id in the brackets is taken over, so the same flow keeps its id from one fetch to the
    // next.
    auto whole = parseFlowsText("[" + uuid.toString() + "] Whole (1 steps)");
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].id, uuid);
    // Eight hex digits are too few for a whole id, so every parse makes up a new one. Such ids
    // can't be used to find a flow again after another fetch.
    const std::string shortId = "[0A1B2C3D] Short (1 steps)\n  1. tap";
    auto first = parseFlowsText(shortId);
    auto second = parseFlowsText(shortId);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(first[0].id, second[0].id);
    // With the ids made equal, the comparison covers all the other fields.
    second[0].id = first[0].id;
    EXPECT_EQ(first[0], second[0]);
}

// ---- checklist ----

TEST(QATextTest, TheServersChecklistGivesEveryItem) {
    auto items = parseQAText(readFile(TESSIK_MCP_TEXTS "/qa-checklist.txt"));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].title, "Sign in with email");
    EXPECT_EQ(items[0].status, "PASSED");
    EXPECT_EQ(items[0].notes, "Use the test account");
    EXPECT_EQ(items[0].endpoints, (std::vector<std::string>{"/api/login"}));
    EXPECT_EQ(items[1].title, "Checkout");
    EXPECT_EQ(items[1].status, "FAILED");
    // Several endpoints on one line become separate entries in the order written. An item without
    // notes has empty notes, not those of the item before it.
    EXPECT_EQ(items[1].endpoints, (std::vector<std::string>{"/api/orders", "/api/cart"}));
    EXPECT_EQ(items[1].notes, "");
    // The status is kept in the server's own spelling, so code that compares it must expect small
    // letters as well as capitals.
    EXPECT_EQ(items[2].status, "passed");
    for (const auto& item : items) EXPECT_EQ(item.priority, "NORMAL");
}

TEST(QATextTest, HeadersNotesEndpointsAndPriority) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<TessikQAItem> expected;  // ids are not compared
    };
    // The short ids in these texts lead to a random id per item, so this one value is put over
    // them before the lists are compared.
    const tessik::Uuid any;
    // In "Pay — card — FAILED" the title stops at the first dash and the status starts after the
    // last, so "card" is in neither. With no dash the status is PENDING. A fail reason is not kept
    // as notes; the word HIGH in it only raises the priority, and the next item begins at NORMAL
    // again.
    const Case cases[] = {
        {"not connected", "Tessik not connected", {}},
        {"no items", "No QA checklist items registered.", {}},
        {"a title holding the dash is cut at the first, the status comes after the last",
         "\u274C [0A1B2C3D] Pay \u2014 card \u2014 FAILED",
         {{any, "Pay", "", "NORMAL", {}, "FAILED"}}},
        {"no dash: pending", "\u23F3 [0A1B2C3D] Search", {{any, "Search", "", "NORMAL", {}, "PENDING"}}},
        {"endpoints alone give one empty endpoint", "[0A1B2C3D] A \u2014 PASSED\n   Endpoints:",
         {{any, "A", "", "NORMAL", {""}, "PASSED"}}},
        {"a fail reason with HIGH raises only its own item",
         "[0A1B2C3D] A \u2014 FAILED\n   Fail reason: HIGH impact\n[1A1B2C3D] B \u2014 PENDING",
         {{any, "A", "", "HIGH", {}, "FAILED"}, {any, "B", "", "NORMAL", {}, "PENDING"}}},
        // Mended: a notes line holding a bracketed word and a space starts no item.
        {"a bracketed word in the notes is no header", "[0A1B2C3D] A \u2014 PASSED\n   Notes: tick [x] first",
         {{any, "A", "tick [x] first", "NORMAL", {}, "PASSED"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto items = parseQAText(c.text);
        for (auto& item : items) item.id = any;
        EXPECT_EQ(items, c.expected);
    }
}

// An endpoints line of millions of parts (the answer line may hold 16 MB) is read whole, each
// part trimmed, empty ones kept as written.
TEST(QATextTest, AnEndpointsLineOfMillionsOfPartsIsReadWhole) {
    std::string text = "[0A1B2C3D] A \u2014 PASSED\n   Endpoints: /a";
    // Each round adds one comma, so 2,000,000 commas make 2,000,001 parts. Even rounds leave an
    // empty part and odd ones add "/b", which gives a million of each after the first "/a".
    for (int i = 0; i < 2'000'000; ++i) text += i % 2 ? ", /b" : ",";
    auto items = parseQAText(text);
    ASSERT_EQ(items.size(), 1u);
    const auto& endpoints = items[0].endpoints;
    ASSERT_EQ(endpoints.size(), 2'000'001u);
    EXPECT_EQ(endpoints[0], "/a");
    EXPECT_EQ(endpoints[1], "");
    EXPECT_EQ(endpoints[2], "/b");
    EXPECT_EQ(std::count(endpoints.begin(), endpoints.end(), "/b"), 1'000'000);
}

// ---- answer lines ----

std::string answer(std::string_view id, std::string_view text) {
    // The id goes in as raw JSON, so a caller can pass 2, 2.0 or a quoted "2". The text is
    // encoded, because its line breaks would otherwise split the answer over several lines.
    return R"({"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"result":{"content":[{"type":"text","text":)" +
           tessik::json::Json(std::string(text)).dump() + "}]}}";
}

TEST(TessikAnswerTest, TheRequestIsTheFourLinesOf435Bytes) {
    EXPECT_EQ(kTessikDataRequest.size(), 435u);
    // Messages to the server are separated by line breaks, so the last one needs its own too, or
    // the server would go on waiting for its end.
    EXPECT_EQ(std::count(kTessikDataRequest.begin(), kTessikDataRequest.end(), '\n'), 4);
    EXPECT_TRUE(kTessikDataRequest.ends_with("\"tessik_get_qa_checklist\",\"arguments\":{}}}\n"));
}

TEST(TessikAnswerTest, OnlyAnswersToTheTwoCallsCount) {
    TessikData data;
    // The answer to the first request has the id 1 and is ignored, though its text would parse as
    // a flow.
    readTessikAnswerLine(answer("1", "[0A1B2C3D] init (1 steps)"), data);
    // Ids are compared as numbers: the string "2" is not 2, while 2.0 further down is.
    readTessikAnswerLine(answer("\"2\"", "[0A1B2C3D] string id (1 steps)"), data);
    readTessikAnswerLine(R"({"jsonrpc":"2.0","id":2,"result":{"content":[]}})", data);
    readTessikAnswerLine(R"({"jsonrpc":"2.0","id":2,"error":{"code":-32601,"message":"x"}})", data);
    // The server's output may also hold log lines that are no JSON. They must pass without an
    // exception and without touching the data.
    readTessikAnswerLine("[server] starting", data);
    // Hundreds of brackets opened and never closed test the depth limit of the parser: the line is
    // dropped like any other bad one.
    readTessikAnswerLine(std::string(600, '['), data);
    // The byte FF can't occur in UTF-8, so the line is rejected even though its structure is
    // right.
    readTessikAnswerLine("{\"id\":2,\"result\":{\"content\":[{\"text\":\"\xFF\"}]}}", data);
    EXPECT_FALSE(data.flows);
    EXPECT_FALSE(data.qaItems);

    readTessikAnswerLine(answer("2", "[0A1B2C3D] Old (1 steps)"), data);
    readTessikAnswerLine(answer("2.0", "[0A1B2C3D] New (1 steps)"), data);
    ASSERT_TRUE(data.flows);
    EXPECT_EQ(namesOf(*data.flows), (std::vector<std::string>{"New"})) << "a later answer replaces";
    // Flows alone are half of the fetch; it is complete once the checklist has come too.
    EXPECT_FALSE(data.isComplete());

    // The answer has two text parts and just the first is read, so "Second" gives no item.
    readTessikAnswerLine(R"({"jsonrpc":"2.0","id":3,"result":{"content":[{"type":"text","text":"[0A1B2C3D] First"},)"
                         R"({"type":"text","text":"[1A1B2C3D] Second"}]}})",
                         data);
    ASSERT_TRUE(data.qaItems);
    ASSERT_EQ(data.qaItems->size(), 1u);
    EXPECT_EQ(data.qaItems->front().title, "First");
    EXPECT_TRUE(data.isComplete());
}

TEST(TessikAnswerTest, AnAnswerThatNoAppIsConnectedSettlesTheFetchWithoutAList) {
    // The second line gives the reason. It is kept in unavailable with the first, so a caller can
    // show why there was no list.
    const std::string busy = "Tessik not connected\nBusy: the app serves 8 clients already";
    for (const char* id : {"2", "3"})
        for (const std::string& text : {std::string("Tessik not connected"), busy}) {
            SCOPED_TRACE(std::string(id) + ": " + text);
            TessikData data;
            readTessikAnswerLine(answer(id, text), data);
            EXPECT_FALSE(data.flows);
            EXPECT_FALSE(data.qaItems);
            EXPECT_EQ(data.unavailable, text);
            // Either of the two answers is enough to settle the fetch. Waiting for the other would
            // bring nothing, since no app is there to answer it.
            EXPECT_TRUE(data.isSettled());
        }
    // Only a whole first line counts.
    TessikData data;
    // The message must be the entire first line. With one more word after it, the text is an
    // ordinary answer.
    readTessikAnswerLine(answer("2", "Tessik not connected yet"), data);
    EXPECT_FALSE(data.unavailable);
}

TEST(TessikAnswerTest, WithoutAServerTheFetchBringsNothing) {
    tessik::testing::TemporaryDirectory home{"tessik-fetch"};
    std::ostringstream console;
    // Nothing exists at this path. That counts as having no server, so the fetch returns empty
    // data and prints nothing.
    auto data = fetchAllFromMCP({.executable = home.path() / "TessikMCP", .console = &console});
    EXPECT_FALSE(data.flows);
    EXPECT_FALSE(data.qaItems);
    EXPECT_EQ(console.str(), "");
}

TEST(TessikAnswerTest, TheStableCopyIsStartedBeforeTheApplicationsOwnServer) {
    testing::ToolHome tools;
    // Points the environment at the temporary home while the test runs, so the search does not
    // find tools of the real user.
    testing::ScopedEnvironment environment(tools.environment());
    EXPECT_EQ(tessikMCPForFetch(), std::filesystem::path(MCPService::tessikMCPPath()));
    auto stable = tools.home() / ".varnel" / "bin" / "TessikMCP";
    std::filesystem::create_directories(stable.parent_path());
    // Created without the right to execute, so the copy exists but can't be started, and the
    // search has to go on to the application's own server.
    std::ofstream(stable) << "#!/bin/sh\n";
    EXPECT_EQ(tessikMCPForFetch(), std::filesystem::path(MCPService::tessikMCPPath())) << "not executable";
    // Adds the right to execute and changes nothing else, so this alone makes the stable copy win.
    std::filesystem::permissions(stable, std::filesystem::perms::owner_all);
    EXPECT_EQ(tessikMCPForFetch(), stable);
}

// ---- the store's side ----

TEST(TessikFetchStoreTest, OneFetchAtATimeAndWhatArrivedIsStoredOnTheMainThread) {
    tessik::testing::TemporaryDirectory home{"tessik-store"};
    std::ostringstream console;
    TestLibraryStore store(home.path() / ".varnel", console);
    // The worker stands for the background thread and the executor for the main thread. Both hold
    // their tasks until runPending, so the test can look at the store between the two steps.
    ManualExecutor executor;
    ManualWorker worker;
    int changes = 0;
    store.changed.connect([&] { ++changes; });
    int fetches = 0;
    // Counts actual fetches, to show that the second request was dropped and not merely queued.
    auto fetch = [&] {
        ++fetches;
        TessikData data;
        data.flows = parseFlowsText("[0A1B2C3D] Login (2 steps)");
        data.qaItems = parseQAText("[0A1B2C3D] Pay \u2014 PASSED");
        return data;
    };
    store.fetchTessikData(worker, executor, fetch);
    EXPECT_TRUE(store.isFetchingFlows());
    // The first fetch has not even run yet, but the store is already marked as fetching, so this
    // call adds no task to the worker.
    store.fetchTessikData(worker, executor, fetch);
    EXPECT_EQ(worker.runPending(), 1u) << "a call during a fetch is dropped";
    EXPECT_TRUE(store.tessikFlows().empty()) << "stored only on the main thread";
    executor.runPending();
    EXPECT_FALSE(store.isFetchingFlows());
    EXPECT_EQ(namesOf(store.tessikFlows()), (std::vector<std::string>{"Login"}));
    ASSERT_EQ(store.tessikQAItems().size(), 1u);
    EXPECT_EQ(fetches, 1);
    // The first fetch, with the dropped call in the middle, signals a change twice in all.
    EXPECT_EQ(changes, 2);

    // Mended: a failed fetch keeps the lists; a half-answered one replaces only its own list.
    store.fetchTessikData(worker, executor, [] { return TessikData{}; });
    worker.runPending();
    executor.runPending();
    EXPECT_EQ(namesOf(store.tessikFlows()), (std::vector<std::string>{"Login"}));
    EXPECT_EQ(store.tessikQAItems().size(), 1u);
    // An empty list and no list differ: the empty one is an answer that there are no flows and
    // clears them, while the absent one leaves the checklist alone.
    store.fetchTessikData(worker, executor, [] { return TessikData{std::vector<TessikFlowRef>{}, std::nullopt}; });
    worker.runPending();
    executor.runPending();
    EXPECT_TRUE(store.tessikFlows().empty());
    EXPECT_EQ(store.tessikQAItems().size(), 1u);
    EXPECT_FALSE(store.isFetchingFlows());
}

// The executor and the worker are declared outside the scope because they must outlive the store:
// the task waits in the worker while the store is destroyed.
TEST(TessikFetchStoreTest, AFetchThatReturnsAfterTheStoreIsGoneStoresNothing) {
    tessik::testing::TemporaryDirectory home{"tessik-store"};
    std::ostringstream console;
    ManualExecutor executor;
    ManualWorker worker;
    {
        TestLibraryStore store(home.path() / ".varnel", console);
        store.fetchTessikData(worker, executor, [] { return TessikData{}; });
    }
    worker.runPending();
    // The task still reaches the main thread and runs there, so it has to notice that the store is
    // gone before it touches any of its members.
    EXPECT_EQ(executor.runPending(), 1u);
}

}  // namespace
}  // namespace varnel
