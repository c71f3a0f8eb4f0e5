#pragma once

// Counts the heap allocations (operator new) the calling thread makes while an instance
// lives: a bound on the work a function does that holds on any machine and under the
// sanitizers, where a time or a resident size would not.

#include <cstddef>

namespace varnel::testing {

class AllocationCount {
public:
    AllocationCount();
    ~AllocationCount();
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;

    std::size_t allocations() const;
    std::size_t bytes() const;
};

}  // namespace varnel::testing
