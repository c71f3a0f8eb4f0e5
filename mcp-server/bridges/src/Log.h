#pragma once

#include <iostream>
#include <string>
#include <string_view>

namespace tessik::bridges {

// One diagnostic line of the bridges on standard error, written whole.
inline void logLine(std::string_view line) {
    std::cerr << ("[sim-bridge] " + std::string(line) + "\n") << std::flush;
}

}  // namespace tessik::bridges
