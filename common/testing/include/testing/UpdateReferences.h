#pragma once

// One variable for every screenshot test: with TESSIK_UPDATE_REFERENCES set, a test writes
// its screenshot over its committed reference instead of comparing (look at each before
// committing it).

#include <cstdlib>

namespace tessik::testing {

inline constexpr const char* kUpdateReferencesVariable = "TESSIK_UPDATE_REFERENCES";

inline bool updatingReferences() { return std::getenv(kUpdateReferencesVariable) != nullptr; }

}  // namespace tessik::testing
