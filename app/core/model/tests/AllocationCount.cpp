#include "AllocationCount.h"

#include <cstdlib>
#include <new>

namespace {

struct Tally {
    bool counting = false;
    std::size_t allocations = 0;
    std::size_t bytes = 0;
};

thread_local Tally tally;

void* allocate(std::size_t size) noexcept {
    if (tally.counting) {
        ++tally.allocations;
        tally.bytes += size;
    }
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

// NOTE: new and delete are replaced together, both over malloc and free, so a sanitizer's
// own operators never meet a block of the other kind.
void* operator new(std::size_t size) {
    if (void* block = allocate(size)) return block;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { std::free(block); }

namespace varnel::testing {

AllocationCount::AllocationCount() { tally = {true, 0, 0}; }
AllocationCount::~AllocationCount() { tally.counting = false; }
std::size_t AllocationCount::allocations() const { return tally.allocations; }
std::size_t AllocationCount::bytes() const { return tally.bytes; }

}  // namespace varnel::testing
