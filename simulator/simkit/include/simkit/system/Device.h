#pragma once

#include <string>

namespace simkit {

// The device the app runs on.
class Device {
public:
    static constexpr char kNameVariable[] = "SIMKIT_DEVICE_NAME";
    static constexpr char kDefaultName[] = "iPhone Simulator";

    // The simulated device's name, given by its launcher in SIMKIT_DEVICE_NAME.
    static std::string name();
};

}  // namespace simkit
