// The pinned frida-server sums of the service setting: every kept sum is 64 hexadecimal digits.
#include "core/devices/FridaVersions.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto sums = varnel::Devices::parseFridaServerSums(std::string_view(reinterpret_cast<const char*>(data), size));
    if (sums.size() > varnel::Devices::kMaxPinnedFridaSums) std::abort();
    for (const auto& [key, sum] : sums)
        if (sum.size() != 64 || sum.find_first_not_of("0123456789abcdef") != std::string::npos) std::abort();
    return 0;
}
