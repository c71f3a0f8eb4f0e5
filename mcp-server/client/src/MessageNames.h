#pragma once

#include "companion/CompanionMessageType.h"

#include <string>

namespace tessik::client {

// The kind's case name as the log shows it ("syncFull", "eventQAStatusChanged"), not
// its dotted raw text.
std::string caseName(companion::CompanionMessageType type);

}  // namespace tessik::client
