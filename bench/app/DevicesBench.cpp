// Device services: one device-panel poll (booted simulators plus two Android emulators) on
// stub tools, and reading a 200 KB app listing.

#include "core/devices/AndroidDevices.h"
#include "core/devices/AppleDevices.h"

#include "varnel/testing/ToolHome.h"

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace varnel;

void script(const fs::path& path, const std::string& body) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
}

void DevicePanelPoll(benchmark::State& state) {
    testing::ToolHome tools;
    testing::ScopedEnvironment environment(tools.environment());
    script(tools.localBin() / "xcrun",
           R"(echo '{"devices":{"com.apple.CoreSimulator.SimRuntime.iOS-17-5":[{"name":"iPhone 15","udid":"A","state":"Booted"}]}}')");
    script(tools.home() / "Library/Android/sdk/platform-tools/adb",
           "case \"$*\" in devices) printf 'List of devices attached\\nemulator-5554\\tdevice\\nemulator-5556\\tdevice\\n';;"
           " *) echo Pixel; echo OK;; esac");
    for (auto _ : state) {
        auto simulators = Devices::listBootedSimulators();
        auto emulators = Devices::listAndroidEmulators();
        if (!simulators || !emulators || emulators->size() != 2) state.SkipWithError("poll failed");
        benchmark::DoNotOptimize(emulators);
    }
}
BENCHMARK(DevicePanelPoll)->Unit(benchmark::kMillisecond);

void ParseAppListing(benchmark::State& state) {
    nlohmann::json apps = nlohmann::json::object();
    for (int i = 0; apps.dump().size() < 200'000; ++i) {
        for (int j = 0; j < 50; ++j, ++i)
            apps[(i % 3 ? "com.example.app" : "com.apple.app") + std::to_string(i)] = {
                {"ApplicationType", i % 2 ? "User" : "System"}, {"CFBundleDisplayName", "App " + std::to_string(i)},
                {"CFBundleName", "App"}, {"Path", "/Users/me/Library/Developer/CoreSimulator/Devices/app" + std::to_string(i)}};
    }
    std::string text = apps.dump();
    for (auto _ : state) benchmark::DoNotOptimize(Devices::parseInstalledApps(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(ParseAppListing)->Unit(benchmark::kMillisecond);

}  // namespace
