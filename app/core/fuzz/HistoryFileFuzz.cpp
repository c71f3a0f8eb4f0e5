// The run history file.
#include "core/library/TestHistoryStore.h"

#include <cstddef>
#include <cstdint>

// Runs that decode are encoded again, so the writer also meets every odd value the reader lets
// through.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t skipped = 0;
    auto runs = varnel::TestHistoryStore::decodeRuns(std::string_view(reinterpret_cast<const char*>(data), size), skipped);
    if (runs) (void)tessik::json::encodeText(*runs);
    return 0;
}
