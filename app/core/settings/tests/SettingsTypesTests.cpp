// The settings' types: raw values, titles and names of models, modes, providers and keys.

#include "core/settings/SettingsTypes.h"
#include "core/settings/UserSettings.h"

#include <gtest/gtest.h>

#include <string_view>
#include <utility>

namespace varnel {
namespace {

TEST(SettingsTypesTest, RawValuesTitlesAndNames) {
    EXPECT_EQ(displayName(AgentModel::sonnet), "Sonnet 4.6 (fast)");
    EXPECT_EQ(displayName(AgentModel::opus), "Opus 4.6 (most capable)");
    const std::pair<TestingMode, std::string_view> titles[] = {{TestingMode::simulatorOnly, "iOS Simulator"},
                                                               {TestingMode::android, "Android"},
                                                               {TestingMode::realDevice, "Real Device"},
                                                               {TestingMode::devMode, "iOS Simulator"}};
    for (auto [mode, expected] : titles) {
        EXPECT_EQ(title(mode), expected);
        EXPECT_EQ(testingModeFromRaw(rawValue(mode)), mode);
    }
    for (AIProvider provider : kAllAIProviders) EXPECT_EQ(aiProviderFromRaw(rawValue(provider)), provider);
    EXPECT_EQ(settingKey(Setting::anthropicAPIKey), "anthropicAPIKey");
    EXPECT_EQ(settingKey(Setting::hasCompletedOnboarding), "hasCompletedOnboarding");
}

}  // namespace
}  // namespace varnel
