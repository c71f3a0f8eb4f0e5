// The bracketed arrays the agent writes after its lesson markers.
#include "core/library/TestLibraryStore.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)varnel::TestLibraryStore::parseJSONArray(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
