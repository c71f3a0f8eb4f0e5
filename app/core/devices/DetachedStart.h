#pragma once

// Programs that run on after the call that started them (an emulator, its tool): started
// as children of their own group with output discarded, and never ended by us, nor when
// we end.

#include <string>
#include <vector>

namespace varnel::Devices {

// False when the program could not be started.
bool startDetached(const std::vector<std::string>& arguments);

}  // namespace varnel::Devices
