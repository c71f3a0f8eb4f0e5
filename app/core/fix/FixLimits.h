#pragma once

// How long the pieces of a setup fix may take, as settings of their own keys in the
// defaults store (seconds); tests shorten them.

#include "core/platform/DefaultsStore.h"

#include <chrono>

namespace varnel {

struct FixLimits {
    static constexpr char kPlanningKey[] = "fix.planningTimeoutSeconds";
    static constexpr char kFixingKey[] = "fix.fixingTimeoutSeconds";
    static constexpr char kCommandKey[] = "fix.commandTimeoutSeconds";

    std::chrono::milliseconds planning{std::chrono::minutes(3)};  // the planning run of Claude Code
    std::chrono::milliseconds fixing{std::chrono::minutes(15)};   // an auto-approved run
    std::chrono::milliseconds command{std::chrono::seconds(300)};  // one approved command
    // Between SIGTERM and SIGKILL when a group is ended.
    std::chrono::milliseconds killGrace{std::chrono::seconds(1)};

    // Past this a stored value counts as this: a day is longer than any fix.
    static constexpr std::chrono::seconds kLongest{std::chrono::hours(24)};

    // The defaults, replaced by positive values stored under the keys above (at most kLongest).
    static FixLimits fromDefaults(const DefaultsStore& defaults);
};

}  // namespace varnel
