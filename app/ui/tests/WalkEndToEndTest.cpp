// Varnel walked as a user walks it: the real program on a virtual display in a temporary HOME,
// with keys and clicks through the X server only (the window driver reads where things are
// and what they hold). First run through the onboarding to the canvas; a folder chosen in
// both folder panels (dev mode's project folder and Settings' Browse), by keys, by a click on
// its row or as highlighted; a click beside the folder panel reaching nothing; the menus with
// their keys, each title opening or closing its menu on one click whatever closed the last
// one, and an update check that answers; a varnel link opened in the desktop session reaching
// the running Varnel.
#include "VarnelProgram.h"

#include "testing/ProcessWatch.h"

#include <functional>
#include <map>
#include <regex>

namespace varnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::eventually;

// Sorted without case "alpha" comes first; with case, "Library".
constexpr const char* kFolders[] = {"alpha", "Library", "Zeta"};
// The list of Qt's folder panel in the Fusion style.
constexpr char kFolderList[] = "fileDialogListView";

class WalkEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through with-display.sh"; }

    // Past the onboarding with Claude Code (the fake agent).
    void storeOnboarded() {
        auto claude = tools.installFakeAgent();
        ASSERT_TRUE(testing::storeSettings(tools, {
            {"hasCompletedOnboarding", {{"bool", true}}},
            {"claudeCLIPath", {{"text", claude.string()}}},
            {"selectedAIProvider", {{"text", "claudeCLI"}}},
            {"selectedToolName", {{"text", "Claude Code"}}},
            {"tessikMCPURL", {{"text", "http://localhost:" + std::to_string(varnel.port())}}},
        }));
    }
    int countOf(const std::string& event) { return testing::analyticsCount(tools, event); }

    // The open folder panel's rows, once it lists the three folders the test made.
    json folderRows() {
        json rows;
        eventually([&] {
            rows = varnel.rows(kFolderList);
            int made = 0;
            for (const auto& row : rows)
                for (const char* name : kFolders) made += row.value("fileName", "") == name;
            return made == 3;
        });
        return rows;
    }
    // The path of the row the open folder panel highlights ("" when none is).
    std::string highlightedFolder() {
        auto rows = varnel.rows(kFolderList);
        auto index = varnel.property(kFolderList, "currentIndex");
        if (!index.is_number_integer() || index.get<int>() < 0 || index.get<std::size_t>() >= rows.size()) return "";
        return rows[index.get<std::size_t>()].value("filePath", "");
    }
    // The row showing `name` in the open folder panel.
    std::string rowNamed(const std::string& name) {
        auto rows = folderRows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].value("fileName", "") == name) return "folderDialogDelegate" + std::to_string(i);
        return "none named " + name;
    }
    // The panel is listing and still: what the keyboard does now reaches it.
    ::testing::AssertionResult panelOpen() {
        if (!eventually([&] { return varnel.shown(kFolderList) && folderRows().size() >= 3; }))
            return ::testing::AssertionFailure() << "no folder panel listing the folders: " << varnel.output();
        std::this_thread::sleep_for(500ms);
        return ::testing::AssertionSuccess();
    }
    std::string projectPath() { return testing::storedSetting(tools, "projectPath"); }
    // The keyboard's choice in the open panel: Down (Up on the last row) moves the highlight a
    // row, then the panel's `accept` button takes it (Return would open the folder). The
    // highlighted folder, or "" when the keys moved nothing.
    std::string chooseByKeys(const std::string& accept) {
        auto before = highlightedFolder();
        std::string after;
        auto moved = [&] { return (after = highlightedFolder()) != before; };
        for (const char* key : {"Down", "Up"})
            if (varnel.keys({key}) && eventually(moved, 3s)) return varnel.click("text:" + accept) ? after : "";
        return "";
    }
    // One click on the menu bar's title, and its menu shows `entry`.
    ::testing::AssertionResult openMenu(const std::string& title, const std::string& entry) {
        if (auto clicked = varnel.click(title); !clicked) return clicked;
        if (eventually([&] { return varnel.shown(entry); }, 3s)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "one click on " << title << " shows no " << entry;
    }

    // The PID of the TessikMCP this start of Varnel began (0 when it printed none).
    pid_t startedServer() {
        std::smatch match;
        std::string const all = varnel.output();
        static const std::regex started(R"(\[Varnel\] TessikMCP server started \(PID (\d+)\))");
        return std::regex_search(all, match, started) ? std::stoi(match[1]) : 0;
    }

    testing::ToolHome tools;
    testing::VarnelProgram varnel{tools};
};

TEST_F(WalkEndToEndTest, AFirstRunGoesThroughTheOnboardingToTheCanvas) {
    ASSERT_TRUE(varnel.start());
    ASSERT_TRUE(eventually([&] { return varnel.shown("apiKeyField"); })) << varnel.output();

    // The key typed into its field; Return there does nothing (it used to turn the page).
    ASSERT_TRUE(varnel.click("apiKeyField"));
    ASSERT_TRUE(varnel.type("sk-ant-api03-walk"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("apiKeyValidMark"); }));
    ASSERT_TRUE(varnel.keys({"Return"}));
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(varnel.property("onboardingPages", "currentIndex"), json(0));

    // Continue: the device page; Start Testing: the canvas.
    ASSERT_TRUE(varnel.click("continueButton"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("deviceStep"); })) << varnel.output();
    ASSERT_TRUE(varnel.click("startTestingButton"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("topBar"); })) << varnel.output();
    EXPECT_EQ(testing::storedSetting(tools, "hasCompletedOnboarding"), "true");
    EXPECT_EQ(testing::storedSetting(tools, "selectedAIProvider"), "anthropicAPI");
    auto secrets = testing::readJson(tools.home() / ".config" / "varnel" / "secrets.json");
    EXPECT_EQ(secrets.is_object() ? secrets.value("anthropicAPIKey", "") : "", "sk-ant-api03-walk");
    // Analytics began with the window, so the onboarding's own signal is recorded.
    EXPECT_TRUE(eventually([&] { return countOf("app.onboarding.completed") == 1; }, 5s)) << varnel.output();
    EXPECT_EQ(countOf("app.launched"), 1);
    EXPECT_TRUE(varnel.quit());
}

// Open pressed without a click used to store another folder than the highlighted one (Qt's
// panel picks its first folder in case-sensitive order, its list sorts without case).
TEST_F(WalkEndToEndTest, BothFolderPanelsStoreTheFolderChosenByKeysByClickOrAsHighlighted) {
    storeOnboarded();
    for (const char* name : kFolders) fs::create_directories(tools.home() / name);
    ASSERT_TRUE(varnel.start());

    // Dev mode's project folder: "Select" at once stores the highlighted row.
    ASSERT_TRUE(varnel.click("devTab"));
    ASSERT_TRUE(panelOpen());
    auto highlighted = highlightedFolder();
    EXPECT_EQ(highlighted, (tools.home() / "alpha").string());
    ASSERT_TRUE(varnel.click("text:Select"));
    ASSERT_TRUE(eventually([&] { return projectPath() == highlighted; })) << projectPath();
    EXPECT_EQ(testing::storedSetting(tools, "devModeEnabled"), "true");

    // By click: another row, then "Select".
    ASSERT_TRUE(varnel.click("changeFolderButton"));
    ASSERT_TRUE(panelOpen());
    ASSERT_TRUE(varnel.click(rowNamed("Zeta")));
    ASSERT_TRUE(varnel.click("text:Select"));
    ASSERT_TRUE(eventually([&] { return projectPath() == (tools.home() / "Zeta").string(); })) << projectPath();

    // By keys: an arrow key, then "Select".
    ASSERT_TRUE(varnel.click("changeFolderButton"));
    ASSERT_TRUE(panelOpen());
    auto chosen = chooseByKeys("Select");
    ASSERT_FALSE(chosen.empty()) << "the arrow keys moved no highlight";
    ASSERT_TRUE(eventually([&] { return projectPath() == chosen; })) << projectPath() << " for " << chosen;

    // Settings' Browse: by click, then "Open" at once.
    // Ctrl+, opens Settings on its General section.
    ASSERT_TRUE(varnel.keysUntil({"ctrl+comma"}, [&] { return varnel.property("settingsDrawer", "openness") == 1; }));
    ASSERT_TRUE(eventually([&] { return varnel.shown("browseProjectFolder"); }));
    ASSERT_TRUE(varnel.click("browseProjectFolder"));
    ASSERT_TRUE(panelOpen());
    ASSERT_TRUE(varnel.click(rowNamed("Library")));
    ASSERT_TRUE(varnel.click("text:Open"));
    ASSERT_TRUE(eventually([&] { return projectPath() == (tools.home() / "Library").string(); })) << projectPath();
    EXPECT_EQ(varnel.text("projectPathField"), (tools.home() / "Library").string());

    ASSERT_TRUE(varnel.click("browseProjectFolder"));
    ASSERT_TRUE(panelOpen());
    chosen = chooseByKeys("Open");
    ASSERT_FALSE(chosen.empty()) << "the arrow keys moved no highlight";
    ASSERT_TRUE(eventually([&] { return projectPath() == chosen; })) << projectPath() << " for " << chosen;
    EXPECT_TRUE(eventually([&] { return varnel.text("projectPathField") == chosen; }));

    ASSERT_TRUE(varnel.click("browseProjectFolder"));
    ASSERT_TRUE(panelOpen());
    highlighted = highlightedFolder();
    ASSERT_TRUE(varnel.click("text:Open"));
    EXPECT_TRUE(eventually([&] { return projectPath() == highlighted; })) << projectPath() << " for " << highlighted;
    EXPECT_TRUE(varnel.quit());
}

// Mended: a click outside dev mode's folder panel closed it and went on to the control under
// it: one on the Knowledge pill opened the Knowledge drawer. The panel dims the window as every
// sheet does, a click outside it does nothing, and Escape cancels it.
TEST_F(WalkEndToEndTest, AClickOutsideTheFolderPanelReachesNothingUnderIt) {
    storeOnboarded();
    for (const char* name : kFolders) fs::create_directories(tools.home() / name);
    ASSERT_TRUE(varnel.start());
    ASSERT_TRUE(eventually([&] { return varnel.shown("knowledgePill"); }));
    auto const lit = varnel.drawn("knowledgePill");
    ASSERT_TRUE(lit);

    ASSERT_TRUE(varnel.click("devTab"));
    ASSERT_TRUE(panelOpen());
    ASSERT_TRUE(varnel.click("knowledgePill"));
    EXPECT_FALSE(eventually([&] { return !varnel.shown(kFolderList) || varnel.property("knowledgeDrawer", "openness") != 0; }, 3s))
        << "the click went past the panel";
    auto const dimmed = varnel.drawn("knowledgePill");
    ASSERT_TRUE(dimmed);
    EXPECT_LT(testing::brightestChannel(*dimmed), testing::brightestChannel(*lit) / 2) << "no backdrop";

    ASSERT_TRUE(varnel.keys({"Escape"}));
    ASSERT_TRUE(eventually([&] { return !varnel.shown(kFolderList); }));
    EXPECT_EQ(varnel.property("knowledgeDrawer", "openness"), 0);
    EXPECT_NE(testing::storedSetting(tools, "devModeEnabled"), "true");
    EXPECT_TRUE(varnel.quit());
}

// The menus showed no keys, and "Check for Updates..." said nothing without an update.
TEST_F(WalkEndToEndTest, TheMenusShowTheirKeysAndCheckForUpdatesAlwaysAnswers) {
    storeOnboarded();
    ASSERT_TRUE(varnel.start());
    ASSERT_TRUE(eventually([&] { return varnel.shown("topBar"); }));

    ASSERT_TRUE(openMenu("menuBar-Test", "newTest"));
    const std::pair<const char*, const char*> keys[] = {
        {"newTest", "Ctrl+T"},      {"runTest", "Ctrl+R"},     {"stopTest", "Ctrl+."},
        {"saveTestCase", "Ctrl+S"}, {"exportHTML", "Ctrl+E"},  {"testLibrary", "Ctrl+K"},
        {"lessons", "Ctrl+L"},      {"history", "Ctrl+Shift+H"}, {"recordFlow", "Ctrl+D"},
    };
    for (const auto& [name, shortcut] : keys) {
        std::string label = std::string(name) + "/shortcutLabel";
        EXPECT_TRUE(eventually([&] { return varnel.shown(label); }, 5s)) << name;
        EXPECT_EQ(varnel.text(label), shortcut) << name;
    }
    ASSERT_TRUE(varnel.keys({"Escape"}));
    ASSERT_TRUE(eventually([&] { return !varnel.shown("newTest"); }));

    // No update server is set (the default): the check says so.
    ASSERT_TRUE(openMenu("menuBar-Varnel", "checkForUpdates"));
    EXPECT_EQ(varnel.text("systemStatus/shortcutLabel"), "Ctrl+Shift+S");
    EXPECT_EQ(varnel.text("checkForUpdates/shortcutLabel"), "Ctrl+Shift+U");
    ASSERT_TRUE(varnel.click("checkForUpdates"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("text:Updates Not Checked"); })) << varnel.output();
    ASSERT_TRUE(varnel.click("alertButton0"));
    ASSERT_TRUE(eventually([&] { return !varnel.shown("alertSheet"); }));

    // The menu's "System Status" opens the drawer.
    ASSERT_TRUE(openMenu("menuBar-Varnel", "systemStatus"));
    ASSERT_TRUE(varnel.click("systemStatus"));
    EXPECT_TRUE(eventually([&] { return varnel.property("setupDrawer", "openness") == 1; }));
    EXPECT_TRUE(varnel.quit());
}

// Mended: after a menu was closed with Escape, the next click on a menu's title only
// highlighted it; the menu opened on the second. Mended too: a click on the open menu's title
// closed it but left the title lit, and the next click there opened nothing; a click on another
// title only closed the open menu, and that title's menu took two more clicks. Each click on a
// title opens its menu, or closes it when it shows, whatever was open before and whatever closed
// it; a click anywhere else, on the bar or under it, closes the menu and reaches nothing else.
// Mended as well: a menu closed by Escape left the keys on its title, where typed text went
// nowhere; they go back to the field they were in.
TEST_F(WalkEndToEndTest, EachClickOnAMenuTitleOpensOrClosesItsMenuWhateverClosedTheLastOne) {
    storeOnboarded();
    ASSERT_TRUE(varnel.start());
    ASSERT_TRUE(eventually([&] { return varnel.shown("topBar") && varnel.shown("knowledgePill"); }));
    // Each title and an entry of its menu.
    const std::pair<const char*, const char*> titles[] = {{"menuBar-Varnel", "checkForUpdates"},
                                                          {"menuBar-Test", "newTest"}};
    // The colour a title is drawn on, beside its text (near its top left corner).
    auto const ground = [&](const char* title) {
        std::vector<std::uint8_t> colour;
        if (auto const drawn = varnel.drawn(title); drawn && drawn->width > 2 && drawn->height > 2) {
            auto const pixel = drawn->rgba.begin() + 4 * (2 * drawn->width + 2);
            colour.assign(pixel, pixel + 3);
        }
        return colour;
    };
    std::map<std::string, std::vector<std::uint8_t>> unlit;
    for (const auto& [title, entry] : titles) ASSERT_FALSE((unlit[title] = ground(title)).empty());
    auto const titleLit = [&](const char* title) { return ground(title) != unlit[title]; };
    struct Step {
        const char* doing;
        std::function<::testing::AssertionResult()> act;
        // The title whose menu shows after it, the one title lit; none: no menu shows, no title is lit.
        const char* opens;
    };
    auto const click = [&](const char* name) { return [this, name] { return varnel.click(name); }; };
    auto const escape = [this] { return varnel.keys({"Escape"}); };
    const Step steps[] = {
        {"a click on Test", click("menuBar-Test"), "menuBar-Test"},
        {"Escape", escape, nullptr},
        {"a click on Test after Escape", click("menuBar-Test"), "menuBar-Test"},
        {"Escape", escape, nullptr},
        {"a click on Varnel after Escape", click("menuBar-Varnel"), "menuBar-Varnel"},
        {"a click on Varnel while it shows", click("menuBar-Varnel"), nullptr},
        {"a click on Varnel after its title closed it", click("menuBar-Varnel"), "menuBar-Varnel"},
        {"a click on Test while Varnel shows", click("menuBar-Test"), "menuBar-Test"},
        {"a click on Test while it shows", click("menuBar-Test"), nullptr},
        {"a click on Test after its title closed it", click("menuBar-Test"), "menuBar-Test"},
        {"a click on Varnel while Test shows", click("menuBar-Varnel"), "menuBar-Varnel"},
        {"a click on Varnel while it shows", click("menuBar-Varnel"), nullptr},
        {"a click on Test after Varnel's title closed Varnel", click("menuBar-Test"), "menuBar-Test"},
        {"a click on the bar beside its titles", click("menuBar"), nullptr},
        {"a click on Varnel after a click on the bar", click("menuBar-Varnel"), "menuBar-Varnel"},
        {"a click on the Knowledge pill under the bar", click("knowledgePill"), nullptr},
        {"a click on Varnel after a click under the bar", click("menuBar-Varnel"), "menuBar-Varnel"},
        {"Escape", escape, nullptr},
    };
    // The keys are in the plan's field; each closed menu gives them back there.
    ASSERT_TRUE(varnel.click("promptField"));
    std::string typed;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.doing);
        ASSERT_TRUE(step.act());
        for (const auto& [title, entry] : titles) {
            bool const opens = step.opens && std::string(step.opens) == title;
            EXPECT_TRUE(eventually([&, entry = entry] { return varnel.shown(entry) == opens; }, 3s))
                << title << (opens ? "'s menu did not open" : "'s menu stayed open");
            EXPECT_TRUE(eventually([&, title = title] { return titleLit(title) == opens; }, 3s))
                << title << (opens ? " is not lit" : " stayed lit");
        }
        EXPECT_EQ(varnel.property("knowledgeDrawer", "openness"), 0) << "the click went on to the Knowledge pill";
        if (step.opens) continue;
        ASSERT_TRUE(varnel.type("x"));
        typed += "x";
        EXPECT_TRUE(eventually([&] { return varnel.text("promptField") == typed; }, 3s))
            << "the keys went to " << varnel.focused();
        // What the field holds now, so each step is judged on its own.
        typed = varnel.text("promptField");
    }
    EXPECT_TRUE(varnel.quit());
}

// Registration through xdg-mime used to fail for want of xdg-utils; a link opened by the
// desktop now starts `Varnel --url`, which hands it to the running Varnel.
// There was no way to quit from the window. "Quit Varnel" in the application menu and Ctrl+Q
// end Varnel as closing its window does: the terminate hook stops its TessikMCP.
TEST_F(WalkEndToEndTest, QuitVarnelInTheMenuAndCtrlQEndVarnelAndItsTessikMCP) {
    storeOnboarded();
    for (bool fromMenu : {true, false}) {
        SCOPED_TRACE(fromMenu ? "Quit Varnel" : "Ctrl+Q");
        ASSERT_TRUE(varnel.start());
        ASSERT_TRUE(eventually([&] { return varnel.shown("topBar") && startedServer() > 0; })) << varnel.output();
        pid_t const server = startedServer();
        if (fromMenu) {
            ASSERT_TRUE(openMenu("menuBar-Varnel", "quit"));
            EXPECT_EQ(varnel.text("quit"), "Quit Varnel");
            EXPECT_EQ(varnel.text("quit/shortcutLabel"), "Ctrl+Q");
            ASSERT_TRUE(varnel.click("quit"));
            ASSERT_TRUE(varnel.process()->wait(30s)) << "still running:\n" << varnel.output();
            EXPECT_EQ(varnel.process()->exitStatus(), 0);
        } else {
            EXPECT_TRUE(varnel.quitWithKeys());
        }
        EXPECT_TRUE(varnel.printed("[Varnel] TessikMCP server stopped")) << varnel.output();
        EXPECT_TRUE(tessik::testing::processEnds(server, 10s));
    }
}

TEST_F(WalkEndToEndTest, AVarnelLinkOpenedInTheDesktopSessionReachesTheRunningVarnel) {
    storeOnboarded();
    // A user's PATH: the desktop's tools where the system keeps them.
    const std::string path = tools.localBin().string() + ":/usr/local/bin:/usr/bin:/bin";
    ASSERT_TRUE(varnel.start({{"PATH", path}}));
    ASSERT_TRUE(eventually([&] { return varnel.shown("topBar"); }));
    ASSERT_TRUE(eventually([&] { return fs::exists(tools.home() / ".local" / "share" / "applications" / "varnel.desktop"); }))
        << varnel.output();
    EXPECT_FALSE(varnel.printed("Could not register varnel links")) << varnel.output();

    tessik::ProcessRequest open;
    open.arguments = {"/usr/bin/xdg-open", "varnel://run?prompt=From%20the%20desktop&autorun=1"};
    open.environment = tools.environment();
    open.environment["PATH"] = path;
    open.environment["DISPLAY"] = std::getenv("DISPLAY");
    open.timeout = 30s;
    auto opened = tessik::runProcess(open);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->succeeded()) << opened->standardOutput << opened->standardError;
    EXPECT_TRUE(eventually([&] {
        return varnel.printed("[Varnel] Asking before running the plan from Link: varnel://run?prompt=From%20the%20desktop&autorun=1");
    })) << varnel.output();
    EXPECT_TRUE(varnel.quit());
}

}  // namespace
}  // namespace varnel
