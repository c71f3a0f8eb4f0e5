#pragma once

// What a run was started with, kept for its debrief and export: the settings may change
// while the debrief is on screen, the report still tells how this run went.

#include "common/Date.h"
#include "core/settings/SettingsTypes.h"

#include <cstdint>
#include <optional>
#include <string>

namespace varnel {

struct RunSnapshot {
    TestingMode mode = TestingMode::simulatorOnly;
    AgentModel model = AgentModel::sonnet;
    std::optional<std::string> deviceName;
    tessik::Date startedAt;
    // Set when the run ends.
    std::optional<std::int64_t> durationSeconds;
};

}  // namespace varnel
