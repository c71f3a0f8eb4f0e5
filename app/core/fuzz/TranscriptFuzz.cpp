// varnel-headless's transcripts of feed items.
#include "core/agent/FakeRunner.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto script = varnel::parseTranscript(std::string_view(reinterpret_cast<const char*>(data), size));
    // A refused transcript is an ordinary outcome; steps exist only when parsing gave a script.
    if (script) (void)script.value().steps.size();
    return 0;
}
