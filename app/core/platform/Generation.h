#pragma once

// How a model drops answers that come back late: a request takes a ticket from its
// Generation, and its answer counts only while that ticket is still the current one, so a
// newer request, or a reset, makes every older answer stale. Used on the owner's thread,
// like the fields it guards.

#include <cstdint>

namespace varnel {

class Generation {
public:
    using Ticket = std::uint64_t;

    // Starts a request; the answers of every earlier ticket are stale from now on.
    Ticket next() { return ++current_; }
    // Makes every answer still on its way stale, starting nothing.
    void invalidate() { ++current_; }
    bool isCurrent(Ticket ticket) const { return ticket == current_; }
    // The newest ticket handed out (0 before the first).
    Ticket current() const { return current_; }

private:
    Ticket current_ = 0;
};

}  // namespace varnel
