// The System Status drawer as a new user meets it: the real Varnel on a virtual display, a
// temporary HOME, the fake agent as `claude`, the simulator stand-in with nothing booted and
// no `xcode-select`; the real environment check and the real fix runner. Clicks and keys go
// through the X server: the drawer opens from the settings drawer's "Open System Status" or
// with Ctrl+Shift+S (the application menu's "System Status"), and everything inside it is
// clicked and typed.
#include "VarnelProgram.h"

#include "core/model/DsColor.h"
#include "core/fix/FixRunner.h"

#include "SimulatorSession.h"

#include "common/JsonCoding.h"

#include <signal.h>

#include <fstream>

namespace varnel {
namespace {

using tessik::json::Json;
using namespace std::chrono_literals;
using testing::eventually;
namespace fs = std::filesystem;
namespace sim = tessik::simulator::testing;

Json assistantText(const std::string& text) {
    return {{"type", "assistant"}, {"message", {{"content", Json::array({{{"type", "text"}, {"text", text}}})}}}};
}

class SetupEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through with-display.sh";
        fs::create_directories(tools.localBin());
        for (const char* tool : {"xcrun", "plutil"})
            fs::create_symlink(fs::path(sim::toolsBinDirectory()) / tool, tools.localBin() / tool);
        claude = tools.installFakeAgent();
    }
    void TearDown() override {
        tessik::ProcessRequest shutdown;
        shutdown.arguments = {(tools.localBin() / "xcrun").string(), "simctl", "shutdown", "all"};
        shutdown.environment = tools.environment();
        shutdown.timeout = 10s;
        (void)tessik::runProcess(shutdown);
    }

    // Past the onboarding with Claude Code; then the System Status drawer, opened as a user
    // does (Settings' General section, or the menu's keys) and still.
    enum class Opener { settings, keys };
    void startWithTheDrawerOpen(bool autoApprove, Opener opener) {
        ASSERT_TRUE(testing::storeSettings(tools, {
            {"hasCompletedOnboarding", {{"bool", true}}},
            {"claudeCLIPath", {{"text", claude.string()}}},
            {"selectedAIProvider", {{"text", "claudeCLI"}}},
            {"selectedToolName", {{"text", "Claude Code"}}},
            {"autoApproveFixes", {{"bool", autoApprove}}},
            {"tessikMCPURL", {{"text", "http://localhost:" + std::to_string(varnel.port())}}},
        }));
        ASSERT_TRUE(varnel.start());
        auto open = [&] { return varnel.property("setupDrawer", "openness") == 1; };
        if (opener == Opener::settings) {
            ASSERT_TRUE(varnel.click("settingsButton"));
            ASSERT_TRUE(varnel.click("header_general"));
            ASSERT_TRUE(eventually([&] { return varnel.shown("openSystemStatus"); }));
            ASSERT_TRUE(varnel.scrollTo("settingsScroll", "openSystemStatus"));
            ASSERT_TRUE(varnel.click("openSystemStatus"));
            ASSERT_TRUE(eventually([&] { return varnel.property("settingsDrawer", "openness") == 0; }));
        } else {
            ASSERT_TRUE(varnel.keysUntil({"ctrl+shift+s"}, [&] { return varnel.property("setupDrawer", "isOpen") == true; }));
        }
        ASSERT_TRUE(eventually(open)) << varnel.output();
        ASSERT_TRUE(eventually([&] { return varnel.shown("setupChecklist"); })) << varnel.output();
    }
    pid_t readPid(const std::string& name) {
        pid_t pid = 0;
        std::ifstream(tools.home() / ".fake-claude" / name) >> pid;
        return pid;
    }
    bool hasSelection(const std::string& objectName) {
        auto selected = varnel.property(objectName, "selectedText");
        return selected.is_string() && !selected.get<std::string>().empty();
    }
    bool consoleEndsWith(const std::string& prefix) {
        auto lines = varnel.rows("consoleLines");
        return !lines.empty() && lines.back().value("line", "").rfind(prefix, 0) == 0;
    }

    testing::ToolHome tools;
    fs::path claude;
    testing::VarnelProgram varnel{tools};
};

TEST_F(SetupEndToEndTest, BootsThenFixesWithTwoReviewedCommandsOneOffOneEdited) {
    startWithTheDrawerOpen(false, Opener::settings);
    ASSERT_TRUE(eventually([&] { return varnel.shown("boot"); })) << "the simulator is in warning";
    EXPECT_FALSE(varnel.text("setupMessage-Claude CLI").empty());
    EXPECT_FALSE(varnel.shown("installCLT")) << "no xcode-select on this machine";
    EXPECT_FALSE(varnel.shown("fix-Claude CLI")) << "Claude CLI is ready";
    EXPECT_TRUE(varnel.shown("fix-Xcode")) << "Xcode is in error";

    // Xcode's instructions unfold and a word of them is selected and copied.
    ASSERT_TRUE(varnel.click("instructions-Xcode"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("instructionLine"); }));
    auto instruction = varnel.text("instructionLine");
    ASSERT_TRUE(varnel.click("instructionLine", 2));
    ASSERT_TRUE(eventually([&] { return hasSelection("instructionLine"); }));
    ASSERT_TRUE(varnel.keys({"ctrl+c"}));
    ASSERT_TRUE(eventually([&] { return !varnel.clipboard().empty(); }));
    EXPECT_NE(instruction.find(varnel.clipboard()), std::string::npos) << varnel.clipboard() << " in " << instruction;

    // Boot, and after the refresh the simulator reads "<name> (booted)".
    auto simulator = varnel.text("setupMessage-Simulator");
    EXPECT_TRUE(simulator.ends_with("none booted")) << simulator;
    ASSERT_TRUE(varnel.click("boot"));
    ASSERT_TRUE(eventually([&] { return varnel.text("setupMessage-Simulator").ends_with(" (booted)"); }))
        << varnel.text("setupMessage-Simulator") << varnel.output();
    EXPECT_FALSE(varnel.shown("boot"));

    // "Fix with Claude": two proposed commands that create files in HOME.
    auto one = tools.home() / "one";
    auto two = tools.home() / "two";
    auto edited = tools.home() / "edited";
    tools.setAgentTranscript(Json{
        {"events",
         {{{"line", assistantText("Xcode's tools are missing; two commands will do.")}},
          {{"line", {{"type", "result"},
                     {"result", "[{\"command\": \"touch " + one.string() + "\", \"description\": \"First marker\"},"
                                " {\"command\": \"touch " + two.string() + "\", \"description\": \"Second marker\"}]"}}}}}},
        {"exitStatus", 0}}.dump());
    ASSERT_TRUE(varnel.click("fixWithClaude"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("approvalPanel") && varnel.shown("proposedCommand1"); }))
        << varnel.rows("consoleLines").dump() << varnel.output();

    // The first switched off, the second edited to another file name; only that one runs.
    ASSERT_TRUE(varnel.click("proposedCommand0/approveToggle"));
    ASSERT_TRUE(eventually([&] { return !varnel.item("proposedCommand0/approveToggle").value("checked", true); }));
    ASSERT_TRUE(varnel.click("proposedCommand1/editCommand"));
    ASSERT_TRUE(varnel.replaceText("alertField", "touch " + edited.string()));
    ASSERT_TRUE(varnel.click("alertButton0"));
    ASSERT_TRUE(eventually([&] { return varnel.text("proposedCommand1/commandText") == "touch " + edited.string(); }))
        << varnel.text("proposedCommand1/commandText");
    ASSERT_TRUE(varnel.click("runApproved"));
    ASSERT_TRUE(eventually([&] { return consoleEndsWith("[done]"); })) << varnel.rows("consoleLines").dump();
    EXPECT_TRUE(fs::exists(edited));
    EXPECT_FALSE(fs::exists(one));
    EXPECT_FALSE(fs::exists(two));
    EXPECT_EQ(varnel.text("consoleTitle"), "Done");

    // A console line is selected and copied as a user does: a double click, then Ctrl+C.
    auto shownLine = varnel.text("consoleLine");
    ASSERT_TRUE(varnel.click("consoleLine", 2));
    ASSERT_TRUE(eventually([&] { return hasSelection("consoleLine"); }));
    ASSERT_TRUE(varnel.keys({"ctrl+c"}));
    ASSERT_TRUE(eventually([&] { return shownLine.find(varnel.clipboard()) != std::string::npos; }))
        << varnel.clipboard() << " in " << shownLine;

    // The console colours its lines by their tags.
    std::map<std::string, int> colours;
    for (const auto& row : varnel.rows("consoleLines")) {
        std::string line = row.value("line", "");
        colours[line.substr(0, line.find(' '))] = row.value("lineColor", -1);
    }
    EXPECT_EQ(colours["[claude]"], static_cast<int>(DsColor::neonPurple));
    EXPECT_EQ(colours["[run"], static_cast<int>(DsColor::neonBlue));
    EXPECT_EQ(colours["[ok]"], static_cast<int>(DsColor::neonGreen));
    EXPECT_TRUE(varnel.quit());
}

TEST_F(SetupEndToEndTest, StoppingAnAutoApprovedFixLeavesNothingOfTheAgentsGroup) {
    tools.setAgentTranscript(Json{{"events",
                                   {{{"line", assistantText("Installing the command line tools.")}},
                                    {{"waitForFile", "never"}, {"line", {{"type", "result"}, {"result", "done"}}}}}},
                                  {"leaveChild", true}}
                                 .dump());
    startWithTheDrawerOpen(true, Opener::keys);
    ASSERT_TRUE(varnel.click("fixWithClaude"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("stopFix") && readPid("child.pid") > 0; })) << varnel.output();
    pid_t agent = readPid("agent.pid");
    pid_t child = readPid("child.pid");
    ASSERT_TRUE(varnel.click("stopFix"));
    ASSERT_TRUE(eventually([&] { return varnel.text("consoleTitle") == "Stopped"; })) << varnel.text("consoleTitle");
    auto lines = varnel.rows("consoleLines");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().value("line", ""), FixRunner::kStoppedLine);
    ASSERT_TRUE(eventually([&] { return ::kill(-agent, 0) != 0 && ::kill(child, 0) != 0; }, 10s))
        << "the agent's group is gone";
    EXPECT_TRUE(varnel.quit());
}

}  // namespace
}  // namespace varnel
