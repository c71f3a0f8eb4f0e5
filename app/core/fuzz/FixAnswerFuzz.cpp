// Claude Code's final planning answer turned into proposed commands.
#include "core/fix/FixRunner.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view answer(reinterpret_cast<const char*>(data), size);
    (void)varnel::FixRunner::parseProposedCommands(answer, nullptr);
    return 0;
}
