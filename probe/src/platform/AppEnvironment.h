#pragma once

// What the probe reads about the app it runs in: its bundle, the device, its user
// defaults and its classes. One narrow seam so the toolkit's services can be swapped for
// fakes in tests.

#include "state/DefaultsValue.h"

#include "companion/models/FlowRecords.h"
#include "companion/models/QARecords.h"

#include <optional>
#include <string>
#include <vector>

namespace tessik::probe {

class AppEnvironment {
public:
    virtual ~AppEnvironment() = default;

    // The app's environment as the toolkit reports it.
    static AppEnvironment& shared();

    virtual std::optional<std::string> bundleIdentifier() const = 0;
    // A text entry of the main bundle's information dictionary; none when absent or not text.
    virtual std::optional<std::string> infoText(const std::string& key) const = 0;
    virtual std::string deviceName() const = 0;
    // The merged view of every user-defaults domain the app sees.
    virtual DefaultsMap userDefaults() const = 0;
    // Whether a class of that name is registered in the process.
    virtual bool hasClass(const std::string& className) const = 0;
    // The QA checklist and the recorded flows the app registered for Tessik, in their wire
    // form; empty when it registered none.
    virtual std::vector<companion::TransferableQAResult> registeredChecklist() const { return {}; }
    virtual std::vector<companion::TessikFlow> recordedFlows() const { return {}; }

    // The bundle identifier, or "unknown" when the bundle has none.
    std::string bundleIdentifierOrUnknown() const { return bundleIdentifier().value_or("unknown"); }
};

}  // namespace tessik::probe
