/*
 * Takes the device name from the environment, or a default when the variable is unset or empty.
 */
#include "simkit/system/Device.h"

#include <cstdlib>

namespace simkit {

std::string Device::name()
{
    const char* name = std::getenv(kNameVariable);
    return name && *name ? name : kDefaultName;
}

}  // namespace simkit
