// The screen descriptions the tools search: the probe client's screen-text answer and the
// Android dump lines. The first byte picks how many of the next bytes form the text an
// agent searches the dump for.
#include "tools/ScreenParsing.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t needleSize = size > 0 ? data[0] % 8 : 0;
    std::string_view needle = input.substr(size > 0 ? 1 : 0, needleSize);
    std::string_view text = input.substr(std::min(size, 1 + needleSize));

    using namespace tessik::mcp::tools;
    auto lines = splitLines(text);
    auto parts = parseScreenText(text);
    if (parts.read && (parts.items.size() + 2 > lines.size() || parts.screen.size() > text.size())) std::abort();
    if (!parts.read && !parts.items.empty()) std::abort();
    if (androidScreenLabels(text).size() > lines.size()) std::abort();
    if (auto center = androidElementCenter(text, needle); center && center->size() > text.size()) std::abort();
    return 0;
}
