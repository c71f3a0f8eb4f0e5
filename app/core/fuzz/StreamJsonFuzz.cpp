// The Claude Code tool's stream-JSON output, fed in two pieces split at the first byte's value.
#include "core/agent/StreamJsonReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t events = 0;
    varnel::StreamJsonReader reader([&events](varnel::StreamEvent) { ++events; }, 4096);
    std::size_t cut = size > 0 ? data[0] % (size + 1) : 0;
    reader.feed(text.substr(0, cut));
    reader.feed(text.substr(cut));
    reader.finish();
    return 0;
}
