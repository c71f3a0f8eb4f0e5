// A sheet's buttons as the real Varnel draws them on a virtual display, in a temporary HOME
// past the onboarding with the fake Codex: the question a link handed over by a second start
// asks, whether to take a plan or to run it, and the Save Test Case sheet over the debrief of
// the run. Opened by the links, clicks and keys; measured by the window driver.
#include "VarnelProgram.h"

namespace varnel {
namespace {

using testing::eventually;

class SheetButtonsEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through with-display.sh";
        tools.installFakeCodex(testing::kShortCodexRun);
        ASSERT_TRUE(testing::storeSettings(tools, {
            {"hasCompletedOnboarding", {{"bool", true}}},
            {"tessikMCPURL", {{"text", "http://localhost:" + std::to_string(varnel.port())}}},
            {"selectedAIProvider", {{"text", "httpObserver"}}},
            {"selectedToolName", {{"text", "Codex"}}},
        }));
    }

    // Two buttons side by side at one height, once the sheet's first frame has laid them out
    // (a sheet is built when first asked for, and its row placed as it is drawn).
    void expectOneHeight(const std::string& left, const std::string& right) {
        EXPECT_TRUE(eventually([&] { return varnel.item(left).value("x", 0.0) < varnel.item(right).value("x", 0.0); }));
        auto const first = varnel.item(left), second = varnel.item(right);
        EXPECT_EQ(first.value("height", 0.0), second.value("height", -1.0)) << first.dump() << second.dump();
        EXPECT_EQ(first.value("y", 0.0), second.value("y", -1.0)) << first.dump() << second.dump();
        EXPECT_LT(first.value("x", 0.0), second.value("x", -1.0)) << first.dump() << second.dump();
    }

    testing::ToolHome tools;
    testing::VarnelProgram varnel{tools};
};

// Mended: "Use This Plan?" stood Cancel (the glow style) 35 pixels high beside Use Plan at
// 30, and the Save Test Case sheet Cancel at 30 beside Save at 35. A sheet's buttons stand at
// one height, as an alert's do.
TEST_F(SheetButtonsEndToEndTest, TheUseThisPlanQuestionAndTheSaveTestCaseSheetStandTheirButtonsAtOneHeight) {
    ASSERT_TRUE(varnel.start());
    ASSERT_TRUE(eventually([&] { return varnel.shown("promptField"); })) << varnel.output();

    ASSERT_TRUE(varnel.handOver("varnel://run?prompt=Say%20hello"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("acceptConfirmation"); })) << varnel.output();
    EXPECT_TRUE(varnel.shown("text:Use This Plan?"));
    EXPECT_EQ(varnel.text("declineConfirmation"), "Cancel");
    EXPECT_EQ(varnel.text("acceptConfirmation"), "Use Plan");
    expectOneHeight("declineConfirmation", "acceptConfirmation");
    ASSERT_TRUE(varnel.shot("confirmationSheet", tools.home() / "use-this-plan.png"));
    ASSERT_TRUE(eventually([&] { return varnel.enabled("acceptConfirmation"); }));
    ASSERT_TRUE(varnel.click("declineConfirmation"));
    ASSERT_TRUE(eventually([&] { return !varnel.shown("confirmationSheet"); }));

    // Asked to run it: taken, run, and saved from the debrief.
    ASSERT_TRUE(varnel.handOver("varnel://run?prompt=Say%20hello&autorun=1"));
    ASSERT_TRUE(eventually([&] { return varnel.enabled("acceptConfirmation"); })) << varnel.output();
    EXPECT_EQ(varnel.text("acceptConfirmation"), "Run Test");
    expectOneHeight("declineConfirmation", "acceptConfirmation");
    ASSERT_TRUE(varnel.click("acceptConfirmation"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("topBarSaveButton"); })) << varnel.output();
    EXPECT_EQ(tools.prompts("codex"), std::vector<std::string>{"Say hello"});
    ASSERT_TRUE(varnel.click("topBarSaveButton"));
    ASSERT_TRUE(eventually([&] { return varnel.shown("saveSheet"); })) << varnel.output();
    EXPECT_EQ(varnel.text("editorTitle"), "Save Test Case");
    EXPECT_EQ(varnel.text("cancelButton"), "Cancel");
    EXPECT_EQ(varnel.text("saveButton"), "Save");
    expectOneHeight("cancelButton", "saveButton");
    ASSERT_TRUE(varnel.shot("saveSheet", tools.home() / "save-test-case.png"));
    ASSERT_TRUE(varnel.keysUntil({"Escape"}, [&] { return !varnel.shown("saveSheet"); }));
    EXPECT_TRUE(varnel.quit());
}

}  // namespace
}  // namespace varnel
