// The agent's clean-path block, read back as a flow.
#include "core/library/TestLibrary.h"

#include <cstddef>
#include <cstdint>

// Wraps the input as the text of a single completed report item and, when a flow can be extracted
// from it, also encodes that flow as JSON text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<varnel::FeedItem> items;
    items.emplace_back(varnel::FeedItemType::complete, "Final Report",
                       std::string(reinterpret_cast<const char*>(data), size));
    if (auto flow = varnel::TestLibrary::extractFlow(items)) (void)tessik::json::encodeText(*flow);
    return 0;
}
