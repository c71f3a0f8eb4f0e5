#pragma once

// The bytes the program holds through operator new, counted by a replacement of it that only
// a test program linking `tessik_held_memory` carries. A bound on what code allocates read
// here stays the same under a sanitizer, whose shadow memory and quarantine move the
// process's resident size, and whatever the allocator keeps cached.

#include <cstddef>

namespace tessik::testing {

// The most held at once from its making on, above what was held then. One at a time.
class HeldPeak {
public:
    HeldPeak();
    std::size_t bytesAboveStart() const;

private:
    std::size_t start_;
};

}  // namespace tessik::testing
