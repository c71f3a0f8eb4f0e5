// The test library drawer as a new user meets it: the real Varnel on a virtual display in a
// temporary HOME, sample-app on the simulator stand-in with its probe, the real TessikMCP
// and the fake agent as `claude`. Ctrl+K opens the drawer; "Sync" lists the flow and the
// checklist sample-app registered; an item's play button runs its plan; after a run whose
// report has a clean path, "+" opens the editor with the steps saved, and the case saved
// there, tags included, is still there after a restart; a tag typed without Return is saved
// too. "Run All" runs the saved cases one after the other, and a stop during the first leaves
// the second unrun. Keys and clicks go through the X server.
#include "SampleAppEndToEnd.h"

#include "core/canvas/CanvasModel.h"
#include "core/library/TestLibraryStore.h"
#include "core/platform/AppPaths.h"

#include "SimulatorSession.h"
#include "varnel/testing/FeedFixtures.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

namespace varnel {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::eventually;
namespace fs = std::filesystem;
namespace sim = tessik::simulator::testing;

// sample-app's checklist, each item with the plan its play button gives the agent.
const std::map<std::string, std::string> kChecklistPlans = {
    {"Sign in with the test account",
     "Test: Sign in with the test account\nme@example.com with the password secret\n"
     "Check these API endpoints via Tessik: /api/login"},
    {"Add a product to the cart", "Test: Add a product to the cart\nCheck these API endpoints via Tessik: /api/products, /api/orders"},
};

constexpr char kFirstPlan[] = "Sign in and open the cart";
constexpr char kSecondPlan[] = "Open the settings and sign out";

// A run that reads the screen and reports, once `gate` exists under HOME when one is named.
std::string transcript(const std::string& report, const std::string& gate = "") {
    json finish = {{"line", {{"type", "result"},
                             {"result", testing::FeedFixtures::finalReport(report).detail().value_or("")},
                             {"num_turns", 2}, {"duration_ms", 900}}}};
    if (!gate.empty()) finish["waitForFile"] = gate;
    return json{{"events",
                 {{{"line", {{"type", "system"}, {"session_id", "sess-library"}}}},
                  {{"mcpTool", "tessik_screen_text"}, {"arguments", json::object()}},
                  {{"line", testing::assistantText("[STEP] TC1: Sign in")}},
                  finish}},
                {"exitStatus", 0}}
        .dump();
}

class LibraryEndToEndTest : public testing::SampleAppEndToEnd {
protected:
    // The library controller, as the drawer sees it.
    json library(const std::string& path) { return varnel.property("settingsDrawer", "parent.library." + path); }
    // The open sheet's editor.
    json editor(const std::string& path) { return library("editor." + path); }
    // Ctrl+K, the Test Library menu's key, until the drawer is open and still.
    ::testing::AssertionResult openLibrary() {
        if (auto pressed = varnel.keysUntil({"ctrl+k"}, [&] { return canvas("showLibrary") == true; }); !pressed)
            return pressed;
        if (eventually([&] { return varnel.property("libraryDrawer", "openness") == 1; })) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the drawer did not open";
    }
    // No run in progress (the play buttons are on) and the canvas shows the debrief.
    bool settled() { return library("canRun") == true && phase() == static_cast<int>(AppPhase::debrief); }
    // The agent's runs that were given `plan`.
    std::size_t runsOf(const std::string& plan) {
        auto runs = agentRuns();
        return static_cast<std::size_t>(std::count_if(runs.begin(), runs.end(), [&](const auto& run) {
            return testing::mentions(run, plan);
        }));
    }
    std::vector<std::string> column(const std::string& list, const std::string& role) {
        std::vector<std::string> values;
        for (const auto& row : varnel.rows(list)) values.push_back(row.value(role, ""));
        return values;
    }
};

TEST_F(LibraryEndToEndTest, SyncListsTheAppsFlowAndChecklistAnItemRunsAndItsCleanPathIsSavedAcrossARestart) {
    ASSERT_TRUE(startVarnel());
    ASSERT_TRUE(waitForPreWarm());
    ASSERT_TRUE(openLibrary());

    // "Sync": what sample-app registered, through its probe and a TessikMCP of the program's own.
    ASSERT_TRUE(varnel.click("syncButton"));
    ASSERT_TRUE(eventually([&] { return library("flowCount") == 1 && library("checklistCount") == 2; }))
        << library("flowCount") << " " << library("checklistCount") << "\n" << varnel.output();
    EXPECT_EQ(library("totalCount"), 3);
    auto flows = varnel.rows("flowsList");
    ASSERT_EQ(flows.size(), 1u) << flows.dump();
    EXPECT_EQ(flows[0]["name"], "Sign in");
    EXPECT_EQ(flows[0]["flowDescription"], "From the login screen to the shop");
    EXPECT_EQ(flows[0]["stepCount"], 5);
    ASSERT_TRUE(varnel.click("tabButton2"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("qaRow"); }));
    EXPECT_EQ(column("checklistList", "title"),
              (std::vector<std::string>{"Sign in with the test account", "Add a product to the cart"}));

    // An item's play button: the agent is given the item's plan.
    tools.setAgentTranscript(transcript("## Summary\nSigned in.\n\n**Clean Path**\n```\nCLEAN_PATH:\n"
                                        "1. tap(195,420) [Login]\n2. tap(195,610) [Login]\n```"));
    auto played = varnel.property("qaRow", "title");
    ASSERT_TRUE(played.is_string() && kChecklistPlans.contains(played.get<std::string>())) << played;
    const auto& plan = kChecklistPlans.at(played.get<std::string>());
    ASSERT_TRUE(varnel.click("qaRow/playButton"));
    ASSERT_TRUE(eventually([&] { return runsOf(plan) == 1 && settled(); })) << varnel.output();

    // "+": the editor on the run's plan with the report's clean path; saved with a name and tags.
    ASSERT_TRUE(varnel.click("addButton"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("recordedFlowLine"); })) << varnel.output();
    EXPECT_EQ(editor("title"), "Save Test Case");
    EXPECT_EQ(editor("recordedFlowText"), "2 clean steps saved");
    EXPECT_EQ(editor("prompt"), plan);
    EXPECT_FALSE(varnel.enabled("saveButton")) << "no name yet";
    ASSERT_TRUE(varnel.replaceText("nameField", "Sign-in check"));
    ASSERT_TRUE(varnel.click("tagField"));
    ASSERT_TRUE(varnel.type("Smoke"));
    ASSERT_TRUE(varnel.keys({"Return"}));
    ASSERT_TRUE(eventually([&] { return editor("tags") == json::array({"smoke"}); })) << editor("tags");
    ASSERT_TRUE(varnel.type("login"));
    ASSERT_TRUE(varnel.keys({"Return"}));
    ASSERT_TRUE(eventually([&] { return editor("tags") == json::array({"smoke", "login"}); })) << editor("tags");
    ASSERT_TRUE(varnel.click("saveButton"));
    ASSERT_TRUE(eventually([&] { return library("savedCount") == 1; }));
    EXPECT_TRUE(varnel.quit());

    // After a restart: the case with its flow mark, and its edit sheet with the tags.
    ASSERT_TRUE(startVarnel());
    ASSERT_TRUE(openLibrary());
    ASSERT_TRUE(varnel.click("tabButton1"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("savedTestRow"); })) << varnel.output();
    auto saved = varnel.rows("savedList");
    ASSERT_EQ(saved.size(), 1u) << saved.dump();
    EXPECT_EQ(saved[0]["name"], "Sign-in check");
    EXPECT_EQ(saved[0]["hasFlow"], true);
    ASSERT_TRUE(varnel.click("savedTestRow/rowMenuButton"));
    ASSERT_TRUE(varnel.click("editItem"));
    ASSERT_TRUE(eventually([&] { return editor("title") == "Edit Test Case"; })) << varnel.output();
    EXPECT_EQ(editor("name"), "Sign-in check");
    EXPECT_EQ(editor("prompt"), plan);
    EXPECT_EQ(editor("tags"), json::array({"smoke", "login"}));
    EXPECT_EQ(editor("recordedFlowText"), "2 clean steps saved");
    ASSERT_TRUE(varnel.click("cancelButton"));
    EXPECT_TRUE(varnel.quit());
}

TEST_F(LibraryEndToEndTest, RunAllRunsBothCasesInTurnAndAStopDuringTheFirstLeavesTheSecondUnrun) {
    {
        // Two cases saved earlier, as the library writes them.
        std::ostringstream quiet;
        TestLibraryStore store(tools.home() / ".varnel", quiet);
        store.setBundleId(sim::kSampleAppBundleId, "ios");
        for (const char* plan : {kFirstPlan, kSecondPlan})
            store.save({tessik::Uuid::random(), plan, plan, std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt,
                        tessik::Date::now()});
    }
    auto gate = tools.home() / "go";
    tools.setAgentTranscript(transcript("## Summary\nDone.", "go"));
    ASSERT_TRUE(startVarnel());
    ASSERT_TRUE(waitForPreWarm());
    ASSERT_TRUE(openLibrary());
    ASSERT_TRUE(varnel.click("tabButton1"));
    ASSERT_TRUE(eventually([&] { return library("savedCount") == 2; }));

    // The second starts only once the first has ended.
    ASSERT_TRUE(varnel.click("runAllButton"));
    ASSERT_TRUE(eventually([&] { return runsOf(kFirstPlan) == 1; })) << varnel.output();
    std::this_thread::sleep_for(3s);
    EXPECT_EQ(runsOf(kSecondPlan), 0u) << "the first run is still going";
    std::ofstream(gate) << "";
    ASSERT_TRUE(eventually([&] { return runsOf(kSecondPlan) == 1 && settled(); })) << varnel.output();
    auto runs = agentRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(testing::mentions(runs[0], kFirstPlan));
    EXPECT_TRUE(testing::mentions(runs[1], kSecondPlan));

    // Stopped during the first: the second never starts.
    fs::remove(gate);
    ASSERT_TRUE(varnel.click("runAllButton"));
    ASSERT_TRUE(eventually([&] { return runsOf(kFirstPlan) == 2 && library("canRun") == false; })) << varnel.output();
    ASSERT_TRUE(varnel.keysUntil({"ctrl+period"}, [&] { return library("canRun") == true; }));
    std::this_thread::sleep_for(4s);
    EXPECT_EQ(runsOf(kSecondPlan), 1u);
    EXPECT_EQ(agentRuns().size(), 3u);
    EXPECT_TRUE(varnel.quit());
}

// Mended: a tag typed into "Add tag" and not added with Return was dropped by Save, and the
// case was saved without it. Save adds it as Return would; the library's file holds it.
TEST_F(LibraryEndToEndTest, SaveKeepsATagTypedWithoutReturn) {
    ASSERT_TRUE(startVarnel());
    ASSERT_TRUE(varnel.click("promptField"));
    ASSERT_TRUE(varnel.type(kFirstPlan));
    ASSERT_TRUE(openLibrary());
    ASSERT_TRUE(varnel.click("addButton"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("tagField") && editor("prompt") == kFirstPlan; })) << varnel.output();
    ASSERT_TRUE(varnel.replaceText("nameField", "Cart check"));
    ASSERT_TRUE(varnel.click("tagField"));
    ASSERT_TRUE(varnel.type("pendingtag"));
    ASSERT_TRUE(eventually([&] { return editor("tagInput") == "pendingtag"; })) << editor("tagInput");
    EXPECT_EQ(editor("tags"), json::array());
    ASSERT_TRUE(varnel.click("saveButton"));
    ASSERT_TRUE(eventually([&] { return library("savedCount") == 1; })) << varnel.output();

    auto const file = AppPaths::appLibraryDir(tools.home() / ".varnel", sim::kSampleAppBundleId) / "test_library.json";
    json saved;
    ASSERT_TRUE(eventually([&] { return (saved = testing::readJson(file)).is_array() && saved.size() == 1; }))
        << file << ": " << saved;
    EXPECT_EQ(saved[0]["name"], "Cart check");
    EXPECT_EQ(saved[0]["prompt"], kFirstPlan);
    EXPECT_EQ(saved[0]["tags"], json::array({"pendingtag"}));
    EXPECT_TRUE(varnel.quit());
}

}  // namespace
}  // namespace varnel
