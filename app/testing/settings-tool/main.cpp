// Writes or reads the user settings through the application's own stores, so tests can
// check that one process's settings reach the next.
//   varnel-settings-tool write   assigns a fixed set of values of every kind
//   varnel-settings-tool read    prints every setting as one JSON object

#include "core/platform/DefaultsStore.h"
#include "core/platform/SecretStore.h"
#include "core/settings/UserSettings.h"

#include "varnel/testing/ManualExecutor.h"
#include "varnel/testing/ManualWorker.h"

#include <iostream>

using namespace varnel;

namespace {

void writeSample(UserSettings& settings) {
    settings.setHasCompletedOnboarding(true);
    settings.setTestingMode(TestingMode::android);
    settings.setBundleIdentifier("com.tessik.SampleShop");
    settings.setKnowledgeBase("Sign in with demo / demo.");
    settings.setMaxTurns(42);
    settings.setTestTimeoutMinutes(-3);
    settings.setSelectedModel(AgentModel::opus);
    settings.setSelectedAIProvider(AIProvider::anthropicAPI);
    settings.setEnableFigmaMCP(false);
    settings.setCustomMCPs({{"docs", "npx docs-server --port 1", "stdio", false}});
    settings.setAppShortcuts({{"Maps", "com.apple.Maps"}});
    settings.setAnthropicAPIKey("sk-ant-e2e-secret");
}

tessik::json::Json describe(const SettingsSnapshot& s) {
    return {{"hasCompletedOnboarding", s.hasCompletedOnboarding},
            {"testingMode", rawValue(s.testingMode)},
            {"bundleIdentifier", s.bundleIdentifier},
            {"knowledgeBase", s.knowledgeBase},
            {"maxTurns", s.maxTurns},
            {"testTimeoutMinutes", s.testTimeoutMinutes},
            {"selectedModel", rawValue(s.selectedModel)},
            {"selectedAIProvider", rawValue(s.selectedAIProvider)},
            {"enableFigmaMCP", s.enableFigmaMCP},
            {"customMCPs", tessik::json::encode(s.customMCPs)},
            {"appShortcuts", tessik::json::encode(s.appShortcuts)},
            {"anthropicAPIKeySet", !s.anthropicAPIKey.empty()},
            {"anthropicAPIKeyMatches", s.anthropicAPIKey == "sk-ant-e2e-secret"}};
}

}  // namespace

int main(int argc, char** argv) {
    std::string verb = argc > 1 ? argv[1] : "";
    if (verb != "write" && verb != "read") {
        std::cerr << "usage: varnel-settings-tool write|read\n";
        return 2;
    }
    FileDefaultsStore defaults(FileDefaultsStore::defaultLocation());
    FileSecretStore secrets(FileSecretStore::defaultLocation());
    ManualExecutor executor;
    ManualWorker worker;
    UserSettings settings({defaults, secrets, executor, worker, nullptr});
    if (verb == "write") {
        writeSample(settings);
    } else {
        std::cout << describe(settings.snapshot()).dump() << "\n";
    }
    return 0;
}
