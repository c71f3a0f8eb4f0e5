// The settings drawer: its sections and showings, the checks each showing starts, the
// General and knowledge base sections, and About.

#include "SettingsDrawerFixture.h"

#include "core/backend/Analytics.h"
#include "core/settings/ServiceSettings.h"
#include "testing/TemporaryDirectory.h"
#include "varnel/testing/RecordingAnalyticsClient.h"

namespace varnel::drawers_testing {
namespace {

// ---- the drawer ----

TEST_F(SettingsDrawerTest, HeadersOpenOneSectionAtATime) {
    appearAndSettle();
    EXPECT_EQ(model().fields().expandedSection, std::nullopt);
    const std::pair<const char*, std::optional<std::string>> presses[] = {
        {"general", "general"},
        {"integrations", "integrations"},  // opens it and closes General in one change
        {"integrations", std::nullopt},    // pressing the open one closes everything
        {"about", "about"},
    };
    for (const auto& [press, expanded] : presses) {
        model().toggleSection(press);
        EXPECT_EQ(model().fields().expandedSection, expanded) << press;
    }
}

TEST_F(SettingsDrawerTest, InitialSectionIsOpenedOnEachShowingAndUnknownIdsOpenNothing) {
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {std::nullopt, std::nullopt}, {"about", "about"}, {"nowhere", "nowhere"}};
    for (const auto& [initial, expanded] : cases) {
        model().toggleSection("general");
        appearAndSettle(initial);
        EXPECT_EQ(model().fields().expandedSection, expanded);
        for (const auto& section : kSettingsSections) EXPECT_EQ(model().isExpanded(section.id), expanded == section.id);
        model().disappear();
    }
    appearAndSettle("about");
    model().toggleSection("about");
    EXPECT_EQ(model().fields().expandedSection, std::nullopt);
}

TEST_F(SettingsDrawerTest, EventsOpenSectionsOnlyWhileShownAndOnlyForText) {
    appearAndSettle("general");
    const std::pair<EventObject, std::string> posts[] = {
        {EventObject(std::string("knowledge")), "knowledge"},
        {EventObject(42.0), "knowledge"},          // a number is ignored
        {EventObject(std::monostate()), "knowledge"},  // no object is ignored
    };
    for (const auto& [object, expanded] : posts) {
        events.expandSettingsSection.emit(object);
        EXPECT_EQ(model().fields().expandedSection, expanded);
    }
    events.expandAISettings.emit();
    EXPECT_EQ(model().fields().expandedSection, "ai_provider");
    events.expandAISettings.emit();
    EXPECT_EQ(model().fields().expandedSection, "ai_provider") << "an open AI section stays open";

    model().disappear();
    events.expandSettingsSection.emit(std::string("about"));
    EXPECT_EQ(model().fields().expandedSection, "ai_provider") << "a closed drawer does not listen";
}

TEST_F(SettingsDrawerTest, EachShowingDetectsAndChecksAgainOffTheMainThread) {
    for (int showing = 1; showing <= 2; ++showing) {
        model().appear(std::nullopt);
        EXPECT_TRUE(model().fields().isDetecting);
        EXPECT_TRUE(model().fields().detectedTools.empty()) << "nothing is detected on the main thread";
        EXPECT_FALSE(model().fields().healthResults);
        settle();
        EXPECT_EQ(detections, showing);
        EXPECT_FALSE(model().fields().isDetecting);
        EXPECT_EQ(model().fields().detectedTools.size(), 5u);
        ASSERT_TRUE(model().fields().healthResults);
        EXPECT_EQ(model().fields().healthResults->figma.message, "Connected");
        EXPECT_EQ(model().fields().stableTessikPath, "/home/u/.varnel/bin/TessikMCP");
        model().disappear();
    }
}

TEST_F(SettingsDrawerTest, AnswersForAClosedOrGoneDrawerAreDropped) {
    model().appear(std::nullopt);
    model().disappear();
    settle();
    EXPECT_TRUE(model().fields().detectedTools.empty());
    EXPECT_FALSE(model().fields().healthResults);
    EXPECT_FALSE(model().fields().isDetecting);

    model().appear(std::nullopt);
    model_.reset();
    settle();  // nothing left to reach
}

TEST_F(SettingsDrawerTest, TheNewestStartedHealthCheckWins) {
    appearAndSettle();
    model().checkHealthNow();  // older
    model().checkHealthNow();  // newer
    nextHealth = health(State::ready, "newer");
    worker.runNewest();
    executor.runPending();
    nextHealth = health(State::warning, "older");
    worker.runNewest();  // the older check finishes last
    executor.runPending();
    EXPECT_EQ(model().fields().healthResults->figma.message, "newer");
}

// ---- General ----

TEST_F(SettingsDrawerTest, AutoFindsTheToolOrKeepsTheTypedPath) {
    appearAndSettle();
    settings.setClaudeCLIPath("/typed/by/hand");
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, "/typed/by/hand"}, {"/usr/local/bin/claude", "/usr/local/bin/claude"}};
    for (const auto& [found, path] : cases) {
        foundClaude = found;
        model().autoDetectClaude();
        EXPECT_TRUE(model().fields().isFindingClaude);
        settle();
        EXPECT_FALSE(model().fields().isFindingClaude);
        EXPECT_EQ(settings.claudeCLIPath(), path);
    }
}

TEST_F(SettingsDrawerTest, DevModeOffAndOnKeepsTheProjectPath) {
    settings.setProjectPath("/code/app");
    settings.setDevModeEnabled(true);
    settings.setDevModeEnabled(false);
    settings.setDevModeEnabled(true);
    EXPECT_EQ(settings.projectPath(), "/code/app");
}

TEST_F(SettingsDrawerTest, SliderValuesBecomeTurnLimitsByTruncation) {
    const std::pair<double, std::int64_t> cases[] = {{50, 50}, {59.9, 59}, {150, 150}, {299.99, 299}, {300, 300}};
    for (auto [slider, turns] : cases) {
        model().setMaxTurnsFromSlider(slider);
        EXPECT_EQ(settings.maxTurns(), turns) << slider;
        EXPECT_EQ(defaults.integer("maxTurns"), turns);
        EXPECT_EQ(maxTurnsSliderValue(settings.maxTurns()), static_cast<double>(turns));
    }
}

TEST_F(SettingsDrawerTest, TheFolderPanelReplacesThePathOnlyWhenAccepted) {
    settings.setProjectPath("/typed");
    const std::pair<std::optional<std::string>, std::string> cases[] = {{std::nullopt, "/typed"}, {"/chosen/App", "/chosen/App"}};
    for (const auto& [answer, path] : cases) {
        model().browseProjectFolder();
        ASSERT_TRUE(folderDone);
        folderDone(answer);
        EXPECT_EQ(settings.projectPath(), path);
    }
}

// ---- Knowledge base ----

// Deviation: an app's text stays under the app's key; the plain key keeps the general text.
TEST_F(SettingsDrawerTest, KnowledgeBaseIsWrittenUnderTheAppsKey) {
    settings.setKnowledgeBase("general notes");
    settings.setBundleIdentifier("com.example.shop");
    settings.setKnowledgeBase("login: qa@example.com");
    EXPECT_EQ(defaults.text("knowledgeBase"), "general notes");
    EXPECT_EQ(defaults.text("knowledgeBase_com.example.shop"), "login: qa@example.com");
}

// ---- About ----

TEST_F(SettingsDrawerTest, VersionTextFallsBack) {
    EXPECT_EQ(versionText(std::string("2.3.1")), "v2.3.1");
    EXPECT_EQ(versionText(std::nullopt), "v1.0.0");
    EXPECT_EQ(versionText(std::string()), "v1.0.0");
}

TEST_F(SettingsDrawerTest, SoundSwitchWritesTheMuteKey) {
    EXPECT_TRUE(model().isSoundOn());
    model().setSoundOn(false);
    EXPECT_EQ(defaults.boolean(RunSounds::kMutedKey), true);
    sounds.playTestPassed();
    EXPECT_TRUE(player.played.empty());
    model().setSoundOn(true);
    EXPECT_EQ(defaults.boolean(RunSounds::kMutedKey), false);
}

TEST_F(SettingsDrawerTest, ResetKeepsTheSoundAndTheAnalyticsChoiceAndReturnsToOnboarding) {
    settings.setHasCompletedOnboarding(true);
    settings.setAnalyticsEnabled(false);
    model().setSoundOn(false);
    model().resetAllSettings();
    EXPECT_FALSE(settings.hasCompletedOnboarding());
    EXPECT_FALSE(settings.analyticsEnabled());
    EXPECT_EQ(defaults.boolean(RunSounds::kMutedKey), true);
}

TEST_F(SettingsDrawerTest, SwitchingAnalyticsOffStopsSignalsAtOnce) {
    tessik::testing::TemporaryDirectory dir("varnel-optout");
    RecordingAnalyticsClient client;
    Analytics analytics(client, {dir.path() / "analytics.jsonl", "app", "1.0", "Linux"});
    auto connection = stopAnalyticsOnOptOut(settings, analytics);
    analytics.start(settings.analyticsEnabled());
    analytics.track("test.started");
    settings.setAnalyticsEnabled(false);
    analytics.track("test.completed");
    settings.setAnalyticsEnabled(true);  // on again waits for the next start
    analytics.track("test.stopped");
    ASSERT_EQ(client.sent.size(), 2u);
    EXPECT_EQ(client.sent.back().first, "test.started");
}

TEST_F(SettingsDrawerTest, WebsiteAndFeedbackFollowTheServiceSettings) {
    model().openWebsite();
    EXPECT_EQ(urls->urls, std::vector<std::string>{"https://varnel.app"});
    EXPECT_TRUE(model().canSendFeedback());
    model().setShowFeedbackSheet(true);
    EXPECT_TRUE(model().fields().showFeedbackSheet);

    feedbackReason = "No feedback server is configured";
    model_.reset();
    EXPECT_FALSE(model().canSendFeedback());
    model().setShowFeedbackSheet(true);
    EXPECT_FALSE(model().fields().showFeedbackSheet);
}

TEST(ServiceSettingsTest, TheWebsiteIsASettingWithADefault) {
    MemoryDefaultsStore defaults;
    ServiceSettings service(defaults);
    EXPECT_EQ(service.websiteURL(), "https://varnel.app");
    service.setWebsiteURL("http://127.0.0.1:8080/");
    EXPECT_EQ(service.websiteURL(), "http://127.0.0.1:8080/");
    EXPECT_FALSE(service.hasBackend());
}

}  // namespace
}  // namespace varnel::drawers_testing
