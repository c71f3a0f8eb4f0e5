#include "platform/AppEnvironment.h"

#include "simkit/ClassRegistry.h"

#include <cstdlib>
#include <unistd.h>

namespace tessik::probe {
namespace {

std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

// FIXME: bundle information, the device name and the user-defaults store come from the
// toolkit once it offers them; until then the launch environment stands in for them.
class SimkitEnvironment final : public AppEnvironment {
public:
    std::optional<std::string> bundleIdentifier() const override { return std::nullopt; }

    std::optional<std::string> infoText(const std::string&) const override { return std::nullopt; }

    std::string deviceName() const override {
        if (auto name = environmentVariable("SIMULATOR_DEVICE_NAME")) return *name;
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') return host;
        return "Simulator";
    }

    DefaultsMap userDefaults() const override { return {}; }

    bool hasClass(const std::string& className) const override { return simkit::ClassRegistry::shared().contains(className); }
};

}  // namespace

AppEnvironment& AppEnvironment::shared() {
    static SimkitEnvironment* environment = new SimkitEnvironment();
    return *environment;
}

}  // namespace tessik::probe
