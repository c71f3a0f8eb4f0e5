#pragma once

// One shell command Claude Code proposed for a setup fix, as the user reviews it.

#include "common/Uuid.h"

#include <string>

namespace varnel {

struct ProposedCommand {
    tessik::Uuid id = tessik::Uuid::random();
    std::string command;      // one command line, run as written (the user may edit it)
    std::string description;  // for people; the command itself when the answer gave none
    bool approved = true;     // only approved records are run

    bool operator==(const ProposedCommand&) const = default;
};

}  // namespace varnel
