// One output line of the TessikMCP the test library starts for its fetch.
#include "core/library/TessikDataFetch.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    varnel::TessikData answers;
    varnel::readTessikAnswerLine(std::string_view(reinterpret_cast<const char*>(data), size), answers);
    return 0;
}
