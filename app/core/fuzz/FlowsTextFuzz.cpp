// TessikMCP's recorded-flows listing, read back into flows.
#include "core/library/TessikTexts.h"

#include <cstddef>
#include <cstdint>

// Traps when a parsed flow has a name longer than the input or more steps than the input has
// bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const auto& flow : varnel::parseFlowsText(std::string_view(reinterpret_cast<const char*>(data), size)))
        if (flow.name.size() > size || flow.steps.size() > size) __builtin_trap();
    return 0;
}
