// Codex's JSON event lines as its runner reads them, one line per input line.
#include "core/agent/CodexRunner.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    while (!text.empty()) {
        auto end = std::min(text.find('\n'), text.size());
        (void)varnel::codexItems(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return 0;
}
