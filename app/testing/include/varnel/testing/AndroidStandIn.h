#pragma once

// A stateful Android emulator for the capture chain, in a ToolHome: `adb` at the SDK's
// usual place listing emulator-5554 and keeping the device's state as files in ~/adb
// (every call logged in ~/adb/log); `python3` answering Frida's version from ~/host-version
// (no file: no Frida) and running the fake bridge in place of any script.

#include "varnel/testing/ToolHome.h"

#include <filesystem>
#include <optional>
#include <string>

namespace varnel::testing {

class AndroidStandIn {
public:
    // What the device holds, one file each.
    enum class Fact {
        fridaRunning,       // "pidof frida-server" answers
        deviceFridaVersion, // frida-server on the device and what --version prints
        rootRefused,        // "adb root" says it cannot
        googlePlayImage,    // release-keys and the Play Store installed
    };

    explicit AndroidStandIn(const ToolHome& tools);

    void set(Fact fact, const std::string& text = "");
    void clear(Fact fact);
    // Frida for python3 at `version`, or none.
    void setHostFridaVersion(const std::optional<std::string>& version);

    std::filesystem::path adb() const;
    std::string adbLog() const;

private:
    std::filesystem::path factFile(Fact fact) const;

    std::filesystem::path home_;
};

}  // namespace varnel::testing
