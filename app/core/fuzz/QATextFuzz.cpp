// TessikMCP's QA checklist, read back into items.
#include "core/library/TessikTexts.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Whatever the text, parsing may give an item only one of two priorities; anything else traps,
    // which the fuzzer records as a failure.
    for (const auto& item : varnel::parseQAText(std::string_view(reinterpret_cast<const char*>(data), size)))
        if (item.priority != "NORMAL" && item.priority != "HIGH") __builtin_trap();
    return 0;
}
