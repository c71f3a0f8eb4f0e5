#pragma once

// The environment check the run state refreshes in the background. Blocks; called on a worker.

#include "core/model/SetupStatus.h"
#include "core/settings/UserSettings.h"

namespace varnel {

class SetupChecker {
public:
    virtual ~SetupChecker() = default;
    virtual SetupStatus check(const SettingsSnapshot& settings) = 0;
};

// Answers with a fixed status: for tests and for programs that check nothing.
class FixedSetupChecker final : public SetupChecker {
public:
    explicit FixedSetupChecker(SetupStatus answer = {}) : status(std::move(answer)) {}
    SetupStatus check(const SettingsSnapshot&) override {
        ++checks;
        return status;
    }
    SetupStatus status;
    int checks = 0;
};

}  // namespace varnel
