// The agent's text as the run reads it: test-case labels and markers, navigation blocks.
#include "core/library/NavPathStore.h"
#include "core/state/TestCaseTracking.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<varnel::LiveTestCase> cases;
    varnel::trackTestCases(cases, text);
    varnel::trackTestCases(cases, text);
    (void)varnel::NavPathStore::extractBlocks(text);
    return 0;
}
