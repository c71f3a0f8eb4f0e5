// A recorded flow as the prompt printer and the test library read it, turned into the
// navigation path of the user prompt (any coordinates, including ones too large to count).
#include "core/agent/prompts/UserPromptBuilder.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto flow = tessik::json::decodeText<varnel::RecordedFlow>(
        std::string_view(reinterpret_cast<const char*>(data), size));
    if (flow.ok()) (void)varnel::UserPromptBuilder::navigationPathBlock(flow.value());
    return 0;
}
