// Goals: shell("true") round trip with a median under 10 ms on 2 cores; UserSettings
// start from a full settings file under 2 ms; one keystroke in a 100 KB knowledge base
// stored (the whole settings file written atomically) under 2 ms.

#include "core/platform/DefaultsStore.h"
#include "core/platform/SecretStore.h"
#include "core/settings/UserSettings.h"
#include "core/setup/SetupService.h"

#include "varnel/testing/ManualExecutor.h"
#include "varnel/testing/ManualWorker.h"

#include "testing/TemporaryDirectory.h"

#include <benchmark/benchmark.h>

namespace varnel {
namespace {

void BM_ShellTrueRoundTrip(benchmark::State& state) {
    for (auto _ : state) {
        auto output = SetupService::shell("true");
        if (!output) state.SkipWithError("shell(\"true\") gave nothing");
        benchmark::DoNotOptimize(output);
    }
}
BENCHMARK(BM_ShellTrueRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// Every setting set, a long knowledge base, 30 custom servers, 30 app shortcuts and the
// knowledge bases of 50 apps.
void writeFullSettings(const std::filesystem::path& file, const std::filesystem::path& secretsFile) {
    FileDefaultsStore defaults(file);
    FileSecretStore secrets(secretsFile);
    ManualExecutor executor;
    ManualWorker worker;
    UserSettings settings({defaults, secrets, executor, worker, nullptr});
    settings.setHasCompletedOnboarding(true);
    settings.setClaudeCLIPath("/home/user/.local/bin/claude");
    settings.setProjectPath("/home/user/code/shop");
    settings.setSelectedSimulatorUDID("A1B2C3D4-E5F6-4A7B-8C9D-0E1F2A3B4C5D");
    settings.setAndroidPackageName("com.example.shop");
    settings.setAndroidAPKPath("/home/user/shop.apk");
    settings.setAndroidEmulatorSerial("emulator-5554");
    settings.setDevModeEnabled(true);
    settings.setSelectedModel(AgentModel::opus);
    settings.setMaxTurns(200);
    settings.setAnthropicAPIKey("sk-ant-bench");
    std::vector<CustomMCP> servers;
    std::vector<AppShortcut> shortcuts;
    for (int i = 0; i < 30; ++i) {
        servers.push_back({"server-" + std::to_string(i), "npx server --port " + std::to_string(i), "stdio", i % 2 == 0});
        shortcuts.push_back({"App " + std::to_string(i), "com.example.app" + std::to_string(i)});
    }
    settings.setCustomMCPs(servers);
    settings.setAppShortcuts(shortcuts);
    std::string knowledge;
    while (knowledge.size() < 4000) knowledge += "Sign in with the demo account, then open the cart. ";
    for (int i = 0; i < 50; ++i) {
        settings.setBundleIdentifier("com.example.app" + std::to_string(i));
        settings.setKnowledgeBase(knowledge);
    }
}

void BM_UserSettingsStartFromFullFile(benchmark::State& state) {
    tessik::testing::TemporaryDirectory folder("settings-bench");
    auto file = folder.path() / "defaults.json";
    auto secretsFile = folder.path() / "secrets.json";
    writeFullSettings(file, secretsFile);
    ManualExecutor executor;
    ManualWorker worker;
    for (auto _ : state) {
        FileDefaultsStore defaults(file);
        FileSecretStore secrets(secretsFile);
        UserSettings settings({defaults, secrets, executor, worker, nullptr});
        benchmark::DoNotOptimize(settings.customMCPs().size());
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file));
}
BENCHMARK(BM_UserSettingsStartFromFullFile)->Unit(benchmark::kMicrosecond);

// The knowledge base editor stores every keystroke: the text under both of its keys, and
// with it the whole settings file.
void BM_KnowledgeBaseKeystrokeOf100KB(benchmark::State& state) {
    tessik::testing::TemporaryDirectory folder("settings-bench");
    auto file = folder.path() / "defaults.json";
    auto secretsFile = folder.path() / "secrets.json";
    writeFullSettings(file, secretsFile);
    FileDefaultsStore defaults(file);
    FileSecretStore secrets(secretsFile);
    ManualExecutor executor;
    ManualWorker worker;
    UserSettings settings({defaults, secrets, executor, worker, nullptr});
    settings.setBundleIdentifier("com.example.shop");
    std::string knowledge;
    while (knowledge.size() < 100 * 1024) knowledge += "Login: qa@example.com / word947. Card 4111 1111 1111 1111. ";
    settings.setKnowledgeBase(knowledge);
    for (auto _ : state) {
        knowledge.push_back('x');
        settings.setKnowledgeBase(knowledge);
    }
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(file));
}
BENCHMARK(BM_KnowledgeBaseKeystrokeOf100KB)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace varnel
