/*
 * Checks the rules behind the top bar: how a project path is shortened for display, what the
 * outcome of the folder chooser does to dev mode, and what choosing an AI tool or model writes to
 * the settings. The settings tests run on in-memory stores with a hand-driven worker and executor,
 * so a tool's registration moves on only when the test runs them. The last test uses real threads,
 * to show that installs take turns.
 */
#include "core/canvas/AiToolMenu.h"
#include "core/canvas/DevModePath.h"
#include "core/mcp/AIToolDetector.h"
#include "core/settings/UserSettings.h"

#include "varnel/testing/ManualExecutor.h"
#include "varnel/testing/ManualWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace varnel {
namespace {

TEST(AbbreviateDevPathTest, ShortensUnderHomeAndKeepsTheLastTwoComponents) {
    struct Case {
        const char* path;
        const char* expected;
        const char* what;
    };
    // The tilde counts as a component. "/Users/me/dev/shop/ios" becomes "~/dev/shop/ios", which
    // has four, so the first and the last two stay around the ellipsis. Up to three are shown
    // whole, and outside home such a path keeps its leading slash.
    const Case cases[] = {
        {"/Users/me", "~", "the home folder alone"},
        {"/Users/me/ios", "~/ios", "two components"},
        {"/Users/me/dev/ios", "~/dev/ios", "three components are shown whole"},
        {"/Users/me/dev/shop/ios", "~/\u2026/shop/ios", "four are shortened"},
        {"/Users/me/dev/shop/ios/", "~/\u2026/shop/ios", "a trailing slash changes nothing"},
        {"/Volumes/Work/apps/shop/ios", "Volumes/\u2026/shop/ios", "outside home the leading slash goes"},
        {"/Volumes/ios", "/Volumes/ios", "short paths outside home stay as they are"},
        // Mended: the home is replaced only where a component ends.
        {"/Users/mee/app", "/Users/mee/app", "a longer name sharing the home's prefix"},
        {"/Users/mee/a/b/c", "Users/\u2026/b/c", "the prefix case, shortened without a tilde"},
    };
    for (const auto& c : cases) EXPECT_EQ(abbreviateDevPath(c.path, "/Users/me"), c.expected) << c.what;
    EXPECT_EQ(abbreviateDevPath("/Users/me/dev/ios", "/Users/me/"), "~/dev/ios") << "a home given with its slash";
    // An empty home must not count as a prefix of every path.
    EXPECT_EQ(abbreviateDevPath("/a/b", ""), "/a/b") << "no home known";
}

class SettingsFixture : public ::testing::Test {
protected:
    MemoryDefaultsStore defaults;
    MemorySecretStore secrets;
    ManualExecutor executor;
    ManualWorker worker;
    // Declared last, so it is built after the stores, executor and worker handed to it and
    // destroyed before them.
    std::unique_ptr<UserSettings> settings =
        std::make_unique<UserSettings>(UserSettings::Services{defaults, secrets, executor, worker, {}});
};

using FolderChoiceTest = SettingsFixture;

TEST_F(FolderChoiceTest, TheChooserOutcomeFollowsTheTable) {
    struct Case {
        bool devMode;
        const char* folder;
        std::optional<std::string> chosen;
        bool expectedDevMode;
        const char* expectedFolder;
        const char* what;
    };
    // A chosen folder always turns dev mode on. A cancel leaves the folder alone, and ends dev
    // mode only when there is no folder for it to work in.
    const Case cases[] = {
        {false, "", "/p/new", true, "/p/new", "testing, choose: dev mode with the folder"},
        {false, "", std::nullopt, false, "", "testing, cancel, no folder"},
        {false, "/p/old", std::nullopt, false, "/p/old", "testing, cancel, a folder set: nothing changes"},
        {true, "/p/old", "/p/new", true, "/p/new", "dev, choose again"},
        {true, "/p/old", std::nullopt, true, "/p/old", "dev, cancel keeps the mode and the folder"},
        {true, "", std::nullopt, false, "", "dev with an empty folder, cancel: testing"},
    };
    for (const auto& c : cases) {
        // One settings object serves all the rows, so both values are set afresh or a row would
        // start from the result of the one before.
        settings->setDevModeEnabled(c.devMode);
        settings->setProjectPath(c.folder);
        applyFolderChoice(*settings, c.chosen);
        EXPECT_EQ(settings->devModeEnabled(), c.expectedDevMode) << c.what;
        EXPECT_EQ(settings->projectPath(), c.expectedFolder) << c.what;
    }
}

class AiToolMenuTest : public SettingsFixture {
protected:
    AiToolMenu::Services services() {
        return {*settings, executor, worker,
                [this](const std::string& id) {
                    // Runs inside worker.runPending(), so on the test's own thread; the list needs
                    // no lock.
                    installs.push_back(id);
                    return AIToolDetector::Outcome{true, "TessikMCP added to " + id};
                },
                [](const std::string&) { return true; }};
    }
    // hasMCP says whether the tool already has its MCP entry, which decides if choosing it starts
    // a registration.
    static AIToolDetector::DetectedTool tool(std::string id, std::string name, bool hasMCP = false) {
        return {std::move(id), std::move(name), "terminal", "", true, hasMCP, false};
    }

    std::vector<std::string> installs;
    AIToolDetector::DetectedTool claude = tool("claude_code", "Claude Code", true);
    AIToolDetector::DetectedTool cursor = tool("cursor", "Cursor");
    AIToolDetector::DetectedTool codex = tool("codex", "Codex", true);
};

TEST_F(AiToolMenuTest, ChoosingOpusWritesToolProviderAndModelAndMovesTheChecks) {
    AiToolMenu menu(services());
    // Starts from another tool and provider, so that the choice below really changes both.
    settings->setSelectedToolName("Cursor");
    settings->setSelectedAIProvider(AIProvider::httpObserver);
    std::vector<Setting> order;
    // Connected after the setup above, so order holds only what chooseModel announces.
    settings->changed.connect([&](Setting s) { order.push_back(s); });

    menu.chooseModel(claude, AgentModel::opus);
    // The order is part of the rule: the tool comes first, then its provider, then the model.
    EXPECT_EQ(order, (std::vector<Setting>{Setting::selectedToolName, Setting::selectedAIProvider, Setting::selectedModel}));
    EXPECT_EQ(menu.providerIcon(), "terminal");
    auto entries = menu.entries({claude, cursor});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(entries[0].isChecked);
    EXPECT_EQ(entries[0].models, (std::vector<AiToolMenuEntry::ModelItem>{
                                     {AgentModel::sonnet, "Sonnet 4.6 (fast)", false},
                                     {AgentModel::opus, "Opus 4.6 (most capable)", true}}));
    EXPECT_FALSE(entries[1].isChecked);
    EXPECT_TRUE(entries[1].models.empty());
    EXPECT_TRUE(installs.empty());
}

TEST_F(AiToolMenuTest, CursorKeepsTheModelAndRegistersOnceOffTheMainThread) {
    AiToolMenu menu(services());
    settings->setSelectedModel(AgentModel::opus);
    std::vector<AiToolMenu::Registration> told;
    menu.registered.connect([&](const AiToolMenu::Registration& r) { told.push_back(r); });

    menu.chooseTool(cursor);
    // The worker has not run yet, so the first registration is still under way and this choice
    // must not queue another.
    menu.chooseTool(cursor);
    EXPECT_EQ(settings->selectedToolName(), "Cursor");
    EXPECT_EQ(settings->selectedAIProvider(), AIProvider::httpObserver);
    EXPECT_EQ(settings->selectedModel(), AgentModel::opus);
    // The helper gives every tool "terminal", so "eye" does not come from the tool itself.
    EXPECT_EQ(menu.providerIcon(), "eye");
    EXPECT_TRUE(installs.empty()) << "nothing ran on the caller's thread";
    EXPECT_TRUE(menu.isRegistering("cursor"));

    // Two steps in this order: the worker does the install, then the executor brings the outcome
    // back to the menu, which tells its listeners and ends the registering state.
    worker.runPending();
    executor.runPending();
    EXPECT_EQ(installs, (std::vector<std::string>{"cursor"})) << "one registration while one is under way";
    ASSERT_EQ(told.size(), 1u);
    EXPECT_TRUE(told[0].outcome.success);
    // Cursor was built without its entry, so this reports the state after the registration, not
    // the one passed in.
    EXPECT_TRUE(told[0].hasMCP);
    EXPECT_FALSE(menu.isRegistering("cursor"));

    menu.chooseTool(tool("cursor", "Cursor", true));
    worker.runPending();
    EXPECT_EQ(installs.size(), 1u) << "a tool with its entry is not registered";
}

TEST_F(AiToolMenuTest, CodexIsAPlainItemAndTheChipKeepsAnUnknownName) {
    AiToolMenu menu(services());
    menu.chooseTool(codex);
    EXPECT_EQ(settings->selectedToolName(), "Codex");
    EXPECT_EQ(settings->selectedAIProvider(), AIProvider::httpObserver);
    // Codex already has its entry, so nothing is queued for the worker.
    EXPECT_EQ(worker.pendingCount(), 0u);

    EXPECT_TRUE(menu.entries({}).empty()) << "no tool: only the divider and Settings... remain";
    settings->setSelectedToolName("Gone Tool");
    // The check goes by the name in the settings. A name that no listed tool bears leaves every
    // entry unchecked, and the menu keeps it rather than picking another.
    for (const auto& entry : menu.entries({claude, codex})) EXPECT_FALSE(entry.isChecked);
    EXPECT_EQ(menu.toolName(), "Gone Tool");
}

TEST(AIToolInstallLockTest, TwoInstallsAtOnceRunOneAfterTheOther) {
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    auto install = [&] {
        // Has to be a named variable: it keeps the turn until the lambda returns, after inside has
        // been lowered. A discarded result would be destroyed at the end of this statement.
        auto turn = AIToolDetector::lockInstalls();
        int now = ++inside;
        most = std::max(most.load(), now);
        // Stays inside long enough for the other thread to arrive; without the lock, inside would
        // then reach 2 and most would record it.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        --inside;
    };
    std::thread first(install), second(install);
    first.join();
    second.join();
    // Read after both joins, so each thread has recorded its count.
    EXPECT_EQ(most.load(), 1);
}

}  // namespace
}  // namespace varnel
