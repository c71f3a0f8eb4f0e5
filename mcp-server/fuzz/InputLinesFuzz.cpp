// Standard input of TessikMCP cut into lines, fed in two pieces split at the first byte's
// value, with a small line limit so the skipping of long lines is reached.
#include "transport/InputLines.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

constexpr std::size_t kLimit = 64;

void drain(tessik::mcp::LineSplitter& splitter) {
    while (auto line = splitter.next())
        if (line->text.size() > kLimit || (line->tooLong && !line->text.empty())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    tessik::mcp::LineSplitter splitter(kLimit);
    std::size_t cut = size > 0 ? data[0] % (size + 1) : 0;
    splitter.append(text.substr(0, cut));
    drain(splitter);
    splitter.append(text.substr(cut));
    drain(splitter);
    if (auto last = splitter.finish(); last && last->text.size() > kLimit) std::abort();
    return 0;
}
