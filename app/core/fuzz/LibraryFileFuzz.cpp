// The saved test cases file.
#include "core/library/TestLibraryStore.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t skipped = 0;
    auto cases = varnel::TestLibraryStore::decodeCases(std::string_view(reinterpret_cast<const char*>(data), size), skipped);
    // Cases that decode are encoded again, so the encoder is tried on whatever unusual values
    // decoding accepted.
    if (cases) (void)tessik::json::encodeText(*cases);
    return 0;
}
