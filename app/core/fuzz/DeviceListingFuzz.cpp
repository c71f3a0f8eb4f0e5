// What the device tools print: simctl listings, app listings, devicectl's file, adb's lines.
#include "core/devices/AndroidDevices.h"
#include "core/devices/AppleDevices.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// Gives the same bytes to every parser in turn, so each also meets output meant for another, and
// drops the results. The text has no terminating zero, so parsers must stop at its size.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace varnel::Devices;
    (void)parseBootedSimulators(text);
    (void)parseFirstAvailableSimulator(text);
    (void)parseFirstBootedUdid(text);
    (void)parseInstalledApps(text);
    (void)parseDevicectlDevices(text);
    (void)parseAdbDevices(text);
    (void)parsePackageList(text);
    (void)launchSucceeded(text);
    return 0;
}
