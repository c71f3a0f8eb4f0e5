/*
 * Swaps and looks up method bodies stored under a class and method name, with one lock around the
 * table. Exchanging the same pair twice restores the first state.
 */
#include "simkit/MethodTable.h"

#include <cstdio>
#include <cstdlib>

namespace simkit {

MethodTable& MethodTable::shared()
{
    static MethodTable* table = new MethodTable;
    return *table;
}

bool MethodTable::exchange(const std::string& className, const std::string& first, const std::string& second)
{
    std::lock_guard lock(mutex_);
    auto a = entries_.find(Key {className, first});
    auto b = entries_.find(Key {className, second});
    // An absent name or differing signatures leave both entries untouched, so a caller never
    // reaches a body of another signature.
    if (a == entries_.end() || b == entries_.end() || a->second.signature != b->second.signature)
        return false;
    std::swap(a->second.body, b->second.body);
    return true;
}

bool MethodTable::contains(const std::string& className, const std::string& method) const
{
    std::lock_guard lock(mutex_);
    return entries_.contains(Key {className, method});
}

void MethodTable::missing(const std::string& className, const std::string& method)
{
    std::fprintf(stderr, "simkit: no method %s.%s in the method table\n", className.c_str(), method.c_str());
    std::abort();
}

}  // namespace simkit
