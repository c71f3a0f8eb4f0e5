#pragma once

#include "common/ErrorLine.h"

#include <string>
#include <string_view>

namespace tessik::bridges {

// One diagnostic line of the bridges on standard error, written whole, outside text in it escaped.
inline void logLine(std::string_view line) { writeErrorLine("[sim-bridge] " + std::string(line)); }

}  // namespace tessik::bridges
