#pragma once

// The sample app's probe as a client finds it: its record in a simulator session's registry.

#include "SimulatorSession.h"

#include "common/Discovery.h"
#include "companion/CompanionConnection.h"

#include <chrono>
#include <thread>
#include <vector>

namespace tessik::mcp::e2e {

// The probes the session's registry lists, once one advertises itself (for at most 10 s).
inline std::vector<discovery::ServiceRecord> advertisedProbes(const simulator::testing::SimulatorSession& session) {
    discovery::DirectoryRegistry registry(*session.discoveryDirectory());
    std::vector<discovery::ServiceRecord> probes;
    for (int i = 0; i < 200 && probes.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        probes = registry.browse(companion::kBonjourType);
    }
    return probes;
}

}  // namespace tessik::mcp::e2e
