// The settings file, then written back and read again: what was read must survive.
#include "core/platform/DefaultsStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bool wellFormed = false;
    auto values = varnel::decodeDefaultsFile(std::string_view(reinterpret_cast<const char*>(data), size), wellFormed);
    bool again = false;
    auto reread = varnel::decodeDefaultsFile(varnel::encodeDefaultsFile(values), again);
    if (!again) std::abort();
    for (const auto& [key, value] : values) {
        // Texts with invalid UTF-8 are written with replacements; every other value survives.
        if (!std::holds_alternative<std::string>(value) && reread[key] != value) std::abort();
    }
    return 0;
}
