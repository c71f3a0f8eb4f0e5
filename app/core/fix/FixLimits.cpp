#include "core/fix/FixLimits.h"

namespace varnel {

FixLimits FixLimits::fromDefaults(const DefaultsStore& defaults) {
    FixLimits limits;
    auto read = [&defaults](const char* key, std::chrono::milliseconds& into) {
        if (auto stored = defaults.integer(key); stored && *stored > 0) into = std::chrono::seconds(*stored);
    };
    read(kPlanningKey, limits.planning);
    read(kFixingKey, limits.fixing);
    read(kCommandKey, limits.command);
    return limits;
}

}  // namespace varnel
