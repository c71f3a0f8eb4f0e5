// Replaces the program's operator new and delete to count what they hold: every form (plain,
// array, aligned, non-throwing) goes through the two counters, so neither a library's own
// `new (std::nothrow)` nor an aligned allocation slips past them.
#include "testing/HeldMemory.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Both counters are constant-initialized, so allocations made by static constructors before main
// are counted correctly.
std::atomic<std::size_t> held{0};
std::atomic<std::size_t> peak{0};

// Adds a fresh block to the held total and raises the peak if needed. A failed allocation passes
// through as null, uncounted.
void* counted(void* block) noexcept {
    if (block == nullptr) return nullptr;
    // The usable size is what the allocator reports again when the block is freed.
    const std::size_t size = ::malloc_usable_size(block);
    // fetch_add returns the total before the addition: with 100 held and a block of 32, now is
    // 132.
    const std::size_t now = held.fetch_add(size) + size;
    // A failed exchange reloads seen, so the loop ends once this total is stored or another thread
    // has stored one at least as high.
    for (std::size_t seen = peak.load(); now > seen && !peak.compare_exchange_weak(seen, now);) {
    }
    return block;
}

// malloc(0) may return null, which would look like exhaustion, so an empty request takes one byte.
void* tryAllocate(std::size_t size) noexcept { return counted(std::malloc(size == 0 ? 1 : size)); }

void* tryAllocate(std::size_t size, std::align_val_t alignment) noexcept {
    void* block = nullptr;
    // posix_memalign refuses alignments below a pointer's size; with 8-byte pointers, 4 is raised
    // to 8.
    const auto align = std::max(static_cast<std::size_t>(alignment), sizeof(void*));
    if (::posix_memalign(&block, align, size == 0 ? 1 : size) != 0) return nullptr;
    return counted(block);
}

// An empty pack selects the plain tryAllocate, an align_val_t the aligned one; null from either
// becomes bad_alloc.
template <typename... Alignment>
void* allocate(std::size_t size, Alignment... alignment) {
    if (void* block = tryAllocate(size, alignment...)) return block;
    throw std::bad_alloc();
}

void release(void* block) noexcept {
    if (block == nullptr) return;
    // The size must be read before the free, while the block is still valid. It equals what
    // counted added, so the total balances.
    held.fetch_sub(::malloc_usable_size(block));
    std::free(block);
}

}  // namespace

namespace tessik::testing {

// Lowers the shared peak to the current total, which would spoil the measurement of a HeldPeak
// still in use.
HeldPeak::HeldPeak() : start_(held.load()) { peak.store(start_); }

std::size_t HeldPeak::bytesAboveStart() const {
    const std::size_t most = peak.load();
    // A later HeldPeak can restart the peak below this start; the test keeps the unsigned
    // subtraction from wrapping.
    return most > start_ ? most - start_ : 0;
}

}  // namespace tessik::testing

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return tryAllocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return tryAllocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return allocate(size, alignment); }
void* operator new[](std::size_t size, std::align_val_t alignment) { return allocate(size, alignment); }
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return tryAllocate(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return tryAllocate(size, alignment);
}

void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
// Size and alignment arguments are ignored throughout: release asks the allocator for the size,
// and free also takes posix_memalign blocks.
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept { release(block); }
