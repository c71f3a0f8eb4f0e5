#include "core/settings/UserSettings.h"

#include "varnel/testing/ManualExecutor.h"
#include "varnel/testing/ManualWorker.h"

#include "testing/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <fstream>

namespace varnel {
namespace {

tessik::Bytes bytes(std::string_view text) { return tessik::bytesFromString(text); }

class UserSettingsTest : public ::testing::Test {
protected:
    std::unique_ptr<UserSettings> start() {
        auto settings = std::make_unique<UserSettings>(UserSettings::Services{
            defaults, secrets, executor, worker, [this] {
                ++discoveries;
                return discovered;
            }});
        settings->changed.connect([this](Setting setting) { notified.push_back(setting); });
        return settings;
    }
    // Lets the discovery started by the settings finish and report back.
    void finishDiscovery() {
        worker.runPending();
        executor.runPending();
    }

    MemoryDefaultsStore defaults;
    MemorySecretStore secrets;
    ManualExecutor executor;
    ManualWorker worker;
    std::optional<std::string> discovered;
    int discoveries = 0;
    std::vector<Setting> notified;
};

// A user who starts Varnel with TESSIK_PORT gets its own TessikMCP, and its calls, on that
// port until they choose an address in the settings.
TEST_F(UserSettingsTest, TheTessikMCPAddressFollowsTessikPortUntilOneIsSet) {
    struct Case {
        const char* port;
        const char* expected;
    };
    const Case kCases[] = {{nullptr, "http://localhost:8686"},
                           {"9123", "http://localhost:9123"},
                           {"0", "http://localhost:8686"},
                           {"70000", "http://localhost:8686"},
                           {"12ab", "http://localhost:8686"}};
    const char* before = std::getenv("TESSIK_PORT");
    std::optional<std::string> saved = before ? std::optional<std::string>(before) : std::nullopt;
    for (const auto& c : kCases) {
        if (c.port)
            ::setenv("TESSIK_PORT", c.port, 1);
        else
            ::unsetenv("TESSIK_PORT");
        EXPECT_EQ(start()->tessikMCPURL(), c.expected) << (c.port ? c.port : "unset");
    }
    ::setenv("TESSIK_PORT", "9123", 1);
    auto settings = start();
    settings->setTessikMCPURL("http://127.0.0.1:9000");
    EXPECT_EQ(start()->tessikMCPURL(), "http://127.0.0.1:9000");
    if (saved)
        ::setenv("TESSIK_PORT", saved->c_str(), 1);
    else
        ::unsetenv("TESSIK_PORT");
}

TEST_F(UserSettingsTest, AnEmptyStoreGivesEveryDefaultAndWritesOnlyTheFoundToolPath) {
    discovered = "/found/claude";
    auto settings = start();
    EXPECT_FALSE(settings->hasCompletedOnboarding());
    EXPECT_EQ(settings->claudeCLIPath(), "");
    EXPECT_EQ(settings->testingMode(), TestingMode::simulatorOnly);
    EXPECT_FALSE(settings->devModeEnabled());
    EXPECT_TRUE(settings->enableFigmaMCP());
    EXPECT_FALSE(settings->enableLinearMCP());
    EXPECT_FALSE(settings->enableSlackMCP());
    EXPECT_TRUE(settings->customMCPs().empty());
    EXPECT_EQ(settings->selectedModel(), AgentModel::sonnet);
    EXPECT_EQ(settings->maxTurns(), 150);
    EXPECT_EQ(settings->testTimeoutMinutes(), 10);
    EXPECT_TRUE(settings->analyticsEnabled());
    EXPECT_EQ(settings->selectedAIProvider(), AIProvider::claudeCLI);
    EXPECT_EQ(settings->tessikMCPURL(), "http://localhost:8686");
    EXPECT_EQ(settings->selectedToolName(), "Claude Code");
    EXPECT_EQ(settings->anthropicAPIKey(), "");
    EXPECT_EQ(defaults.writeCount(), 0u);
    EXPECT_EQ(discoveries, 0) << "discovery never runs on the main thread";

    finishDiscovery();
    EXPECT_EQ(settings->claudeCLIPath(), "/found/claude");
    EXPECT_EQ(defaults.values(), (std::map<std::string, DefaultsValue>{{"claudeCLIPath", std::string("/found/claude")}}));
}

// Mended: the first setup check looks again at once, which made the start's discovery stale,
// and only the start's may fill the setting: a tool found at start was never stored.
TEST_F(UserSettingsTest, AToolFoundAtStartIsStoredThoughTheSetupCheckLooksAgain) {
    discovered = "/found/claude";
    auto settings = start();
    settings->refreshClaudeDiscovery();  // as the setup check at start does
    finishDiscovery();
    EXPECT_EQ(settings->claudeCLIPath(), "/found/claude");
    EXPECT_EQ(defaults.text("claudeCLIPath"), "/found/claude");

    settings->setClaudeCLIPath("");
    settings->refreshClaudeDiscovery();
    finishDiscovery();
    EXPECT_EQ(settings->claudeCLIPath(), "") << "a later look never fills the setting";
}

TEST_F(UserSettingsTest, StoredValuesOfTheWrongKindFallBackToTheirDefaults) {
    struct Case {
        const char* name;
        std::map<std::string, DefaultsValue> stored;
        std::function<void(const UserSettings&)> check;
        std::map<std::string, DefaultsValue> writtenBack = {};
    };
    const Case cases[] = {
        {"legacy devMode migrates whatever devModeEnabled held",
         {{"testingMode", std::string("devMode")}, {"devModeEnabled", false}},
         [](const UserSettings& s) {
             EXPECT_EQ(s.testingMode(), TestingMode::simulatorOnly);
             EXPECT_TRUE(s.devModeEnabled());
         },
         {{"testingMode", std::string("simulatorOnly")}, {"devModeEnabled", true}}},
        {"unknown testing mode, devModeEnabled from its own key",
         {{"testingMode", std::string("SimulatorOnly")}, {"devModeEnabled", true}},
         [](const UserSettings& s) {
             EXPECT_EQ(s.testingMode(), TestingMode::simulatorOnly);
             EXPECT_TRUE(s.devModeEnabled());
         }},
        {"numbers and flags stored as text",
         {{"maxTurns", std::string("20")}, {"testTimeoutMinutes", std::string("3")},
          {"enableFigmaMCP", std::string("false")}, {"analyticsEnabled", std::string("false")}},
         [](const UserSettings& s) {
             EXPECT_EQ(s.maxTurns(), 150);
             EXPECT_EQ(s.testTimeoutMinutes(), 10);
             EXPECT_TRUE(s.enableFigmaMCP());
             EXPECT_TRUE(s.analyticsEnabled());
         }},
        {"a custom server without enabled empties the whole list",
         {{"customMCPs", bytes(R"([{"name":"a","command":"x","transport":"stdio","enabled":true},
                                   {"name":"b","command":"y","transport":"stdio"}])")}},
         [](const UserSettings& s) { EXPECT_TRUE(s.customMCPs().empty()); }},
        {"unknown model and provider texts",
         {{"selectedModel", std::string("Opus")}, {"selectedAIProvider", std::string("codex")}},
         [](const UserSettings& s) {
             EXPECT_EQ(s.selectedModel(), AgentModel::sonnet);
             EXPECT_EQ(s.selectedAIProvider(), AIProvider::claudeCLI);
         }},
        {"typed values read back",
         {{"maxTurns", std::int64_t{42}}, {"selectedModel", std::string("opus")},
          {"selectedAIProvider", std::string("httpObserver")}, {"testingMode", std::string("android")},
          {"appShortcuts", bytes(R"([{"name":"Maps","bundleId":"com.apple.Maps"}])")}},
         [](const UserSettings& s) {
             EXPECT_EQ(s.maxTurns(), 42);
             EXPECT_EQ(s.selectedModel(), AgentModel::opus);
             EXPECT_EQ(s.selectedAIProvider(), AIProvider::httpObserver);
             EXPECT_EQ(s.testingMode(), TestingMode::android);
             EXPECT_EQ(s.appShortcuts(), (std::vector<AppShortcut>{{"Maps", "com.apple.Maps"}}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryDefaultsStore store;
        for (const auto& [key, value] : c.stored) store.set(key, value);
        auto expected = store.values();
        for (const auto& [key, value] : c.writtenBack) expected[key] = value;
        UserSettings settings({store, secrets, executor, worker, nullptr});
        c.check(settings);
        EXPECT_EQ(store.values(), expected) << "only the migration writes back";
    }
}

TEST_F(UserSettingsTest, EveryAssignmentIsWrittenButOnlyChangesAreTold) {
    auto settings = start();
    auto writes = defaults.writeCount();
    settings->setMaxTurns(150);
    settings->setProjectPath("");
    settings->setSelectedModel(AgentModel::sonnet);
    EXPECT_EQ(defaults.writeCount(), writes + 3);
    EXPECT_TRUE(notified.empty());
    EXPECT_EQ(defaults.integer("maxTurns"), 150);

    settings->setMaxTurns(7);
    settings->setSelectedModel(AgentModel::opus);
    settings->setTestingMode(TestingMode::android);
    settings->setCustomMCPs({{"srv", "npx srv", "stdio", true}});
    settings->setCustomMCPs({{"srv", "npx srv", "stdio", true}});
    EXPECT_EQ(notified, (std::vector<Setting>{Setting::maxTurns, Setting::selectedModel, Setting::testingMode,
                                              Setting::customMCPs}));
    EXPECT_EQ(defaults.text("selectedModel"), "opus");
    EXPECT_EQ(defaults.text("testingMode"), "android");
    EXPECT_EQ(tessik::stringFromBytes(*defaults.data("customMCPs")),
              R"([{"name":"srv","command":"npx srv","transport":"stdio","enabled":true}])");
}

TEST_F(UserSettingsTest, EveryChangeOfTheCustomServersIsStored) {
    auto settings = start();
    auto list = settings->customMCPs();
    list.push_back({"", "", "stdio", true});
    settings->setCustomMCPs(list);
    list.pop_back();
    settings->setCustomMCPs(list);
    EXPECT_EQ(tessik::stringFromBytes(*defaults.data("customMCPs")), "[]");
    settings->saveCustomMCPs();
    EXPECT_EQ(tessik::stringFromBytes(*defaults.data("customMCPs")), "[]");
}

// Deviation: the plain key holds the general text, written only while no app is chosen, and
// an app without its own text starts from it: choosing an app never writes over the notes
// typed before (they would exist nowhere), and no app's text reaches another app.
TEST_F(UserSettingsTest, TheGeneralKnowledgeBaseSurvivesTheChoiceOfAnApp) {
    auto settings = start();
    settings->setKnowledgeBase("general");
    EXPECT_EQ(defaults.text("knowledgeBase"), "general");
    EXPECT_EQ(defaults.values().size(), 1u) << "no per-app entry without an app";

    settings->setBundleIdentifier("com.a");
    EXPECT_EQ(settings->knowledgeBase(), "general") << "an app without its own text starts from the general one";
    EXPECT_EQ(defaults.text("knowledgeBase"), "general");
    settings->setKnowledgeBase("about a");
    EXPECT_EQ(defaults.text("knowledgeBase_com.a"), "about a");
    EXPECT_EQ(defaults.text("knowledgeBase"), "general") << "an app's edit stays the app's";

    settings->setBundleIdentifier("com.b");
    EXPECT_EQ(settings->knowledgeBase(), "general") << "never another app's text";
    EXPECT_EQ(defaults.text("knowledgeBase_com.a"), "about a");

    settings->setBundleIdentifier("com.a");
    EXPECT_EQ(settings->knowledgeBase(), "about a");
    settings->loadKnowledgeBaseForBundle();
    EXPECT_EQ(settings->knowledgeBase(), "about a");

    settings->setBundleIdentifier("");
    EXPECT_EQ(settings->knowledgeBase(), "general") << "no app: the general text again";
}

TEST_F(UserSettingsTest, KnowledgeBaseAtStartIsTheChosenAppsOwnOrTheGeneralText) {
    defaults.set("bundleIdentifier", std::string("com.a"));
    defaults.set("knowledgeBase", std::string("general notes"));
    defaults.set("knowledgeBase_com.a", std::string("login: a@example.com"));
    EXPECT_EQ(start()->knowledgeBase(), "login: a@example.com");

    defaults.remove("knowledgeBase_com.a");
    EXPECT_EQ(start()->knowledgeBase(), "general notes") << "an app without its own text starts from the general one";

    defaults.set("bundleIdentifier", std::string(""));
    EXPECT_EQ(start()->knowledgeBase(), "general notes");
}

TEST_F(UserSettingsTest, ResetKeepsTheChosenSubset) {
    auto settings = start();
    settings->setAnthropicAPIKey("sk-key");
    settings->setSelectedAIProvider(AIProvider::anthropicAPI);
    settings->setSelectedToolName("Codex");
    settings->setTessikMCPURL("http://127.0.0.1:9000");
    settings->setAndroidPackageName("com.example.app");
    settings->setAndroidAPKPath("/a.apk");
    settings->setAndroidEmulatorSerial("emulator-5554");
    settings->setAutoApproveFixes(true);
    settings->setBundleIdentifier("com.a");
    settings->setKnowledgeBase("kept per app");
    settings->setMaxTurns(3);
    settings->setDevModeEnabled(true);
    settings->setClaudeCLIPath("/not/there");
    settings->setAnalyticsEnabled(false);

    settings->reset();
    finishDiscovery();
    EXPECT_EQ(settings->anthropicAPIKey(), "sk-key");
    EXPECT_EQ(settings->selectedAIProvider(), AIProvider::anthropicAPI);
    EXPECT_EQ(settings->selectedToolName(), "Codex");
    EXPECT_EQ(settings->tessikMCPURL(), "http://127.0.0.1:9000");
    EXPECT_EQ(settings->androidPackageName(), "com.example.app");
    EXPECT_EQ(settings->androidAPKPath(), "/a.apk");
    EXPECT_EQ(settings->androidEmulatorSerial(), "emulator-5554");
    EXPECT_TRUE(settings->autoApproveFixes());
    // Kept on purpose: a reset never turns usage analytics back on behind the user's back.
    EXPECT_FALSE(settings->analyticsEnabled());
    EXPECT_EQ(defaults.boolean("analyticsEnabled"), false);
    EXPECT_EQ(settings->maxTurns(), 150);
    EXPECT_FALSE(settings->devModeEnabled());
    EXPECT_EQ(settings->bundleIdentifier(), "");
    EXPECT_EQ(settings->knowledgeBase(), "");
    EXPECT_EQ(settings->claudeCLIPath(), "") << "reset does not put a discovered path back";
    EXPECT_EQ(defaults.text("knowledgeBase_com.a"), "kept per app");
}

TEST_F(UserSettingsTest, TheApiKeyLivesOnlyInTheSecretStore) {
    defaults.set("anthropicAPIKey", std::string("sk-plain"));
    auto settings = start();
    EXPECT_EQ(settings->anthropicAPIKey(), "sk-plain");
    EXPECT_EQ(secrets.secret("anthropicAPIKey"), "sk-plain");
    EXPECT_FALSE(defaults.value("anthropicAPIKey")) << "a plain key in the settings is moved over";

    settings->setAnthropicAPIKey("sk-new");
    EXPECT_EQ(secrets.secret("anthropicAPIKey"), "sk-new");
    EXPECT_FALSE(defaults.value("anthropicAPIKey"));
    settings->setAnthropicAPIKey("");
    EXPECT_FALSE(secrets.secret("anthropicAPIKey"));
}

// Mended: a key written by hand in the settings file (a bare string, not the file's typed
// form) stayed there as it was, never moved to the secret store and never used.
TEST(UserSettingsFileTest, AKeyWrittenByHandInTheSettingsFileMovesToTheSecretStore) {
    tessik::testing::TemporaryDirectory folder("settings");
    auto file = folder.path() / "defaults.json";
    auto read = [&file] {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ManualExecutor executor;
    ManualWorker worker;
    struct Case {
        const char* name;
        const char* entry;
        const char* key;        // the key in use afterwards
        bool stays;             // the entry is still in the file
    };
    const Case cases[] = {
        {"a bare string", R"("sk-ant-by-hand")", "sk-ant-by-hand", false},
        {"the typed form", R"({"text": "sk-ant-typed"})", "sk-ant-typed", false},
        {"not text", R"({"secret": 42})", "sk-ant-before", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(file) << R"({"anthropicAPIKey": )" << c.entry << R"(, "maxTurns": {"int": 5}})";
        FileDefaultsStore defaults(file);
        MemorySecretStore secrets;
        ASSERT_TRUE(secrets.setSecret("anthropicAPIKey", "sk-ant-before"));
        ::testing::internal::CaptureStdout();
        UserSettings settings({defaults, secrets, executor, worker, nullptr});
        auto printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(settings.anthropicAPIKey(), c.key);
        EXPECT_EQ(secrets.secret("anthropicAPIKey"), c.key);
        EXPECT_EQ(read().find("anthropicAPIKey") != std::string::npos, c.stays) << read();
        if (c.stays) {
            EXPECT_NE(printed.find("\"anthropicAPIKey\" is not text; it is ignored"), std::string::npos) << printed;
        }
        EXPECT_EQ(printed.find("sk-ant"), std::string::npos) << "never the key itself";
        EXPECT_EQ(FileDefaultsStore(file).integer("maxTurns"), 5);
    }
}

// A secret store that keeps nothing beyond the process until it is told it can.
class UnsavingSecretStore final : public SecretStore {
public:
    std::optional<std::string> secret(const std::string& name) const override { return saved_.secret(name); }
    tessik::Result<void> setSecret(const std::string& name, const std::string& value) override {
        if (!saves) return tessik::Error{"write", "secrets.json: Read-only file system"};
        return saved_.setSecret(name, value);
    }
    void removeSecret(const std::string& name) override { saved_.removeSecret(name); }
    bool saves = false;

private:
    MemorySecretStore saved_;
};

// Mended: a key found in the settings file left it even when the secret store could not
// save it, so the next start had no key, and only the console said so (twice, once as a
// success). It stays where it was, in use, with the reason for the window, until a start
// moves it; a key the user enters meanwhile replaces it for good.
TEST_F(UserSettingsTest, AKeyTheSecretStoreCannotSaveStaysInTheSettingsFile) {
    UnsavingSecretStore unsaving;
    auto startWith = [&] {
        ::testing::internal::CaptureStdout();
        auto settings = std::make_unique<UserSettings>(UserSettings::Services{defaults, unsaving, executor, worker, nullptr});
        return std::pair{std::move(settings), ::testing::internal::GetCapturedStdout()};
    };
    defaults.set("anthropicAPIKey", std::string("sk-ant-plain"));
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        auto [settings, printed] = startWith();
        EXPECT_EQ(settings->anthropicAPIKey(), "sk-ant-plain");
        EXPECT_EQ(defaults.text("anthropicAPIKey"), "sk-ant-plain");
        EXPECT_EQ(settings->apiKeyStoreFailure(),
                  "The API key in the settings file could not be moved to the secret store (secrets.json: Read-only "
                  "file system). It stays in the settings file, and Varnel tries again at its next start.");
        EXPECT_EQ(printed.find("now lives in the secret store"), std::string::npos) << printed;
    }

    unsaving.saves = true;
    auto [moved, printed] = startWith();
    EXPECT_FALSE(moved->apiKeyStoreFailure());
    EXPECT_EQ(unsaving.secret("anthropicAPIKey"), "sk-ant-plain");
    EXPECT_FALSE(defaults.value("anthropicAPIKey"));
    EXPECT_NE(printed.find("now lives in the secret store"), std::string::npos) << printed;

    // Kept again, then the user enters a newer key, which the store takes: the old one goes.
    unsaving.saves = false;
    unsaving.removeSecret("anthropicAPIKey");
    defaults.set("anthropicAPIKey", std::string("sk-ant-plain"));
    auto [kept, ignored] = startWith();
    unsaving.saves = true;
    kept->setAnthropicAPIKey("sk-ant-newer");
    EXPECT_FALSE(kept->apiKeyStoreFailure());
    EXPECT_FALSE(defaults.value("anthropicAPIKey"));
    EXPECT_EQ(startWith().first->anthropicAPIKey(), "sk-ant-newer");
}

// Mended: a key entered while the secret store could not save it was said on the console
// alone, and the next start had no key. It is kept in the settings file, as a key that could
// not move at start is, with the reason for the window; the next start finds it and moves it
// once the store can save. A key cleared meanwhile leaves nothing for a start to find.
TEST_F(UserSettingsTest, AKeyEnteredThatTheSecretStoreCannotSaveIsKeptForTheNextStart) {
    UnsavingSecretStore unsaving;
    auto startWith = [&] {
        return std::make_unique<UserSettings>(UserSettings::Services{defaults, unsaving, executor, worker, nullptr});
    };
    auto settings = startWith();
    int told = 0;
    settings->apiKeyStoreFailureChanged.connect([&] { ++told; });
    settings->setAnthropicAPIKey("sk-ant-e");
    settings->setAnthropicAPIKey("sk-ant-entered");
    EXPECT_EQ(settings->apiKeyStoreFailure(),
              "The API key could not be saved in the secret store (secrets.json: Read-only file system). It is kept "
              "in the settings file, and Varnel tries again at its next start.");
    EXPECT_EQ(told, 1) << "told when it began, not at each key typed";
    EXPECT_EQ(defaults.text("anthropicAPIKey"), "sk-ant-entered");

    settings = startWith();
    EXPECT_EQ(settings->anthropicAPIKey(), "sk-ant-entered");
    unsaving.saves = true;
    ::testing::internal::CaptureStdout();
    settings = startWith();
    ::testing::internal::GetCapturedStdout();
    EXPECT_FALSE(settings->apiKeyStoreFailure());
    EXPECT_EQ(unsaving.secret("anthropicAPIKey"), "sk-ant-entered");
    EXPECT_FALSE(defaults.value("anthropicAPIKey"));

    // Kept again, then cleared: gone from both places, and the reason with it.
    unsaving.saves = false;
    told = 0;
    settings->apiKeyStoreFailureChanged.connect([&] { ++told; });
    settings->setAnthropicAPIKey("sk-ant-again");
    ASSERT_TRUE(settings->apiKeyStoreFailure());
    settings->setAnthropicAPIKey("");
    EXPECT_FALSE(settings->apiKeyStoreFailure());
    EXPECT_EQ(told, 2);
    EXPECT_FALSE(defaults.value("anthropicAPIKey"));
    EXPECT_EQ(startWith()->anthropicAPIKey(), "");
}

TEST_F(UserSettingsTest, ResolvedClaudePathUsesTheCacheAndNeverTheConfiguredNonExecutable) {
    tessik::testing::TemporaryDirectory folder("settings");
    auto script = folder.path() / "claude";
    std::ofstream(script) << "#!/bin/sh\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    discovered = std::nullopt;
    defaults.set("claudeCLIPath", script.string());
    auto settings = start();
    finishDiscovery();
    EXPECT_EQ(settings->resolvedClaudePath(), std::nullopt);

    discovered = "/found/claude";
    settings->refreshClaudeDiscovery();
    int told = 0;
    settings->resolvedClaudePathChanged.connect([&told] { ++told; });
    EXPECT_EQ(settings->resolvedClaudePath(), std::nullopt) << "reads use the cache until the worker reports";
    finishDiscovery();
    EXPECT_EQ(settings->resolvedClaudePath(), "/found/claude");
    EXPECT_EQ(settings->claudeCLIPath(), script.string()) << "the configured path is not changed";
    EXPECT_EQ(told, 1);

    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    EXPECT_EQ(settings->resolvedClaudePath(), script.string());
    int before = discoveries;
    EXPECT_EQ(settings->snapshot().resolvedClaudePath, script.string());
    EXPECT_EQ(discoveries, before);
}

TEST_F(UserSettingsTest, AChangedPathRunsTheDiscoveryAgainOnTheWorker) {
    auto settings = start();
    finishDiscovery();
    int before = discoveries;
    settings->setClaudeCLIPath("/somewhere/else");
    EXPECT_EQ(worker.pendingCount(), 1u);
    finishDiscovery();
    EXPECT_EQ(discoveries, before + 1);
}

TEST_F(UserSettingsTest, ADiscoveryThatOutlivesTheSettingsIsDropped) {
    discovered = "/found/claude";
    auto settings = start();
    settings.reset();
    finishDiscovery();
    EXPECT_FALSE(defaults.value("claudeCLIPath"));
}

TEST_F(UserSettingsTest, EffectiveProjectPathNeedsDevMode) {
    auto settings = start();
    settings->setProjectPath("/code/app");
    EXPECT_EQ(settings->effectiveProjectPath(), std::nullopt);
    settings->setDevModeEnabled(true);
    EXPECT_EQ(settings->effectiveProjectPath(), "/code/app");
    EXPECT_EQ(settings->snapshot().effectiveProjectPath(), "/code/app");
    settings->setProjectPath("");
    EXPECT_EQ(settings->effectiveProjectPath(), std::nullopt);
}

}  // namespace
}  // namespace varnel
