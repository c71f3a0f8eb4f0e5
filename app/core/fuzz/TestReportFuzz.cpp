// The agent's final report JSON.
#include "core/model/TestReport.h"

#include <cstddef>
#include <cstdint>

// The result is dropped, so an input fails only when decoding it crashes or throws.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)varnel::TestReport::decode(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
