// A run through AppState with the fake agent and the real test library and history: the
// recorded run leaves one history entry and its new lessons in the app's lessons file; the
// case saved from its feed replays its clean path in the next run's prompt, with the lessons.

#include "core/agent/prompts/UserPromptBuilder.h"
#include "core/library/TestLibraryStore.h"
#include "core/state/AppState.h"

#include "varnel/testing/RunSession.h"
#include "varnel/testing/FakeTestLibrary.h"

#include "testing/Files.h"

#include <gtest/gtest.h>

namespace varnel {
namespace {

using namespace std::chrono_literals;

constexpr char kPlan[] = "Sign in, then browse the catalogue";

class LibraryRunTest : public ::testing::Test, protected testing::RunSession {
protected:
    LibraryRunTest() {
        settings.setBundleIdentifier("com.tessik.SampleShop");
        state.checkSetup(settings);
        settle();
    }

    // Runs the plan with the fake agent replaying `transcript` to its end.
    void runWith(const std::string& transcript) {
        auto script = parseTranscript(tessik::testing::readFile(transcript));
        ASSERT_TRUE(script.ok()) << script.error().message;
        runners.runScript = std::move(*script);
        state.setTestPlan(kPlan);
        ASSERT_TRUE(state.runTest(settings));
        settle();
        ASSERT_FALSE(state.isRunning());
    }

    std::filesystem::path appFolder() const { return varnelDir() / "apps" / "com.tessik.SampleShop"; }

    TestLibraryStore store{varnelDir(), console};
    AppState state{{executor, worker, defaults, store, history, sounds, runners, checker, logger, analytics, varnelDir(),
                    varnelDir() / "nav-paths", dir.path() / "varnel-followup.log"}};
};

TEST_F(LibraryRunTest, ARecordedRunTeachesTheAppAndItsSavedCaseReplaysTheCleanPath) {
    runWith(VARNEL_TEST_DATA "/lessons-run.jsonl");
    ASSERT_EQ(history.runs().size(), 1u);
    EXPECT_EQ(history.runs()[0].passed, 2);
    EXPECT_EQ(history.runs()[0].bundleId, "com.tessik.SampleShop");
    EXPECT_EQ(tessik::testing::readFile(appFolder() / "lessons_ios.txt"),
              "Sign-in button: label tap fails, use coordinates (289,515)\nCatalogue: scroll down to see the last row");
    EXPECT_EQ(store.pendingLessonRemovals().size(), 3u);
    EXPECT_EQ(sounds.played, (std::vector{FakeSoundEffects::Sound::started, FakeSoundEffects::Sound::passed}));

    // Saved as the canvas's sheet does, with the flow of the run's clean path.
    SavedTestCase saved{tessik::Uuid::random(), "Sign in and browse", kPlan, std::nullopt, std::nullopt, {},
                        TestLibrary::extractFlow(state.feedItems()), std::nullopt, tessik::Date::now()};
    ASSERT_TRUE(saved.recordedFlow);
    store.save(saved);
    ASSERT_TRUE(std::filesystem::exists(appFolder() / "test_library.json"));

    runWith(VARNEL_TEST_DATA "/lessons-run.jsonl");
    ASSERT_EQ(runners.runners.size(), 2u);
    auto configs = runners.runners[1]->configs();
    ASSERT_EQ(configs.size(), 1u);
    auto prompt = UserPromptBuilder::commonSections(configs[0]);
    EXPECT_NE(prompt.find("STARTS ON: Home"), std::string::npos) << prompt;
    EXPECT_NE(prompt.find("  1. tap(x:195, y:283, postDelay:1) [screen: Home]\n"
                          "  2. tap(x:289, y:515, postDelay:1) [screen: Sign In]\n"
                          "  3. tap(x:301, y:611, postDelay:1) [screen: Catalogue]"),
              std::string::npos)
        << prompt;
    EXPECT_NE(prompt.find("- Sign-in button: label tap fails, use coordinates (289,515)"), std::string::npos) << prompt;
    EXPECT_EQ(history.runs().size(), 2u);
}

}  // namespace
}  // namespace varnel
