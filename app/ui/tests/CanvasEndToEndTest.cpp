// The main canvas as a new user meets it: the real Varnel on a virtual display in a
// temporary HOME, with the simulator stand-in booted and sample-app installed, the real
// TessikMCP (Varnel's child, and the one the fake agent starts on standard I/O) and the
// real probe, and the fake agent as `claude`. The canvas lists, measures and selects the
// simulator, shows the application's icon, pre-warms sample-app with the probe once, runs a
// plan typed into the prompt on Return, shows the live phase and then the debrief with the
// report decoded; Ctrl+N returns to the briefing. A run failing a case with two bugs is
// debriefed with them (the report's emoji in colour) and its report exported; a run stopped
// with Stop ends incomplete; a run on the Android stand-in's emulator, chosen by its card,
// hooks the app through the capture bridge the shipped tree holds. Every text of the phases,
// the feed, the drawers and the sheets is drawn in a design family, and quitting over the
// debrief prints no QML warning. After a run the keys go to the follow-up field, no tool
// row's badge still says it is working, and the export's panel keeps clicks from the debrief,
// tells a cancel, and saves on Return where its Save button saves, under the folder and name
// typed into it. After New Test the prompt bar is as high as the lines it holds. Keys and
// clicks go through the X server.
#include "SampleAppEndToEnd.h"

#include "core/canvas/CanvasModel.h"
#include "core/canvas/DebriefSummary.h"
#include "core/platform/HttpClient.h"

#include "common/Png.h"

#include "SimulatorSession.h"
#include "common/ApiToken.h"
#include "varnel/testing/AndroidStandIn.h"
#include "varnel/testing/FeedFixtures.h"

#include "testing/Files.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <utility>

namespace varnel {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using testing::assistantText;
using testing::eventually;
namespace sim = tessik::simulator::testing;

constexpr char kSeenLive[] = "seen-live";
constexpr char kPlan[] = "Sign in with the test account";
constexpr char kTwoCasePlan[] = "Sign in without details, then check the email is remembered";

// The report of a run whose second case fails with two bugs.
constexpr char kFailedReportText[] =
    "## Final Report\n"
    "TC1: Sign-in asks for the missing details: PASS\n"
    "TC2: Remembered email is filled in: FAIL\n"
    "\xF0\x9F\x90\x9B BUG-1: The email is not remembered\n"
    "\xF0\x9F\x90\x9B BUG-2: The error text overlaps the field";

class CanvasEndToEndTest : public testing::SampleAppEndToEnd {
protected:
    // Varnel on the booted simulator, waiting until the canvas has selected it.
    void startOnTheSimulator() {
        ASSERT_TRUE(startVarnel());
        ASSERT_TRUE(eventually([&] { return canvas("selectedDeviceId") == udid(); })) << varnel.output();
    }
    // `plan` typed into the prompt and run on Return, the agent replaying `events`. An event
    // waiting for kSeenLive is held until the test has seen the live phase: an agent that
    // answers at once could otherwise take the run to the debrief between two looks.
    void runTyped(const std::string& plan, json events) {
        tools.setAgentTranscript(json{{"events", std::move(events)}, {"exitStatus", 0}}.dump());
        ASSERT_TRUE(varnel.click("promptField"));
        ASSERT_TRUE(varnel.type(plan));
        ASSERT_TRUE(varnel.keys({"Return"}));
        ASSERT_TRUE(eventually([&] { return phase() == static_cast<int>(AppPhase::live); })) << varnel.output();
        std::ofstream(tools.home() / kSeenLive) << "";
    }
    // The agent's first lines: the session, a look at the screen, the two cases and TC1's pass.
    static json firstEvents(const std::string& session) {
        return json::array({{{"line", {{"type", "system"}, {"session_id", session}}}},
                            {{"mcpTool", "tessik_screen_text"}, {"arguments", json::object()}},
                            {{"line", assistantText("Test Cases Parsed\nTC1: Sign in asks for details\nTC2: Remembered email")}},
                            {{"line", assistantText("TC1 PASS")}}});
    }
    // A plan run to its end in the debrief, its follow-up bar shown: the session, looks at the
    // screen's text and at its name (tools the feed's badges do not name), TC1's pass and the
    // final report.
    void runToDebrief(const std::string& session) {
        auto events = firstEvents(session);
        events.push_back({{"mcpTool", "tessik_current_screen"}, {"arguments", json::object()}});
        events.push_back({{"waitForFile", kSeenLive},
                          {"line", {{"type", "result"},
                                    {"result", testing::FeedFixtures::finalReport("## Summary\nSign-in works.").detail().value_or("")},
                                    {"num_turns", 3},
                                    {"duration_ms", 1200}}}});
        runTyped(kPlan, events);
        ASSERT_TRUE(eventually([&] { return phase() == static_cast<int>(AppPhase::debrief); })) << varnel.output();
        ASSERT_TRUE(eventually([&] { return varnel.shown("followUpField"); })) << varnel.output();
    }
    // The pixels of the item as drawn whose channels differ widely: colour, not grey.
    int colouredPixels(const std::string& objectName) {
        auto png = tools.home() / (objectName + ".png");
        if (!varnel.shot(objectName, png)) return -1;
        auto bytes = tessik::testing::readFile(png);
        auto image = tessik::decodePng(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        if (!image) return -1;
        int count = 0;
        for (std::size_t i = 0; i + 3 < image->rgba.size(); i += 4) {
            auto [low, high] = std::minmax({image->rgba[i], image->rgba[i + 1], image->rgba[i + 2]});
            if (high - low > 80) ++count;
        }
        return count;
    }
    // The texts the window shows now in a family other than the design's, one a line; every
    // text shown is added to `seen`.
    std::string textsOffTheDesign(std::set<std::string>& seen) {
        std::string off;
        for (const auto& shown : varnel.texts()) {
            auto const text = shown.value("text", ""), family = shown.value("family", "");
            seen.insert(text);
            if (family != "M PLUS 2" && family != "M PLUS 1 Code")
                off += "\"" + text + "\" in " + family + " (" + shown.value("in", "") + ")\n";
        }
        return off;
    }
    // The drawer opened by `open` (a click or keys), its texts looked at, then closed with Escape.
    void lookIntoDrawer(const std::string& drawer, const std::function<::testing::AssertionResult()>& open,
                        std::set<std::string>& seen) {
        SCOPED_TRACE(drawer);
        auto const openness = [&] { return varnel.property(drawer, "openness"); };
        ASSERT_TRUE(open());
        ASSERT_TRUE(eventually([&] { return openness() == 1; })) << varnel.output();
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(textsOffTheDesign(seen), "");
        ASSERT_TRUE(varnel.keysUntil({"Escape"}, [&] { return openness() == 0; }));
    }
    // The debrief's Export, in the top bar.
    void exportReport() { ASSERT_TRUE(varnel.click("topBarExportButton")); }
    // The save panel, once it shows the name it proposes.
    ::testing::AssertionResult savePanelProposesAName() {
        if (!eventually([&] { return varnel.shown("fileNameTextField"); })) return ::testing::AssertionFailure() << "no panel";
        auto proposed = varnel.text("fileNameTextField");
        if (proposed.rfind("varnel-report-", 0) != 0) return ::testing::AssertionFailure() << "proposed " << proposed;
        // Typed only once the cursor is in the field: on a loaded machine Qt's panel may give the
        // keys to its list as the folder loads, after the field took them; a user who sees no
        // cursor there clicks the field.
        auto const inField = [&] { return varnel.focused() == "fileNameTextField"; };
        if (!eventually(inField, 5s) && !(varnel.click("fileNameTextField") && eventually(inField)))
            return ::testing::AssertionFailure() << "the keys are on " << varnel.focused();
        return ::testing::AssertionSuccess();
    }
    // The reports under HOME, as paths from there.
    std::vector<std::string> reports() {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(tools.home()))
            if (entry.path().extension() == ".md") found.push_back(entry.path().lexically_relative(tools.home()).string());
        std::sort(found.begin(), found.end());
        return found;
    }
    // The save panel: `name` typed over the one it proposes, then its accept button, "Save".
    ::testing::AssertionResult saveInPanel(const std::string& name) {
        if (auto proposes = savePanelProposesAName(); !proposes) return proposes;
        if (auto typed = varnel.replaceText("fileNameTextField", name); !typed) return typed;
        // Mended: the panel confirmed with "Open".
        if (varnel.shown("text:Open")) return ::testing::AssertionFailure() << "the save panel offers to open";
        return varnel.click("text:Save");
    }
};

TEST_F(CanvasEndToEndTest, ListsMeasuresSelectsPreWarmsOnceRunsATypedPlanAndReturnsToTheBriefing) {
    ASSERT_TRUE(startVarnel());

    // Listed, measured through simctl getenv and selected; the settings hold mode and UDID.
    ASSERT_TRUE(eventually([&] { return canvas("selectedDeviceId") == udid(); })) << canvas("detectedDevices").dump()
                                                                                   << varnel.output();
    auto devices = canvas("detectedDevices");
    ASSERT_EQ(devices.size(), 1u) << devices.dump();
    EXPECT_EQ(devices[0]["id"], udid());
    EXPECT_EQ(devices[0]["platform"], "iOS.17.5");
    EXPECT_TRUE(eventually([&] { return canvas("detectedDevices.0.logicalWidth") == 393; })) << canvas("detectedDevices").dump();
    EXPECT_EQ(canvas("detectedDevices.0.logicalHeight"), 852);
    EXPECT_TRUE(eventually([&] { return testing::storedSetting(tools, "selectedSimulatorUDID") == udid(); }));
    EXPECT_EQ(testing::storedSetting(tools, "testingMode"), "simulatorOnly");
    // The top bar found the application's icon in the build's bundle beside the program.
    EXPECT_TRUE(eventually([&] { return varnel.shown("appIcon"); })) << varnel.output();
    EXPECT_FALSE(varnel.shown("appIconFallback"));

    // sample-app pre-warmed with the probe, once: it marks itself ready, TessikMCP knows the device.
    ASSERT_TRUE(waitForPreWarm());
    // Varnel's own TessikMCP was told the device and the app.
    CurlHttpClient http;
    json status;
    EXPECT_TRUE(eventually([&] {
        // With the token Varnel's TessikMCP keeps in the user's folder, as Varnel sends it.
        auto token = tessik::apitoken::read(tools.environment().at("TESSIK_TMP_DIR").value());
        if (!token) return false;
        auto answer = http.send({"GET", "http://127.0.0.1:" + std::to_string(varnel.port()) + "/status",
                                 {{"Authorization", tessik::apitoken::bearer(*token)}}});
        status = answer && answer->status == 200 ? json::parse(answer->body, nullptr, false) : json();
        return status.is_object() && status.value("simulatorId", "") == udid();
    })) << status.dump();
    EXPECT_EQ(status.value("bundleId", ""), sim::kSampleAppBundleId);
    // Once: the five-second device poll that follows does not launch it again.
    std::this_thread::sleep_for(6s);
    EXPECT_EQ(preWarms(), 1) << tessik::testing::readFile(launchTrace);

    // A plan typed into the prompt runs on Return: live while the agent works, then the debrief.
    tools.setAgentTranscript(json{
        {"events",
         {{{"line", {{"type", "system"}, {"session_id", "sess-canvas"}}}},
          {{"mcpTool", "tessik_screen_text"}, {"arguments", json::object()}},
          {{"line", assistantText("[STEP] TC1: Sign in")}},
          {{"waitForFile", kSeenLive}, {"line", {{"type", "result"},
                                                  {"result", testing::FeedFixtures::finalReport("## Summary\nSign-in works.").detail().value_or("")},
                                                  {"num_turns", 3}, {"duration_ms", 1200}}}}}},
        {"exitStatus", 0}}.dump());
    ASSERT_TRUE(varnel.click("promptField"));
    ASSERT_TRUE(varnel.type(kPlan));
    ASSERT_TRUE(varnel.keys({"Return"}));
    ASSERT_TRUE(eventually([&] { return phase() == static_cast<int>(AppPhase::live); })) << varnel.output();
    std::ofstream(tools.home() / kSeenLive) << "";
    ASSERT_TRUE(eventually([&] { return phase() == static_cast<int>(AppPhase::debrief); })) << varnel.output();
    auto runs = agentRuns();
    ASSERT_FALSE(runs.empty());
    EXPECT_TRUE(testing::mentions(runs.back(), kPlan));
    EXPECT_TRUE(eventually([&] { return canvas("hasTestReport") == true; }));
    EXPECT_EQ(canvas("reportSummary"), "Sign-in works");

    // Ctrl+N: back to the briefing.
    ASSERT_TRUE(varnel.keysUntil({"ctrl+n"}, [&] { return phase() == static_cast<int>(AppPhase::briefing); }));
    EXPECT_TRUE(varnel.quit());
}

TEST_F(CanvasEndToEndTest, AFailedCaseWithTwoBugsIsDebriefedAndItsReportExported) {
    startOnTheSimulator();
    auto events = firstEvents("sess-failed");
    events.push_back({{"line", assistantText("TC2 FAIL the email field is empty")}});
    events.push_back({{"waitForFile", kSeenLive},
                      {"line", {{"type", "result"},
                                {"result", std::string(kFailedReportText) + "\n\nREPORT_JSON:" +
                                               json{{"status", "fail"}, {"summary", "Sign-in forgets the email"}, {"steps", json::array()}}.dump()},
                                {"num_turns", 5},
                                {"duration_ms", 4100}}}});
    runTyped(kTwoCasePlan, events);
    ASSERT_TRUE(eventually([&] { return phase() == static_cast<int>(AppPhase::debrief); })) << varnel.output();

    ASSERT_TRUE(eventually([&] { return varnel.text("resultTitle") == "1 Test Failed"; })) << varnel.text("resultTitle");
    EXPECT_EQ(varnel.text("resultSummary"), "Sign-in forgets the email");
    ASSERT_TRUE(varnel.scrollTo("debriefList", "debriefTabBar"));
    // "Issues Found": the report's two bug lines, then the failed case.
    EXPECT_EQ(varnel.text("issueBugRow_0/issueTitle"), "The email is not remembered");
    EXPECT_EQ(varnel.text("issueBugRow_1/issueTitle"), "The error text overlaps the field");
    EXPECT_FALSE(varnel.item("issueBugRow_2").value("found", false));
    EXPECT_TRUE(varnel.shown("issueFailedCaseRow_TC2"));
    EXPECT_EQ(varnel.text("issueFailedCaseRow_TC2/issueTitle"), "TC2: Remembered email");
    EXPECT_FALSE(varnel.shown("issueFailedCaseRow_TC1"));
    EXPECT_TRUE(varnel.shown("bugsBadge"));
    EXPECT_EQ(varnel.property("bugsBadge", "count"), 2);

    // The Report tab shows the text before the marker, its grey text with the bugs' emoji
    // drawn in colour (not as empty boxes).
    ASSERT_TRUE(varnel.click("tab_report"));
    ASSERT_TRUE(varnel.scrollTo("debriefList", "reportText"));
    EXPECT_EQ(varnel.text("reportText"), kFailedReportText);
    EXPECT_GT(colouredPixels("reportText"), 40);

    // Exported under the name typed into the save panel, in its folder, with ".md" added.
    exportReport();
    ASSERT_TRUE(saveInPanel("sign-in-report"));
    auto written = tools.home() / "sign-in-report.md";
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(written); }, 10s)) << written << varnel.output();
    auto file = tessik::testing::readFile(written);
    EXPECT_EQ(file.rfind("# Varnel Test Report\n\n**Date:** ", 0), 0u) << file;
    EXPECT_NE(file.find("\n**Mode:** iOS Simulator\n**Model:** "), std::string::npos) << file;
    EXPECT_EQ(file.substr(file.find("\n\n---\n") + 6), kFailedReportText) << file;
    EXPECT_TRUE(varnel.quit());
}

// Mended: once a run had ended, the keys stayed in the plan's field, hidden under the
// follow-up bar: what the user typed went into the old plan, and Return ran it again. The
// follow-up field, the one shown, takes them, and Return asks the agent in the run's session.
TEST_F(CanvasEndToEndTest, AfterARunTheKeysGoToTheFollowUpFieldAndReturnAsksTheAgent) {
    startOnTheSimulator();
    runToDebrief("sess-keys");
    auto const runs = agentRuns().size();
    ASSERT_TRUE(varnel.type("Is the cart empty?"));
    EXPECT_TRUE(eventually([&] { return varnel.text("followUpField") == "Is the cart empty?"; }, 5s))
        << "the keys went to " << varnel.focused();
    EXPECT_EQ(varnel.text("promptField"), kPlan);
    ASSERT_TRUE(varnel.keys({"Return"}));
    ASSERT_TRUE(eventually([&] { return agentRuns().size() == runs + 1; })) << varnel.output();
    EXPECT_TRUE(testing::mentions(agentRuns().back(), "--resume"));
    EXPECT_TRUE(testing::mentions(agentRuns().back(), "Is the cart empty?"));
    EXPECT_TRUE(varnel.quit());
}

// Mended: New Test after a run of a two-line plan printed "BottomBar.qml: Binding loop
// detected for property "height"", and the empty prompt bar stayed two lines high (78), also
// once typed into. The bar measures its text: one line high (60) after New Test, a line
// higher with each line typed up to five, where the field starts to scroll, and one line high
// again once the lines are gone; nothing on the way prints a binding loop.
TEST_F(CanvasEndToEndTest, AfterNewTestThePromptBarIsAsHighAsTheLinesItHolds) {
    startOnTheSimulator();
    tools.setAgentTranscript(json{
        {"events", json::array({{{"line", {{"type", "system"}, {"session_id", "sess-lines"}}}},
                                {{"line", {{"type", "result"}, {"result", "Done"}}}}})},
        {"exitStatus", 0}}.dump());
    ASSERT_TRUE(runTypedPlan("Open the cart\nCheck that it is empty"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("followUpField"); })) << varnel.output();
    ASSERT_TRUE(varnel.click("topBarNewTestButton"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("promptField") && varnel.text("promptField").empty(); }));

    // The bar's height once it holds still.
    auto const settled = [&] {
        auto const height = [&] { return varnel.item("promptBar").value("height", 0.0); };
        double now = height(), before = -1;
        for (int look = 0; look < 25 && now != before; ++look) {
            std::this_thread::sleep_for(200ms);
            before = std::exchange(now, height());
        }
        return now;
    };
    EXPECT_EQ(settled(), 60.0) << "the empty bar after New Test";
    ASSERT_TRUE(varnel.click("promptField"));
    std::vector<double> heights;
    std::string typed;
    for (int line = 1; line <= 6; ++line) {
        auto const more = (line > 1 ? "\nLine " : "Line ") + std::to_string(line);
        ASSERT_TRUE(typeLines(more));
        typed += more;
        ASSERT_TRUE(eventually([&] { return varnel.text("promptField") == typed; })) << varnel.text("promptField");
        heights.push_back(settled());
    }
    EXPECT_EQ(heights[0], 60.0);
    for (std::size_t line = 1; line < 5; ++line) EXPECT_GT(heights[line], heights[line - 1]) << "line " << line + 1;
    EXPECT_EQ(heights[5], heights[4]) << "the sixth line scrolls";
    ASSERT_TRUE(varnel.keys({"ctrl+a", "BackSpace"}));
    ASSERT_TRUE(varnel.type("One line"));
    ASSERT_TRUE(eventually([&] { return varnel.text("promptField") == "One line"; })) << varnel.text("promptField");
    EXPECT_EQ(settled(), 60.0) << "the bar after the lines are gone";
    EXPECT_EQ(varnel.output().find("Binding loop"), std::string::npos) << varnel.output();
    EXPECT_TRUE(varnel.quit());
}

// Mended: once the run was over, the feed's tool rows whose tools the badges do not name (the
// screen's text, "Checking screen name") still said "Working". Every badge tells how its row
// ended.
TEST_F(CanvasEndToEndTest, OnceTheRunIsOverNoToolRowSaysItIsWorking) {
    startOnTheSimulator();
    runToDebrief("sess-badges");
    ASSERT_TRUE(varnel.scrollTo("debriefList", "toolGroupRow"));
    std::vector<std::string> badges;
    for (const auto& row : varnel.rows("debriefList"))
        if (row.value("kind", "") == "toolGroup") badges.push_back(row.value("providerName", ""));
    EXPECT_EQ(badges, (std::vector<std::string>{"Done", "Done"}));
    EXPECT_TRUE(varnel.shown("text:Done"));
    EXPECT_FALSE(varnel.shown("text:Working"));
    EXPECT_TRUE(varnel.quit());
}

// Mended: a click outside the export's save panel closed it without a word and went on to the
// control under it: one on "New Test" threw the debrief away, and no file was written. The
// panel dims the window as every sheet does, a click outside it does nothing, and a cancelled
// export says that no report was saved.
TEST_F(CanvasEndToEndTest, TheExportPanelKeepsClicksFromTheDebriefAndACancelIsTold) {
    startOnTheSimulator();
    runToDebrief("sess-export");
    auto const lit = varnel.drawn("topBarNewTestButton");
    ASSERT_TRUE(lit);
    exportReport();
    ASSERT_TRUE(eventually([&] { return varnel.shown("fileNameTextField"); }));
    ASSERT_TRUE(varnel.click("topBarNewTestButton"));
    EXPECT_FALSE(eventually([&] { return !varnel.shown("fileNameTextField") || phase() != static_cast<int>(AppPhase::debrief); }, 3s))
        << "the click went past the panel";
    auto const dimmed = varnel.drawn("topBarNewTestButton");
    ASSERT_TRUE(dimmed);
    EXPECT_LT(testing::brightestChannel(*dimmed), testing::brightestChannel(*lit) / 2) << "no backdrop";

    ASSERT_TRUE(varnel.click("text:Cancel"));
    ASSERT_TRUE(eventually([&] { return !varnel.shown("fileNameTextField"); }));
    EXPECT_TRUE(eventually([&] { return varnel.shown("topBarToast"); })) << "the cancel said nothing";
    EXPECT_EQ(varnel.text("topBarToast"), "Export cancelled: no report was saved");
    EXPECT_EQ(phase(), static_cast<int>(AppPhase::debrief));
    for (const auto& entry : std::filesystem::directory_iterator(tools.home()))
        EXPECT_NE(entry.path().extension(), ".md") << entry.path();
    EXPECT_TRUE(varnel.quit());
}

// Mended: the export's save panel opened with the keyboard on a folder row: typed letters
// went nowhere to be seen, Return opened the highlighted folder and the proposed name was
// lost; Return in the name field did not save either. The name field has the keys from the
// start with the proposed name's stem selected, so typing replaces it, and Return saves.
// Mended too: Return dropped a folder typed before the name, where Save keeps it: "Reports/cart"
// was saved as cart.md in the panel's folder, and a folder that does not exist went the same
// way without a word instead of failing. Return does what Save does, to the same file or the
// same failure.
TEST_F(CanvasEndToEndTest, TheExportPanelTakesATypedNameAndReturnSavesWhereSaveDoes) {
    startOnTheSimulator();
    runToDebrief("sess-return");
    std::filesystem::create_directories(tools.home() / "Reports");
    struct Case {
        const char* typed;
        // Where the report is written, under HOME; none: the export fails, as the folder is missing.
        const char* written;
    };
    const Case cases[] = {
        {"cart-report", "cart-report.md"},
        {"Reports/cart", "Reports/cart.md"},
        {"no-such-folder/cart", nullptr},
    };
    for (const auto& each : cases) {
        for (const char* confirm : {"Return", "Save"}) {
            SCOPED_TRACE(std::string(each.typed) + " and " + confirm);
            exportReport();
            ASSERT_TRUE(savePanelProposesAName());
            ASSERT_TRUE(varnel.type(each.typed));
            ASSERT_TRUE(std::string(confirm) == "Save" ? varnel.click("text:Save") : varnel.keys({"Return"}));
            if (each.written) {
                auto written = tools.home() / each.written;
                EXPECT_TRUE(eventually([&] { return std::filesystem::exists(written); }, 10s))
                    << "the name field holds \"" << varnel.text("fileNameTextField") << "\", the keys went to "
                    << varnel.focused() << "; written: " << ::testing::PrintToString(reports());
                EXPECT_TRUE(eventually([&] { return !varnel.shown("fileNameTextField"); }));
            } else {
                EXPECT_TRUE(eventually([&] { return varnel.text("alertTitle") == kExportFailedTitle; }, 10s))
                    << "no failure told; written: " << ::testing::PrintToString(reports());
                EXPECT_NE(varnel.text("alertText").find("does not exist"), std::string::npos)
                    << varnel.text("alertText");
                ASSERT_TRUE(varnel.click("alertButton0"));
                ASSERT_TRUE(eventually([&] { return !varnel.shown("alertSheet"); }));
            }
            EXPECT_EQ(reports(), each.written ? std::vector<std::string>{each.written} : std::vector<std::string>{});
            for (const auto& report : reports()) std::filesystem::remove(tools.home() / report);
            EXPECT_EQ(phase(), static_cast<int>(AppPhase::debrief));
        }
    }
    EXPECT_TRUE(varnel.quit());
}

// Mended: the save panel wrote where the folder and the name field joined as text said and
// replaced what was there: a name cleared or a folder typed with a slash wrote a nameless,
// hidden ".md" there, a folder's name alone wrote "Library.md" beside it, an absolute path was
// put after the folder ("<folder>//home/..."), a report that was there was replaced without a
// question, and a folder gone into by its row put its first row's name in the field. Now no
// name writes nothing and Save is disabled, a folder (with or without its slash) is gone into
// with the proposed name kept, an absolute path is taken as typed, the field keeps its name
// when a row is gone into, and a report that is there is replaced only after the question,
// whose default, as on a desktop, is Cancel: Return keeps the file and the panel with its name.
// Each by Return and by Save alike; no other report is ever written.
TEST_F(CanvasEndToEndTest, TheSavePanelWritesOnlyTheFileNamedAndAsksBeforeItReplacesOne) {
    startOnTheSimulator();
    runToDebrief("sess-names");
    auto const home = tools.home();
    std::filesystem::create_directories(home / "Library" / "Preferences");
    auto const mine = home / "mine.md";
    constexpr char kMine[] = "the user's own notes";
    std::ofstream(mine) << kMine;

    enum class Outcome { stays, entersLibrary, asks, writes, fails };
    struct Row {
        const char* name;
        std::string typed;  // over the proposed name
        bool thenIntoLibraryByItsRow;
        Outcome outcome;
        std::string path;  // under HOME: the file written or asked about, the missing folder
    };
    const Row rows[] = {
        {"the name cleared", "", false, Outcome::stays, ""},
        {"an existing folder with a slash", "Library/", false, Outcome::entersLibrary, ""},
        {"an existing folder's name alone", "Library", false, Outcome::entersLibrary, ""},
        {"a report that is there", "mine", false, Outcome::asks, "mine.md"},
        {"an absolute path", (home / "Library" / "abs").string(), false, Outcome::writes, "Library/abs.md"},
        {"an absolute path into a missing folder", (home / "no-such" / "abs").string(), false, Outcome::fails, "no-such"},
        {"a folder gone into by its row", "kept-name", true, Outcome::writes, "Library/kept-name.md"},
        {"a plain name, saved at once", "plain", false, Outcome::writes, "plain.md"},
    };
    auto const panelShown = [&] { return varnel.shown("fileNameTextField"); };
    auto const inLibrary = [&] {
        for (const auto& row : varnel.rows("fileDialogListView"))
            if (row.value("filePath", "") == (home / "Library" / "Preferences").string()) return true;
        return false;
    };
    auto const mineIsKept = [&] { return tessik::testing::readFile(mine) == kMine; };
    for (const auto& row : rows) {
        for (const std::string confirm : {"Return", "Save"}) {
            SCOPED_TRACE(std::string(row.name) + " and " + confirm);
            auto const confirmPanel = [&] { return confirm == "Save" ? varnel.click("text:Save") : varnel.keys({"Return"}); };
            exportReport();
            ASSERT_TRUE(savePanelProposesAName());
            auto const proposed = varnel.text("fileNameTextField");
            ASSERT_TRUE(varnel.keys({"ctrl+a", "BackSpace"}));
            if (!row.typed.empty()) {
                ASSERT_TRUE(varnel.type(row.typed));
            }
            ASSERT_TRUE(eventually([&] { return varnel.text("fileNameTextField") == row.typed; }))
                << varnel.text("fileNameTextField");
            if (row.thenIntoLibraryByItsRow) {
                ASSERT_TRUE(varnel.click("text:Library", 2));
                ASSERT_TRUE(eventually(inLibrary)) << "not gone into Library";
                EXPECT_EQ(varnel.text("fileNameTextField"), row.typed) << "the name was not kept";
            }
            // Without a name Save is off: there is nothing to click.
            if (row.outcome == Outcome::stays && confirm == "Save") {
                EXPECT_FALSE(varnel.enabled("text:Save"));
            } else {
                ASSERT_TRUE(confirmPanel());
            }
            switch (row.outcome) {
            case Outcome::stays:
                EXPECT_FALSE(varnel.enabled("text:Save"));
                EXPECT_FALSE(eventually([&] { return !panelShown() || reports().size() > 1; }, 3s))
                    << "the panel closed; written: " << ::testing::PrintToString(reports());
                break;
            case Outcome::entersLibrary:
                EXPECT_TRUE(eventually(inLibrary)) << "not gone into Library; written: " << ::testing::PrintToString(reports());
                EXPECT_TRUE(panelShown());
                EXPECT_EQ(varnel.text("fileNameTextField"), proposed);
                break;
            case Outcome::asks: {
                auto const asked = "\u201C" + std::filesystem::path(row.path).filename().string() +
                                   "\u201D already exists. Do you want to replace it?";
                ASSERT_TRUE(eventually([&] { return varnel.text("alertTitle") == asked; }))
                    << "no question; " << ::testing::PrintToString(reports()) << ", mine kept: " << mineIsKept();
                EXPECT_TRUE(mineIsKept());
                // Cancel, the default: by Return after Return, by its button after Save.
                ASSERT_TRUE(confirm == "Return" ? varnel.keys({"Return"}) : varnel.click("alertButton0"));
                ASSERT_TRUE(eventually([&] { return !varnel.shown("alertSheet"); }));
                std::this_thread::sleep_for(1s);
                EXPECT_TRUE(panelShown());
                EXPECT_EQ(varnel.text("fileNameTextField"), row.typed);
                EXPECT_TRUE(mineIsKept());
                // Asked again, Replace writes it.
                ASSERT_TRUE(confirmPanel());
                ASSERT_TRUE(eventually([&] { return varnel.text("alertTitle") == asked; }));
                ASSERT_TRUE(varnel.click("alertButton1"));
                EXPECT_TRUE(eventually([&] { return !panelShown(); }));
                EXPECT_TRUE(eventually([&] { return tessik::testing::readFile(mine).rfind("# Varnel Test Report", 0) == 0; }));
                break;
            }
            case Outcome::writes:
                EXPECT_TRUE(eventually([&] { return std::filesystem::exists(home / row.path); }, 10s))
                    << "written: " << ::testing::PrintToString(reports());
                EXPECT_TRUE(eventually([&] { return !panelShown(); }));
                EXPECT_FALSE(varnel.shown("alertSheet")) << varnel.text("alertTitle");
                break;
            case Outcome::fails:
                EXPECT_TRUE(eventually([&] { return varnel.text("alertTitle") == kExportFailedTitle; }, 10s))
                    << "no failure told; written: " << ::testing::PrintToString(reports());
                EXPECT_NE(varnel.text("alertText").find("The folder " + (home / row.path).string() + " does not exist."),
                          std::string::npos)
                    << varnel.text("alertText");
                ASSERT_TRUE(varnel.click("alertButton0"));
                ASSERT_TRUE(eventually([&] { return !varnel.shown("alertSheet"); }));
                break;
            }
            auto expected = std::vector<std::string>{"mine.md"};
            if (row.outcome == Outcome::writes) expected.push_back(row.path);
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(reports(), expected);
            for (const auto& report : reports())
                if (report != "mine.md") std::filesystem::remove(home / report);
            std::ofstream(mine) << kMine;
            if (panelShown()) {
                ASSERT_TRUE(varnel.click("text:Cancel"));
                ASSERT_TRUE(eventually([&] { return !panelShown(); }));
            }
            EXPECT_EQ(phase(), static_cast<int>(AppPhase::debrief));
        }
    }
    EXPECT_TRUE(varnel.quit());
}

TEST_F(CanvasEndToEndTest, ARunStoppedWithStopEndsOnTheAmberCard) {
    startOnTheSimulator();
    auto events = firstEvents("sess-stopped");
    events.push_back({{"waitForFile", "never-written"}, {"line", {{"type", "result"}, {"result", "late"}}}});
    runTyped(kTwoCasePlan, events);
    ASSERT_TRUE(eventually([&] { return varnel.text("passedChip") == "1 passed"; })) << varnel.output();
    EXPECT_FALSE(varnel.shown("failedChip"));

    // The user has seen enough.
    ASSERT_TRUE(varnel.click("stopButton"));
    ASSERT_TRUE(eventually([&] { return phase() == static_cast<int>(AppPhase::debrief); })) << varnel.output();
    ASSERT_TRUE(eventually([&] { return varnel.text("resultTitle") == kIncompleteTitle; })) << varnel.text("resultTitle");
    EXPECT_EQ(varnel.text("resultReason"), kStoppedReason);
    EXPECT_EQ(canvas("debrief.color"), static_cast<int>(DsColor::neonAmber));
    EXPECT_FALSE(varnel.shown("debriefErrorsSection"));
    EXPECT_TRUE(varnel.quit());
}

// Mended: a text given a size or a weight beside the design's font lost the family, and the
// feed's titles, the activity log's header, the live provider and the report's quotes were
// drawn in the system's sans beside rows in the design's. Every text the window shows, in
// the live phase, the debrief's tabs, the drawers and the sheets, is in a design family.
TEST_F(CanvasEndToEndTest, EveryTextOfThePhasesTheFeedTheDrawersAndTheSheetsIsInTheDesignsFamily) {
    startOnTheSimulator();
    auto events = firstEvents("sess-fonts");
    events.push_back({{"line", {{"type", "tool_result"}, {"tool_name", "tessik_screenshot"},
                                {"content", json::array({{{"type", "image"}, {"data", "iVBORw0KGgo="}}})}}}});
    events.push_back({{"line", assistantText("TC2 PASS the email is filled in")}});
    events.push_back({{"waitForFile", "live-looked-at"},
                      {"line", {{"type", "result"},
                                {"result", testing::FeedFixtures::finalReport(
                                               "## Summary\nBoth cases pass.\n> The email stays after a restart.\n"
                                               "| Case | Result |\n|---|---|\n| TC1 | PASS |").detail().value_or("")},
                                {"num_turns", 4},
                                {"duration_ms", 2100}}}});
    runTyped(kTwoCasePlan, events);
    std::set<std::string> seen;
    ASSERT_TRUE(eventually([&] { return varnel.text("passedChip") == "2 passed"; })) << varnel.output();
    EXPECT_EQ(textsOffTheDesign(seen), "") << "the live phase";
    std::ofstream(tools.home() / "live-looked-at") << "";

    ASSERT_TRUE(eventually([&] { return phase() == static_cast<int>(AppPhase::debrief); })) << varnel.output();
    ASSERT_TRUE(eventually([&] { return canvas("hasTestReport") == true; }));
    ASSERT_TRUE(varnel.scrollTo("debriefList", "debriefTabBar"));
    for (const char* tab : {"tab_bugs", "tab_report", "tab_feed"}) {
        ASSERT_TRUE(varnel.click(tab));
        std::this_thread::sleep_for(500ms);
        EXPECT_EQ(textsOffTheDesign(seen), "") << tab;
    }
    // The feed's last row: the final report's card, which starts open, with its quote.
    ASSERT_TRUE(varnel.scrollTo("debriefList", "finalReportRow"));
    EXPECT_EQ(textsOffTheDesign(seen), "") << "the report card";

    lookIntoDrawer("libraryDrawer", [&] { return varnel.keys({"ctrl+k"}); }, seen);
    lookIntoDrawer("lessonsDrawer", [&] { return varnel.keys({"ctrl+l"}); }, seen);
    lookIntoDrawer("setupDrawer", [&] { return varnel.keys({"ctrl+shift+s"}); }, seen);
    lookIntoDrawer("knowledgeDrawer", [&] { return varnel.click("knowledgePill"); }, seen);
    lookIntoDrawer("settingsDrawer", [&] { return varnel.click("settingsButton"); }, seen);

    // The sheets: saving the run as a test case, feedback, and an alert.
    ASSERT_TRUE(varnel.click("topBarSaveButton"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("saveSheet"); }));
    EXPECT_EQ(textsOffTheDesign(seen), "") << "the save sheet";
    ASSERT_TRUE(varnel.keysUntil({"Escape"}, [&] { return !varnel.shown("saveSheet"); }));
    ASSERT_TRUE(varnel.click("feedbackButton"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("feedbackSheet"); }));
    EXPECT_EQ(textsOffTheDesign(seen), "") << "the feedback sheet";
    ASSERT_TRUE(varnel.keysUntil({"Escape"}, [&] { return !varnel.shown("feedbackSheet"); }));
    ASSERT_TRUE(varnel.keysUntil({"ctrl+shift+u"}, [&] { return varnel.shown("alertSheet"); }));
    EXPECT_EQ(textsOffTheDesign(seen), "") << "the alert";

    // The walk saw what the fault drew in the system's sans.
    for (const char* text : {"Varnel", "Screenshot captured", "Test Report", "ACTIVITY LOG", "The email stays after a restart."})
        EXPECT_TRUE(seen.contains(text)) << text;
    ASSERT_TRUE(varnel.click("alertButton0"));
    EXPECT_TRUE(varnel.quit());
}

// Mended: quitting while the debrief was shown printed "QML RoundedCut: Cannot find member
// data" six to nine times. Ctrl+Q over the debrief quits without a QML warning.
TEST_F(CanvasEndToEndTest, QuittingWhileTheDebriefIsShownPrintsNoQmlWarning) {
    startOnTheSimulator();
    auto events = firstEvents("sess-quit");
    events.push_back({{"waitForFile", kSeenLive}, {"line", {{"type", "result"}, {"result", "Done"}}}});
    runTyped(kPlan, events);
    ASSERT_TRUE(eventually([&] { return phase() == static_cast<int>(AppPhase::debrief); })) << varnel.output();
    ASSERT_TRUE(eventually([&] { return varnel.shown("resultTitle"); }));
    std::this_thread::sleep_for(1s);
    auto const before = varnel.output().size();
    ASSERT_TRUE(varnel.quitWithKeys());
    std::istringstream atQuit(varnel.output().substr(before));
    std::string warnings;
    for (std::string line; std::getline(atQuit, line);)
        if (line.find("QML ") != std::string::npos || line.find(".qml:") != std::string::npos) warnings += line + "\n";
    EXPECT_EQ(warnings, "");
}

// Varnel found the capture bridge only beside varnel-headless: its own Android runs went on
// without network capture. Every program of the installed tree finds it in one place.
TEST_F(CanvasEndToEndTest, AnAndroidRunChosenByItsCardHooksTheAppThroughTheShippedBridge) {
    testing::AndroidStandIn emulator{tools};
    emulator.set(testing::AndroidStandIn::Fact::deviceFridaVersion, "16.1.4\n");
    ASSERT_TRUE(testing::addSettings(tools, {{"androidPackageName", {{"text", "com.tessik.SampleShop"}}}}));
    ASSERT_TRUE(startVarnel());
    const std::string serial = "emulator-5554";
    ASSERT_TRUE(eventually([&] { return varnel.shown("deviceCard_" + serial); })) << canvas("detectedDevices").dump();
    ASSERT_TRUE(varnel.click("deviceCard_" + serial));
    ASSERT_TRUE(eventually([&] { return canvas("selectedDeviceId") == serial; })) << varnel.output();
    EXPECT_TRUE(eventually([&] { return testing::storedSetting(tools, "testingMode") == "android"; }));

    auto events = firstEvents("sess-android");
    events.push_back({{"waitForFile", kSeenLive}, {"line", {{"type", "result"}, {"result", "Done"}}}});
    runTyped(kPlan, events);
    ASSERT_TRUE(eventually([&] { return phase() == static_cast<int>(AppPhase::debrief); })) << varnel.output();
    // The debrief's feed tells how the device was prepared.
    json rows;
    auto said = [&](const std::string& text) {
        for (const auto& row : rows)
            if (row.value("detail", "").find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(eventually([&] {
        rows = varnel.rows("debriefList");
        return said("Tessik hooked");
    })) << rows.dump() << varnel.output();
    EXPECT_FALSE(said("tessik-bridge.py not found")) << rows.dump();
    EXPECT_TRUE(varnel.quit());
}

}  // namespace
}  // namespace varnel
