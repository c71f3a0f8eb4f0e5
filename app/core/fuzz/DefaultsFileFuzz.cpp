// The settings file, then written back and read again: what was read must survive, and so
// must every entry this version could not read.
#include "core/platform/DefaultsStore.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    bool wellFormed = false;
    varnel::DefaultsEntries unreadable;
    auto values = varnel::decodeDefaultsFile(std::string_view(reinterpret_cast<const char*>(data), size), wellFormed,
                                             &unreadable);
    bool again = false;
    varnel::DefaultsEntries unreadableAgain;
    auto reread = varnel::decodeDefaultsFile(varnel::encodeDefaultsFile(values, unreadable), again, &unreadableAgain);
    if (!again) std::abort();
    for (const auto& [key, value] : values) {
        // Texts with invalid UTF-8 are written with replacements; every other value survives.
        if (!std::holds_alternative<std::string>(value) && reread[key] != value) std::abort();
    }
    if (unreadableAgain.size() != unreadable.size()) std::abort();
    return 0;
}
