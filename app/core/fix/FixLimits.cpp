#include "core/fix/FixLimits.h"

#include <algorithm>

namespace varnel {

FixLimits FixLimits::fromDefaults(const DefaultsStore& defaults) {
    FixLimits limits;
    auto read = [&defaults](const char* key, std::chrono::milliseconds& into) {
        // Bounded before the conversion: a huge number of seconds overflows in milliseconds.
        if (auto stored = defaults.integer(key); stored && *stored > 0)
            into = std::chrono::seconds(std::min<std::int64_t>(*stored, kLongest.count()));
    };
    read(kPlanningKey, limits.planning);
    read(kFixingKey, limits.fixing);
    read(kCommandKey, limits.command);
    return limits;
}

}  // namespace varnel
