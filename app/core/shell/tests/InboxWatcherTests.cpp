/*
 * Drives the inbox watcher through a whole shell: a test writes the inbox file, lets the watcher
 * look, answers the question that the hand-over raised and reads the app state. Where no watch is
 * needed, check() makes the look directly, so no file event has to be awaited. Together the tests
 * pin that a JSON object is claimed once and its values applied only after a yes, while other text
 * stays in place.
 */
#include "ShellFixture.h"

#include "testing/Files.h"

#include <filesystem>
#include <fstream>

namespace varnel::testing {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

class InboxWatcherTest : public ShellFixture {
protected:
    fs::path inbox() const { return varnelDir() / "inbox"; }

    void check() {
        shell->inbox().checkInbox();
        settle();
    }

    // Waits (real time) for the watch to post its check, then runs it.
    bool waitForWatch() {
        if (!executor.waitForPosted(10s)) return false;
        settle();
        return true;
    }
};

TEST_F(InboxWatcherTest, ABackslashNPromptWithAutorunSetsTwoLinesAndAsksBeforeRunning) {
    // In this raw string the JSON holds an escaped backslash, so the decoded prompt has a
    // backslash and the letter n, which the plan must show as a real line break.
    write(inbox(), R"({"prompt": "Open the app\\nCheck the cart", "autorun": true})");
    check();
    EXPECT_FALSE(fs::exists(inbox()));
    EXPECT_EQ(app.activations, 1);
    ASSERT_TRUE(hasConfirmation());
    EXPECT_EQ(shell->handover().confirmation()->plan, "Open the app\nCheck the cart");
    EXPECT_EQ(shell->handover().confirmation()->source, "Inbox file: " + inbox().string());
    // Twice the fixture's autorun delay of 500 ms: even then nothing may run before the yes.
    executor.advance(1s);
    EXPECT_FALSE(state.isRunning());
    answer(true);
    EXPECT_EQ(state.testPlan(), "Open the app\nCheck the cart");
    EXPECT_EQ(runners.made, std::vector<std::string>{"claudeCode"});
}

// Mended: as with a link, an inbox plan taken over a finished run's debrief went into the
// hidden plan field, where New Test emptied it. It begins the next test.
TEST_F(InboxWatcherTest, APlanTakenOverTheDebriefBeginsTheNextTestWithIt) {
    startHeldRun("The run's plan");
    state.stopTest();
    settle();
    // Without a debrief in the feed here, the later check for an empty feed would prove nothing.
    ASSERT_FALSE(state.feedItems().empty());
    write(inbox(), R"({"prompt": "From the inbox"})");
    check();
    answer(true);
    EXPECT_EQ(state.testPlan(), "From the inbox");
    EXPECT_TRUE(state.feedItems().empty());
    EXPECT_FALSE(state.isRunning());
}

TEST_F(InboxWatcherTest, EachKeyAppliesOnItsOwnAndOtherTypesAreIgnored) {
    struct Case {
        const char* json;
        std::string plan;
        std::string figma;  // after the user said yes
        bool asks;
    };
    // A wrong type drops only its own key: prompt 42 leaves the plan "old" while the figma link
    // beside it is applied. An object with nothing usable raises no question, but it is still
    // claimed and activates the app.
    const Case cases[] = {
        {R"({"prompt": "line one\nline two"})", "line one\nline two", "keep", true},
        {R"({"prompt": "x", "autorun": "true"})", "x", "keep", true},
        {R"({"prompt": 42, "figma": "https://www.figma.com/file/K1?node-id=3-4"})", "old",
         "https://www.figma.com/file/K1?node-id=3-4", true},
        {R"({"figma": 1, "autorun": 1, "other": true})", "old", "keep", false},
        {R"({})", "old", "keep", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Each case starts from these values, so "old" and "keep" in the table mean untouched.
        state.setTestPlan("old");
        state.setFigmaUrl("keep");
        app.activations = 0;
        write(inbox(), c.json);
        check();
        EXPECT_FALSE(fs::exists(inbox()));
        EXPECT_EQ(app.activations, 1);
        EXPECT_EQ(hasConfirmation(), c.asks);
        EXPECT_FALSE(hasConfirmation() && shell->handover().confirmation()->runs);
        answer(true);
        EXPECT_EQ(state.testPlan(), c.plan);
        EXPECT_EQ(state.figmaUrl(), c.figma);
        EXPECT_FALSE(state.isRunning());
    }
}

TEST_F(InboxWatcherTest, TextThatIsNoObjectStaysAndIsReadAgainAtTheNextLook) {
    for (const char* text : {"[1, 2]", "not json", "", "\"text\""}) {
        SCOPED_TRACE(text);
        write(inbox(), text);
        check();
        EXPECT_TRUE(fs::exists(inbox()));
        EXPECT_EQ(app.activations, 0);
    }
    // Overwrites the last refused text; the looks that failed before must not keep the file from
    // being read.
    write(inbox(), R"({"prompt": "now valid"})");
    check();
    answer(true);
    EXPECT_EQ(state.testPlan(), "now valid");
}

TEST_F(InboxWatcherTest, AFileThereAtTheStartIsTakenAtOnceAndLaterFilesThroughTheWatch) {
    write(inbox(), R"({"prompt": "written while away"})");
    ASSERT_TRUE(shell->inbox().start());
    settle();
    answer(true);
    EXPECT_EQ(state.testPlan(), "written while away");

    // Other files of the folder change nothing.
    write(varnelDir() / "result.json", "{}");
    ASSERT_TRUE(waitForWatch());
    EXPECT_EQ(state.testPlan(), "written while away");

    // Written in place, as a plain writer does: created, then filled.
    write(inbox(), R"({"prompt": "written later"})");
    // Creating and filling the file can give separate events, and a look in between finds it empty
    // and leaves it there. Up to five looks are allowed for the text to arrive.
    for (int i = 0; i < 5 && state.testPlan() != "written later"; ++i) {
        ASSERT_TRUE(waitForWatch());
        answer(true);
    }
    EXPECT_EQ(state.testPlan(), "written later");
    EXPECT_FALSE(fs::exists(inbox()));
}

// An inbox file that could not be deleted used to be applied again at every folder event,
// starting the same run over and over.
TEST_F(InboxWatcherTest, AFileThatCannotBeClaimedIsLoggedOnceAndNeverApplied) {
    int claims = 0;
    auto services = shellServices();
    services.claimInbox = [&](const fs::path&, const fs::path&) {
        ++claims;
        return false;
    };
    shell = std::make_unique<Shell>(services);
    write(inbox(), R"({"prompt": "stuck", "autorun": true})");
    for (int i = 0; i < 3; ++i) check();
    EXPECT_EQ(claims, 3);
    EXPECT_EQ(state.testPlan(), "");
    EXPECT_FALSE(hasConfirmation());
    EXPECT_EQ(app.activations, 0);
    std::string text = log.str();
    EXPECT_NE(text.find("cannot be moved away"), std::string::npos);
    // Equal first and last places mean one message for three looks; the check above rules out that
    // both are npos.
    EXPECT_EQ(text.find("cannot be moved away"), text.rfind("cannot be moved away")) << text;
}

TEST_F(InboxWatcherTest, AClaimedFileIsTakenOnce) {
    write(inbox(), R"({"prompt": "once", "autorun": true})");
    check();
    shell->handover().decline();
    check();
    EXPECT_FALSE(hasConfirmation());
    // After the decline no copy may remain under the claimed name either.
    EXPECT_FALSE(fs::exists(varnelDir() / InboxWatcher::kClaimedName));
}

TEST_F(InboxWatcherTest, AFolderThatCannotBeWatchedIsNeverRead) {
    // With a plain file at the folder's path there is no folder to watch, so start() must return
    // false.
    fs::remove_all(varnelDir());
    write(varnelDir(), "a file where the folder should be");
    EXPECT_FALSE(shell->inbox().start());
    EXPECT_FALSE(shell->inbox().isWatching());
}

}  // namespace
}  // namespace varnel::testing
