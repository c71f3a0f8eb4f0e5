// What the setup checks, the installers and the diagnostics read of the tools they run:
// `claude --version`, `xcode-select -p` and `xcodebuild -version`, python3 importing Frida
// (after pip or pipx), the device's frida-server version and build tags, the Android SDK
// listing and the emulator's launch output. Each reader gets the same text.
#include "core/devices/AndroidDevices.h"
#include "core/devices/FridaVersions.h"
#include "core/state/SetupChecks.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace varnel::Devices;
    using namespace varnel::SetupChecks;
    std::string text(reinterpret_cast<const char*>(data), size);
    auto claude = claudeVersionRow(text);
    if (claude.message.size() > text.size() && claude.state == varnel::StepStatus::State::ready) std::abort();
    (void)xcodeRow(text, text);
    (void)xcodeRow("/Applications/Xcode.app/Contents/Developer\n", text);
    (void)pythonImportsFrida(text);
    (void)fridaMajorVersionsMatch(text, "16.7.3");
    (void)fridaMajorVersionsMatch("16.7.3", text);
    (void)fridaArchitecture(text);
    (void)isGooglePlayImageFrom(text, text);
    (void)isPlatformInstalled(text, 35);
    (void)launchSucceeded(text);
    return 0;
}
