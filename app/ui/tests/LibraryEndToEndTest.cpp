// The test library drawer as a new user meets it: the real Varnel on a virtual display in a
// temporary HOME, sample-app on the simulator stand-in with its probe, the real TessikMCP
// and the fake agent as `claude`. Ctrl+K opens the drawer; "Sync" lists the flow and the
// checklist sample-app registered; an item's play button runs its plan; after a run whose
// report has a clean path, "+" opens the editor with the steps saved, and the case saved
// there, tags included, is still there after a restart; a tag typed without Return is saved
// too. "Run All" runs the saved cases one after the other, and a stop during the first leaves
// the second unrun. In dev mode, a teammate's case in the project's copy that has the name of
// one of the user's is listed beside it and stays in the copy through the user's saves and a
// restart; a project folder removed while Varnel is closed is not made again at the next
// start. Keys and clicks go through the X server.
#include "SampleAppEndToEnd.h"

#include "core/canvas/CanvasModel.h"
#include "core/canvas/DebriefSummary.h"
#include "core/library/TestLibraryStore.h"
#include "core/platform/AppPaths.h"

#include "SimulatorSession.h"
#include "testing/Files.h"
#include "varnel/testing/FeedFixtures.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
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

SavedTestCase savedCase(const std::string& name, const std::string& prompt) {
    return {tessik::Uuid::random(), name, prompt, std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt,
            tessik::Date::now()};
}

// Whether the case file holds a case that passes `test`.
bool holdsCase(const fs::path& file, const std::function<bool(const SavedTestCase&)>& test) {
    std::ifstream in(file);
    std::size_t skipped = 0;
    auto cases = TestLibraryStore::decodeCases(std::string(std::istreambuf_iterator<char>(in), {}), skipped);
    return cases && std::any_of(cases->begin(), cases->end(), test);
}
bool holdsCase(const fs::path& file, const tessik::Uuid& id) {
    return holdsCase(file, [&](const SavedTestCase& held) { return held.id == id; });
}
bool holdsCaseNamed(const fs::path& file, const std::string& name) {
    return holdsCase(file, [&](const SavedTestCase& held) { return held.name == name; });
}

unsigned permissionsOf(const fs::path& file) { return static_cast<unsigned>(fs::status(file).permissions() & fs::perms::mask); }

class LibraryEndToEndTest : public testing::SampleAppEndToEnd {
protected:
    // Dev mode on with the project folder, as the top bar's chooser leaves the settings.
    ::testing::AssertionResult chooseProject(const fs::path& folder) {
        if (testing::addSettings(tools, {{"devModeEnabled", {{"bool", true}}}, {"projectPath", {{"text", folder.string()}}}}))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "settings not stored";
    }
    // A new case saved from the drawer's "+" with a name and a plan typed into the editor.
    ::testing::AssertionResult saveNewCase(const std::string& name, const std::string& plan) {
        if (auto clicked = varnel.click("addButton"); !clicked) return clicked;
        if (!eventually([&] { return editor("title") == "Save Test Case"; }))
            return ::testing::AssertionFailure() << "no editor:\n" << varnel.output();
        if (auto typed = varnel.replaceText("nameField", name); !typed) return typed;
        if (auto clicked = varnel.click("promptEditor"); !clicked) return clicked;
        if (auto typed = varnel.type(plan); !typed) return typed;
        if (!eventually([&] { return varnel.enabled("saveButton"); }))
            return ::testing::AssertionFailure() << "Save stays off: " << editor("name") << " " << editor("prompt");
        return varnel.click("saveButton");
    }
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

// Mended: only the start pointed the library at the chosen app, so choosing another app in
// the device strip left the drawer, the Lessons pill and what was saved with the first one.
TEST_F(LibraryEndToEndTest, TheLibraryAndTheLessonsFollowTheAppChosenInTheStripAndBack) {
    constexpr char kOtherShop[] = "com.tessik.OtherShop";
    {
        // Sample Shop's six cases and two lessons, as the library writes them.
        std::ostringstream quiet;
        TestLibraryStore store(tools.home() / ".varnel", quiet);
        store.setBundleId(sim::kSampleAppBundleId, "ios");
        for (int i = 1; i <= 6; ++i) {
            auto name = "Shop check " + std::to_string(i);
            store.save({tessik::Uuid::random(), name, name, std::nullopt, std::nullopt, {}, std::nullopt, std::nullopt,
                        tessik::Date::now()});
        }
        store.extractAndSaveLessons({FeedItem(FeedItemType::complete, "Final Report",
                                              std::string(R"(LESSONS_JSON: ["Cart needs a scroll", "Splash waits"])"))});
    }
    auto shopFolder = tools.home() / ".varnel" / "apps" / sim::kSampleAppBundleId;
    auto shopCases = tessik::testing::readFile(shopFolder / "test_library.json");
    // A second app on the simulator: sample-app's bundle under another identifier and name.
    auto otherBundle = tools.home() / "OtherShop.app";
    fs::copy(sim::sampleAppBundle(), otherBundle, fs::copy_options::recursive);
    auto info = json::parse(tessik::testing::readFile(otherBundle / "Info.json"));
    info["CFBundleIdentifier"] = kOtherShop;
    info["CFBundleDisplayName"] = "Other Shop";
    std::ofstream(otherBundle / "Info.json", std::ios::trunc) << info.dump(2);
    ASSERT_TRUE(run({xcrun(), "simctl", "install", udid(), otherBundle.string()}));

    ASSERT_TRUE(startVarnel());
    ASSERT_TRUE(eventually([&] { return varnel.text("currentAppName") == "Sample Shop"; })) << varnel.output();
    ASSERT_TRUE(eventually([&] { return varnel.text("lessonsCount") == "2"; })) << varnel.output();
    auto savedNames = [&] {
        std::vector<std::string> names;
        for (const auto& row : varnel.rows("savedList")) names.push_back(row.value("name", ""));
        return names;
    };
    // The saved tab of the drawer (Ctrl+K) shows `count` cases; Escape closes it.
    auto drawerShows = [&](std::size_t count) -> ::testing::AssertionResult {
        if (auto opened = openLibrary(); !opened) return opened;
        if (auto clicked = varnel.click("tabButton1"); !clicked) return clicked;
        bool shows = eventually([&] {
            return library("savedCount") == count && savedNames().size() == count &&
                   varnel.shown("text:No saved tests") == (count == 0);
        });
        auto closed = varnel.keysUntil({"Escape"}, [&] { return canvas("showLibrary") == false; });
        if (!shows) return ::testing::AssertionFailure() << "the drawer shows " << library("savedCount") << " cases";
        return closed;
    };
    auto choose = [&](const std::string& bundleId) {
        auto item = "appItem_" + bundleId;
        return eventually([&] { return varnel.click("appMenuButton") && eventually([&] { return varnel.shown(item); }, 3s); }) &&
               varnel.click(item);
    };
    ASSERT_TRUE(drawerShows(6));

    // Other Shop: its own, empty library and no lessons.
    ASSERT_TRUE(choose(kOtherShop)) << varnel.output();
    ASSERT_TRUE(eventually([&] { return testing::storedSetting(tools, "bundleIdentifier") == kOtherShop; }));
    EXPECT_TRUE(eventually([&] { return varnel.text("currentAppName") == "Other Shop"; }));
    EXPECT_TRUE(eventually([&] { return varnel.text("lessonsCount") == "0"; })) << varnel.output();
    EXPECT_TRUE(varnel.printed("[TestLibrary] setBundleId(com.tessik.OtherShop, ios)")) << varnel.output();
    ASSERT_TRUE(drawerShows(0));

    // A case saved now is Other Shop's.
    ASSERT_TRUE(openLibrary());
    ASSERT_TRUE(varnel.click("addButton"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("nameField"); })) << varnel.output();
    ASSERT_TRUE(varnel.replaceText("nameField", "Other check"));
    ASSERT_TRUE(varnel.replaceText("promptEditor", "Browse the other shop"));
    ASSERT_TRUE(eventually([&] { return varnel.enabled("saveButton"); }));
    ASSERT_TRUE(varnel.click("saveButton"));
    ASSERT_TRUE(eventually([&] { return library("savedCount") == 1; })) << varnel.output();
    ASSERT_TRUE(varnel.keysUntil({"Escape"}, [&] { return canvas("showLibrary") == false; }));
    auto otherCases = testing::readJson(tools.home() / ".varnel" / "apps" / kOtherShop / "test_library.json");
    ASSERT_TRUE(otherCases.is_array() && otherCases.size() == 1) << otherCases.dump();
    EXPECT_EQ(otherCases[0]["name"], "Other check");
    EXPECT_EQ(otherCases[0]["prompt"], "Browse the other shop");
    EXPECT_EQ(tessik::testing::readFile(shopFolder / "test_library.json"), shopCases);

    // Back to Sample Shop: its six cases and two lessons again, its file as it was.
    ASSERT_TRUE(choose(sim::kSampleAppBundleId)) << varnel.output();
    EXPECT_TRUE(eventually([&] { return varnel.text("lessonsCount") == "2"; })) << varnel.output();
    ASSERT_TRUE(drawerShows(6));
    EXPECT_EQ(savedNames().front(), "Shop check 1");
    EXPECT_EQ(tessik::testing::readFile(shopFolder / "test_library.json"), shopCases);
    EXPECT_EQ(tessik::testing::readFile(shopFolder / "lessons_ios.txt"), "Cart needs a scroll\nSplash waits");
    EXPECT_TRUE(varnel.quit());
}

// Mended: a teammate's case named as one of the user's was left out of the library, so the
// user's next save wrote the project's copy without it (and the save after, its backup), and
// each write made the copy 0600.
TEST_F(LibraryEndToEndTest, ATeammatesCaseNamedAsTheUsersStaysInTheProjectCopyThroughSavesAndARestart) {
    auto project = tools.home() / "shop";
    auto team = project / ".varnel" / "test_library.json";
    auto own = savedCase("Checkout", "Pay with a new card");
    auto teammates = savedCase("Checkout", "Pay with the saved card");
    {
        // The user's case, saved before any project was chosen, as the library writes it.
        std::ostringstream quiet;
        TestLibraryStore store(tools.home() / ".varnel", quiet);
        store.setBundleId(sim::kSampleAppBundleId, "ios");
        store.save(own);
    }
    // The teammate's, checked out with the project: readable by all, as git leaves files.
    fs::create_directories(team.parent_path());
    std::ofstream(team) << tessik::json::dumpPretty(tessik::json::encode(std::vector<SavedTestCase>{teammates}));
    fs::permissions(team, static_cast<fs::perms>(0644));
    ASSERT_TRUE(chooseProject(project));

    ASSERT_TRUE(startVarnel());
    ASSERT_TRUE(openLibrary());
    ASSERT_TRUE(varnel.click("tabButton1"));
    ASSERT_TRUE(saveNewCase("Sign in", kFirstPlan));
    ASSERT_TRUE(eventually([&] { return holdsCaseNamed(team, "Sign in"); })) << varnel.output();
    EXPECT_TRUE(holdsCase(team, teammates.id));
    EXPECT_TRUE(holdsCase(team, own.id));
    EXPECT_EQ(permissionsOf(team), 0644u);
    EXPECT_TRUE(eventually([&] { return library("savedCount") == 3; })) << library("savedCount");
    EXPECT_EQ(column("savedList", "name"), (std::vector<std::string>{"Checkout", "Checkout", "Sign in"}));
    EXPECT_TRUE(varnel.quit());
    EXPECT_TRUE(holdsCase(team, teammates.id));

    // After a restart, and a second save: still listed, in the copy and in its backup.
    ASSERT_TRUE(startVarnel());
    ASSERT_TRUE(openLibrary());
    ASSERT_TRUE(varnel.click("tabButton1"));
    EXPECT_TRUE(eventually([&] { return library("savedCount") == 3; })) << library("savedCount") << varnel.output();
    ASSERT_TRUE(saveNewCase("Sign out", kSecondPlan));
    ASSERT_TRUE(eventually([&] { return holdsCaseNamed(team, "Sign out"); })) << varnel.output();
    EXPECT_TRUE(holdsCase(team, teammates.id));
    EXPECT_TRUE(holdsCase(team.string() + ".backup", teammates.id));
    EXPECT_EQ(permissionsOf(team), 0644u);
    EXPECT_TRUE(varnel.quit());
}

// Mended: a project folder removed while Varnel was closed was made again, empty, by the
// library at the next start, and a dev run against it passed. It stays gone, and the run says
// it is missing, as it did before the restart.
TEST_F(LibraryEndToEndTest, ARemovedProjectFolderIsNotMadeAgainAtTheNextStartAndARunTellsItIsMissing) {
    auto project = tools.home() / "shop";
    fs::create_directories(project);
    ASSERT_TRUE(chooseProject(project));
    tools.setAgentTranscript(transcript("## Summary\nDone."));
    auto missing = "Project path not found: '" + project.string() + "' doesn't exist";

    ASSERT_TRUE(startVarnel());
    ASSERT_TRUE(eventually([&] { return fs::is_directory(project / ".varnel"); })) << "the team's copy folder";
    fs::remove_all(project);
    ASSERT_TRUE(runTypedPlan(kFirstPlan));
    EXPECT_EQ(canvas("debrief.reason"), missing);
    EXPECT_TRUE(varnel.quit());

    ASSERT_TRUE(startVarnel());
    // The start's setup check has chosen the project, then the app.
    ASSERT_TRUE(eventually([&] { return varnel.printed("[TestLibrary] setBundleId("); })) << varnel.output();
    EXPECT_FALSE(fs::exists(project));
    ASSERT_TRUE(runTypedPlan(kFirstPlan));
    EXPECT_EQ(canvas("debrief.reason"), missing);
    EXPECT_NE(canvas("debrief.title"), kAllPassedTitle);
    EXPECT_FALSE(fs::exists(project));
    EXPECT_TRUE(agentRuns().empty());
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
