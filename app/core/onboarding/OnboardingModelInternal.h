#pragma once

// What the onboarding model's source files share; not for other code.

#include "core/onboarding/OnboardingModel.h"
#include "core/platform/Assign.h"

#include <utility>

namespace varnel {

template <typename Work, typename Deliver>
void OnboardingModel::inBackground(Work work, Deliver deliver, JobKind kind) {
    auto alive = lifetime_.guard();
    auto guarded = [alive, deliver = std::move(deliver)](auto&&... result) mutable {
        if (alive) deliver(std::forward<decltype(result)>(result)...);
    };
    runInBackground(services_.worker, services_.executor, std::move(work), std::move(guarded), kind);
}

}  // namespace varnel
