// What the pre-warm and the run preparation read: the booted-simulator listing, the
// simulator's launchd jobs and TessikMCP's answer to the device defaults.
#include "core/agent/AppLaunch.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace varnel::AppLaunch;
    (void)pickBootedSimulator(text, std::nullopt);
    (void)pickBootedSimulator(text, std::string("0A1B2C3D-0000-4000-8000-00000000AB01"));
    (void)launchctlListHas(text, "com.example.shop");
    (void)launchctlListHas(text, text.substr(0, text.size() / 2));
    (void)defaultsAccepted(text);
    return 0;
}
